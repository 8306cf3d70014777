// The AJPIS package. The lists are bound queries; the count and sum tables are worked
// out in one pass over each query's rows (the filters of the office's program become
// plain comparisons in code).
#include "reports/agency/AjpisReport.h"

#include "reports/xlsx/XlsxTemplate.h"

#include <QDir>
#include <map>

namespace focuvia::agency {

namespace {

const char* kTitle = "Raport AJPIS";

QString cereri(const Workplace& w) { return Database::table(w.table("Cereri")); }

const QString kActive = "STATUT <> 'RESPINS' AND STATUT <> 'INCETAT'";

struct Opened {
    XlsxTemplate x;
    QString dest;
    void finish() { copyResult(x.finishWorkbook(), dest); }
};

int col(const ResultSet& rs, const char* name) { return rs.columnIndex(name); }

}  // namespace

const std::array<EnergyType, 4>& energyTypes() {
    static const std::array<EnergyType, 4> t = {{{"SUMAL", "Combustibili solizi/petrolieri", "Lemne"},
                                                 {"SUMAG", "Gaze naturale", "Gaz"},
                                                 {"SUMAE", "Energie electrica", "Electrica"},
                                                 {"SUMAT", "Energie termica", "Termica"}}};
    return t;
}

AjpisResult buildAjpisPackage(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                              const AjpisInput& in) {
    AjpisResult result;
    const Institution inst = Institution::read(settings);
    const int fromKey = periodKey(in.period.from), toKey = periodKey(in.period.to);
    const QDir out(in.reportFolder);
    std::array<BracketBounds, 12> br;
    for (int b = 1; b <= 11; ++b) br[size_t(b)] = bracketBounds(in.brackets, b);
    auto open = [&](Opened& o, const QString& source, const QString& destName) {
        if (!o.x.openTemplate(source, w.tempFolder))
            throw XlsxError("\rNu gasesc sablonul " + source + "!");
        o.x.setZeroValue(0);
        o.dest = out.filePath(destName);
    };
    auto done = [&](Opened& o) {
        o.finish();
        result.files << o.dest;
    };

    op.setProgressText("Fac Anexele 3 si 21...");
    op.setProgressMaximum(9);
    op.progressShow();
    const QString disp = dispositionExpression();
    const QString ajpisCopy = in.templates.extract(w, "AJPIS", "AJPIS");
    op.setProgressText("Fac Anexele 3 si 21...");
    op.setProgressMaximum(8);
    op.progressShow();

    // Anexa 3 and 21.
    {
        Opened o;
        open(o, ajpisCopy, "Anexa3_21.xlsx");
        o.x.replaceMarker("[JUDET]", inst.judet);
        o.x.replaceMarker("[UAT]", inst.primaria);
        o.x.replaceMarker("[CIF]", inst.sirues);
        o.x.replaceMarker("[PRIMAR]", inst.primar);
        ResultSet rs = db.query(QStringList{
            "SELECT SUBSEMN, CNP, LOCALIT || ' ' || ADRESA AS ADRESA, " + disp +
                " AS NR_DISP, NR_MEMBRI, VENITM, NR_LUNI, CODCLE, PODE, CUANTUM",
            "FROM " + cereri(w),
            "WHERE " + kActive + " AND TOTAL > 0 AND LUNACRT >= ? AND LUNACRT <= ?",
            "ORDER BY NR_LUNI, SUBSEMN"}, {fromKey, toKey});
        const int cLuni = col(rs, "NR_LUNI"), cVen = col(rs, "VENITM"), cMem = col(rs, "NR_MEMBRI");
        for (int s = 1; s <= 5; ++s) {
            o.x.selectSheet(s);
            const qint64 months = 6 - s;
            o.x.fillRows(rs.filtered([&](const QVariantList& r) { return r.at(cLuni).toLongLong() == months; }));
        }
        o.x.selectSheet(6);
        o.x.replaceMarker("[INTOCMIT]", inst.intocmit);
        // counts[n][b][c]
        qint64 counts[6][12][7] = {};
        for (const auto& r : rs.rows()) {
            const qint64 n = r.at(cLuni).toLongLong();
            if (n < 1 || n > 5) continue;
            const double v = r.at(cVen).toDouble();
            const qint64 m = r.at(cMem).toLongLong();
            const int c = m == 1 ? 6 : (m >= 2 && m <= 5 ? int(m) - 1 : (m > 5 ? 5 : 0));
            if (c == 0) continue;
            for (int b = 1; b <= 11; ++b)
                if (inBracket(br[size_t(b)], v)) ++counts[n][b][c];
        }
        for (int n = 5; n >= 1; --n)
            for (int b = 1; b <= 11; ++b)
                for (int c = 1; c <= 6; ++c) {
                    if ((b == 10 && c == 6) || (b == 11 && c <= 5)) continue;
                    o.x.setCell(5 * b + 2 + (5 - n), c + 4, counts[n][b][c]);
                }
        o.x.selectSheet(1);
        done(o);
    }

    // Anexa 22.
    {
        Opened o;
        open(o, in.templates.extract(w, "ANEXA22", "Anx22"), "Anexa22.xlsx");
        o.x.replaceMarker("[INTOCMIT]", inst.intocmit);
        o.x.replaceMarker("[UAT]", inst.tiploc + " " + inst.primaria);
        ResultSet rs = db.query(QStringList{"SELECT CUANTUM, NR_LUNI, NR_MEMBRI, VENITM", "FROM " + cereri(w),
                                            "WHERE STATUT = 'APROBAT' AND TOTAL > 0 AND LUNACRT >= ? AND LUNACRT <= ?",
                                            "ORDER BY CUANTUM, NR_LUNI, NR_MEMBRI"},
                                {fromKey, toKey});
        op.setProgressText(" Generez Anexa 22...");
        op.progressStep();
        double fam[12][6] = {}, single[12][6] = {};
        for (const auto& r : rs.rows()) {
            const double cu = r.at(0).toDouble();
            const qint64 n = r.at(1).toLongLong(), m = r.at(2).toLongLong();
            if (n < 1 || n > 5) continue;
            for (int b = 1; b <= 11; ++b) {
                if (cu != double(in.brackets.amount(b))) continue;
                if (b != 11 && m > 1) fam[b][n] += cu;
                if (b != 10 && m == 1) single[b][n] += cu;
            }
        }
        for (int b = 1; b <= 11; ++b)
            for (int n = 5; n >= 1; --n) {
                const int d = 5 - n;
                if (b != 11) o.x.setCell(5 * b + 3 + d, 2 * d + 5, fam[b][n]);
                if (b != 10) o.x.setCell(5 * b + 3 + d, 2 * d + 6, single[b][n]);
            }
        done(o);
    }

    // Anexa 14 .. 17 of the working month, from the office's models.
    struct ListAnnex { int n; QString select; const char* field; };
    const QString base = "SELECT SUBSEMN AS TITULAR, CNP, LOCALIT || ' ' || ADRESA AS ADRESA, ";
    const ListAnnex lists[] = {
        {14, base + "NR_MEMBRI, " + disp + " AS NR_DISP, VENITM, CODCLT, SUMAT", "SUMAT"},
        {15, base + disp + " AS NR_DISP, NR_MEMBRI, VENITM, CODCLG, PODG, SUMAG", "SUMAG"},
        {16, base + disp + " AS NR_DISP, NR_MEMBRI, VENITM, CODCLE, PODE, SUMAE", "SUMAE"},
        {17, base + disp + " AS NR_DISP, NR_MEMBRI, VENITM, SUMAL", "SUMAL"},
    };
    for (const ListAnnex& a : lists) {
        op.setProgressText(QString("Fac Anexa %1...").arg(a.n));
        op.progressStep();
        const QString modelName = QString("Anexa%1.xlsx").arg(a.n);
        const QString model = w.dataFile(modelName);
        Opened o;
        if (!o.x.openTemplate(model, w.tempFolder)) {
            result.missingModels << modelName;
            op.message(kTitle,
                       QString("\rLipseste modelul %1 din directorul de date!\rAnexa %2 nu a fost facuta.")
                           .arg(modelName).arg(a.n),
                       BtnOK, KindWarning);
            continue;
        }
        o.x.setZeroValue(0);
        o.dest = out.filePath(modelName);
        o.x.replaceMarker("[JUDET]", inst.codjud + "   " + inst.judet);
        o.x.replaceMarker("[LOCALIT]", inst.primaria);
        o.x.replaceMarker("[PRIMAR]", inst.primar);
        o.x.replaceMarker("[LUNA]", in.monthText.left(2));
        o.x.replaceMarker("[ANUL]", in.monthText.mid(3, 4));
        ResultSet rs = db.query(QStringList{a.select, "FROM " + cereri(w), "WHERE LUNACRT = ?",
                                            "AND " + kActive + " AND " + a.field + " > 0", "ORDER BY TITULAR"},
                                {in.monthKey});
        o.x.fillRows(rs);
        done(o);
    }

    // Anexa 23 (counts) and 24 (sums) per energy type, over the months of the period.
    QList<int> months;
    const ResultSet monthRows = db.query(QStringList{"SELECT DISTINCT LUNACRT", "FROM " + cereri(w),
                                                     "WHERE LUNACRT >= ? AND LUNACRT <= ?", "ORDER BY LUNACRT"},
                                         {fromKey, toKey});
    for (const auto& r : monthRows.rows()) months << int(r.at(0).toLongLong());
    for (int annex : {23, 24}) {
        op.setProgressText(QString("Fac Anexa %1...").arg(annex));
        op.progressStep();
        for (const EnergyType& t : energyTypes()) {
            const QString f = t.field;
            ResultSet rs = db.query(QStringList{"SELECT LUNACRT, NR_MEMBRI, VENITM, " + f, "FROM " + cereri(w),
                                                "WHERE " + kActive, "AND " + f + " > 0"});
            if (rs.isEmpty()) continue;
            // Per month key: [b][0] families, [b][1] single persons.
            std::map<int, std::array<std::array<double, 2>, 12>> agg;
            for (const auto& r : rs.rows()) {
                const int k = int(r.at(0).toLongLong());
                const qint64 m = r.at(1).toLongLong();
                const double v = r.at(2).toDouble(), amount = r.at(3).toDouble();
                auto& a = agg[k];
                for (int b = 1; b <= 11; ++b) {
                    if (!inBracket(br[size_t(b)], v)) continue;
                    const double add = annex == 23 ? 1.0 : amount;
                    if (b != 11 && m > 1) a[size_t(b)][0] += add;
                    if (b != 10 && m == 1) a[size_t(b)][1] += add;
                }
            }
            Opened o;
            open(o, in.templates.extract(w, annex == 23 ? "ANEXA23" : "ANEXA24", annex == 23 ? "Anx23" : "Anx24"),
                 QString("Anexa%1_%2.xlsx").arg(annex).arg(t.suffix));
            o.x.replaceMarker("[UAT]", inst.primaria);
            o.x.replaceMarker("[INTOCMIT]", inst.intocmit);
            o.x.replaceMarker("[TIPS]", QString(t.text));
            for (int k : months) {
                const int m = annex == 23 ? (k % 12) + 1 : ((k + 1) % 12) + 1;
                const auto it = agg.find(k);
                for (int b = 1; b <= 11; ++b) {
                    const double famV = it == agg.end() ? 0 : it->second[size_t(b)][0];
                    const double sinV = it == agg.end() ? 0 : it->second[size_t(b)][1];
                    auto value = [&](double x) { return annex == 23 ? QVariant(qint64(x)) : QVariant(x); };
                    if (b != 10) o.x.setCell(2 * m + 8, b + 3, value(sinV));
                    if (b != 11) o.x.setCell(2 * m + 7, b + 3, value(famV));
                }
            }
            done(o);
        }
    }

    // Anexa 25: per supplier, the titulars whose aid or supplement it settles this month.
    op.setProgressText("Fac Anexa 25...");
    op.progressStep();
    {
        const QString c = cereri(w);
        const QString where = " FROM " + c + " WHERE LUNACRT = ? AND " + kActive;
        ResultSet rs = db.query(QStringList{
            "SELECT FURN, SUBSEMN, CNP, SUM(SUMA) AS SUMAT FROM (",
            "SELECT FURNE AS FURN, SUBSEMN, CNP, CUANTUM AS SUMA" + where + " AND CUAJUT = 'X'",
            "UNION ALL SELECT FURNE, SUBSEMN, CNP, SUMAE" + where + " AND SUMAE > 0",
            "UNION ALL SELECT FURNG, SUBSEMN, CNP, SUMAG" + where + " AND SUMAG > 0",
            "UNION ALL SELECT FURNT, SUBSEMN, CNP, SUMAT" + where + " AND SUMAT > 0",
            ") WHERE COALESCE(SUMA, 0) <> 0",
            "GROUP BY FURN, SUBSEMN, CNP",
            "ORDER BY FURN, SUBSEMN"},
            {in.monthKey, in.monthKey, in.monthKey, in.monthKey});
        QStringList suppliers;
        for (const auto& r : rs.rows()) {
            const QString s = r.at(0).toString();
            if (suppliers.isEmpty() || suppliers.back() != s) suppliers << s;
        }
        QSet<QString> used;
        for (const QString& s : suppliers) {
            Opened o;
            open(o, in.templates.extract(w, "ANEXA25", "Anx25"), "Anexa25_" + safeFileName(s, &used) + ".xlsx");
            o.x.replaceMarker("[JUDET]", inst.codjud + "   " + inst.judet);
            o.x.replaceMarker("[LOCALIT]", inst.primaria);
            o.x.replaceMarker("[LUNA]", in.monthText);
            o.x.replaceMarker("[FURNIZOR]", s);
            o.x.fillRows(rs.filtered([&](const QVariantList& r) { return r.at(0).toString() == s; }));
            done(o);
        }
    }

    op.progressHide();
    op.openOnDesktop(in.reportFolder);
    return result;
}

}  // namespace focuvia::agency
