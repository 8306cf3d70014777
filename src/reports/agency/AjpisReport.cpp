// The AJPIS package. The lists are bound queries; the count and sum tables are worked
// out in one pass over each query's rows (the filters of the office's program become
// plain comparisons in code).
#include "reports/agency/AjpisReport.h"

#include "applications/seal/Seal.h"
#include "core/Helpers.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "storage/ChangeLog.h"

#include <QDir>
#include <QSaveFile>
#include <map>
#include <set>
#include <tuple>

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

bool confirmCountyForAjpis(const Settings& settings, Operator& op) {
    if (settings.read("SETARI", "JUDET").trimmed().compare("BACAU", Qt::CaseInsensitive) != 0) return true;
    return op.message(kTitle, "\rPentru judetul Bacau, folositi Raportul AJPIS - BACAU!\rDoriti sa continuati totusi?",
                      BtnDa | BtnNu, KindWarning) == ResultDa;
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
    // The titulars the package lists by name, for the change log.
    std::set<std::pair<QString, QString>> listed;
    auto note = [&](const QVariantList& r, int cName, int cCnp) {
        listed.insert({r.at(cName).toString(), r.at(cCnp).toString()});
    };

    op.setProgressText("Fac Anexele 3 si 21...");
    op.setProgressMaximum(9);
    op.progressShow();
    const QString disp = dispositionExpression();
    const QString ajpisCopy = in.templates.extract(w, "AJPIS", "AJPIS");
    op.setProgressText("Fac Anexele 3 si 21...");
    op.setProgressMaximum(8);
    op.progressShow();

    // The rows of the period (Anexa 3, 21 and 22), of the working month (Anexa 14 to 17
    // and 25), the period's amounts (Anexa 23 and 24) and whether the table holds each
    // supplement at all. The month comes first in the conditions: the other months' rows,
    // most of the table, are left after one number instead of reading their status text.
    const ResultSet period = db.query(QStringList{
        "SELECT SUBSEMN, CNP, LOCALIT || ' ' || ADRESA AS ADRESA, " + disp +
            " AS NR_DISP, NR_MEMBRI, VENITM, NR_LUNI, CODCLE, PODE, CUANTUM, STATUT",
        "FROM " + cereri(w),
        "WHERE LUNACRT >= ? AND LUNACRT <= ? AND TOTAL > 0 AND " + kActive,
        "ORDER BY NR_LUNI, SUBSEMN"}, {fromKey, toKey});
    const int cLuni = col(period, "NR_LUNI"), cVen = col(period, "VENITM"), cMem = col(period, "NR_MEMBRI"),
              cCu = col(period, "CUANTUM"), cStat = col(period, "STATUT");

    // Anexa 3 and 21.
    {
        Opened o;
        open(o, ajpisCopy, "Anexa3_21.xlsx");
        o.x.replaceMarker("[JUDET]", inst.judet);
        o.x.replaceMarker("[UAT]", inst.primaria);
        o.x.replaceMarker("[CIF]", inst.sirues);
        o.x.replaceMarker("[PRIMAR]", inst.primar);
        for (int s = 1; s <= 5; ++s) {
            o.x.selectSheet(s);
            const qint64 months = 6 - s;
            o.x.fillRows(period.filtered([&](const QVariantList& r) { return r.at(cLuni).toLongLong() == months; }));
        }
        for (const auto& r : period.rows())
            if (const qint64 n = r.at(cLuni).toLongLong(); n >= 1 && n <= 5) note(r, 0, 1);
        o.x.selectSheet(6);
        o.x.replaceMarker("[INTOCMIT]", inst.intocmit);
        // counts[n][b][c]
        qint64 counts[6][12][7] = {};
        for (const auto& r : period.rows()) {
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

    // Anexa 22: approved rows only.
    {
        Opened o;
        open(o, in.templates.extract(w, "ANEXA22", "Anx22"), "Anexa22.xlsx");
        o.x.replaceMarker("[INTOCMIT]", inst.intocmit);
        o.x.replaceMarker("[UAT]", inst.tiploc + " " + inst.primaria);
        op.setProgressText(" Generez Anexa 22...");
        op.progressStep();
        double fam[12][6] = {}, single[12][6] = {};
        for (const auto& r : period.rows()) {
            if (r.at(cStat).toString() != "APROBAT") continue;
            const double cu = r.at(cCu).toDouble();
            const qint64 n = r.at(cLuni).toLongLong(), m = r.at(cMem).toLongLong();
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
    const ResultSet month = db.query(QStringList{
        "SELECT SUBSEMN AS TITULAR, SUBSEMN, CNP, LOCALIT || ' ' || ADRESA AS ADRESA, NR_MEMBRI, " + disp +
            " AS NR_DISP, VENITM, CODCLT, SUMAT, CODCLG, PODG, SUMAG, CODCLE, PODE, SUMAE, SUMAL, CUAJUT, CUANTUM,"
            " FURNE, FURNG, FURNT",
        "FROM " + cereri(w), "WHERE LUNACRT = ?", "AND " + kActive, "ORDER BY TITULAR"}, {in.monthKey});
    for (int n = 14; n <= 17; ++n) {
        static const char* fields[] = {"SUMAT", "SUMAG", "SUMAE", "SUMAL"};
        const int f = col(month, fields[n - 14]);
        op.setProgressText(QString("Fac Anexa %1...").arg(n));
        op.progressStep();
        const QString modelName = QString("Anexa%1.xlsx").arg(n);
        Opened o;
        if (!o.x.openTemplate(w.dataFile(modelName), w.tempFolder)) {
            result.missingModels << modelName;
            op.message(kTitle,
                       QString("\rLipseste modelul %1 din directorul de date!\rAnexa %2 nu a fost facuta.")
                           .arg(modelName).arg(n),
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
        o.x.fillRows(month.filtered([&](const QVariantList& r) { return r.at(f).toDouble() > 0; }));
        done(o);
        for (const auto& r : month.rows())
            if (r.at(f).toDouble() > 0) note(r, col(month, "SUBSEMN"), col(month, "CNP"));
    }

    // Anexa 23 (counts) and 24 (sums) per energy type, over the months of the period; a
    // type is made when any active row of the table has that supplement.
    QList<int> months;
    std::array<bool, 4> present{};
    // agg[type][month key][bracket][0 families, 1 single persons] = {count, sum}
    std::array<std::map<int, std::array<std::array<std::pair<double, double>, 2>, 12>>, 4> agg;
    {
        // each question ends at the first such row, which is usually near the start
        QStringList any;
        for (const EnergyType& t : energyTypes())
            any << QString("EXISTS (SELECT 1 FROM %1 WHERE %2 > 0 AND IFNULL(STATUT, '') NOT IN ('RESPINS', 'INCETAT'))")
                       .arg(cereri(w), t.field);
        const ResultSet found = db.query("SELECT " + any.join(", "));
        for (size_t t = 0; t < 4; ++t) present[t] = found.value(0, int(t)).toLongLong() != 0;
        std::set<int> seen;
        db.forEach("SELECT LUNACRT, STATUT, NR_MEMBRI, VENITM, SUMAL, SUMAG, SUMAE, SUMAT FROM " + cereri(w) +
                       " WHERE LUNACRT >= ? AND LUNACRT <= ?",
                   {fromKey, toKey}, [&](const QStringList&, const QVariantList& r) {
                       const int k = int(r.at(0).toLongLong());
                       seen.insert(k);
                       const QString st = r.at(1).toString();
                       if (st == "RESPINS" || st == "INCETAT") return true;
                       const qint64 m = r.at(2).toLongLong();
                       const double v = r.at(3).toDouble();
                       for (size_t t = 0; t < 4; ++t) {
                           const double amount = r.at(int(4 + t)).toDouble();
                           if (!(amount > 0)) continue;
                           auto& a = agg[t][k];
                           for (int b = 1; b <= 11; ++b) {
                               if (!inBracket(br[size_t(b)], v)) continue;
                               if (b != 11 && m > 1) { a[size_t(b)][0].first += 1; a[size_t(b)][0].second += amount; }
                               if (b != 10 && m == 1) { a[size_t(b)][1].first += 1; a[size_t(b)][1].second += amount; }
                           }
                       }
                       return true;
                   });
        for (int k : seen) months << k;
    }
    for (int annex : {23, 24}) {
        op.setProgressText(QString("Fac Anexa %1...").arg(annex));
        op.progressStep();
        for (size_t t = 0; t < 4; ++t) {
            if (!present[t]) continue;
            const EnergyType& type = energyTypes()[t];
            Opened o;
            open(o, in.templates.extract(w, annex == 23 ? "ANEXA23" : "ANEXA24", annex == 23 ? "Anx23" : "Anx24"),
                 QString("Anexa%1_%2.xlsx").arg(annex).arg(type.suffix));
            o.x.replaceMarker("[UAT]", inst.primaria);
            o.x.replaceMarker("[INTOCMIT]", inst.intocmit);
            o.x.replaceMarker("[TIPS]", QString(type.text));
            for (int k : months) {
                const int m = annex == 23 ? (k % 12) + 1 : ((k + 1) % 12) + 1;
                const auto it = agg[t].find(k);
                for (int b = 1; b <= 11; ++b) {
                    auto value = [&](int cls) {
                        if (it == agg[t].end()) return annex == 23 ? QVariant(qint64(0)) : QVariant(0.0);
                        const auto& p = it->second[size_t(b)][size_t(cls)];
                        return annex == 23 ? QVariant(qint64(p.first)) : QVariant(p.second);
                    };
                    if (b != 10) o.x.setCell(2 * m + 8, b + 3, value(1));
                    if (b != 11) o.x.setCell(2 * m + 7, b + 3, value(0));
                }
            }
            done(o);
        }
    }

    // Anexa 25: per supplier, the titulars whose aid or supplement it settles this month:
    // the heating aid counts for the electricity supplier, each supplement for its own;
    // lines of one titular for one supplier are added.
    op.setProgressText("Fac Anexa 25...");
    op.progressStep();
    {
        const int cName = col(month, "SUBSEMN"), cCnp = col(month, "CNP"), cMark = col(month, "CUAJUT"),
                  cAid = col(month, "CUANTUM");
        struct Pay { const char* supplier; int amount; bool aid; };
        const Pay pays[] = {{"FURNE", cAid, true}, {"FURNE", col(month, "SUMAE"), false},
                            {"FURNG", col(month, "SUMAG"), false}, {"FURNT", col(month, "SUMAT"), false}};
        std::map<std::tuple<QString, QString, QString>, double> sums;
        for (const auto& r : month.rows())
            for (const Pay& p : pays) {
                const double amount = r.at(p.amount).toDouble();
                if (p.aid ? r.at(cMark).toString() != "X" : !(amount > 0)) continue;
                if (amount == 0) continue;
                sums[{r.at(col(month, p.supplier)).toString(), r.at(cName).toString(), r.at(cCnp).toString()}] += amount;
            }
        std::vector<QVariantList> lines;
        for (const auto& [key, amount] : sums)
            lines.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), amount});
        const ResultSet bySupplier({"FURN", "SUBSEMN", "CNP", "SUMAT"}, std::move(lines));
        QStringList suppliers;
        for (const auto& r : bySupplier.rows()) {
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
            o.x.fillRows(bySupplier.filtered([&](const QVariantList& r) { return r.at(0).toString() == s; }));
            done(o);
        }
        for (const auto& r : bySupplier.rows()) note(r, 1, 2);
    }
    // A sealed month's package carries the seal, to be checked against the signed paper.
    if (const QString line = seal::printedSealLine(settings, in.monthKey); !line.isEmpty()) {
        const QString dest = out.filePath("Sigiliu_" + QString(in.monthText).replace('.', '_') + ".txt");
        QSaveFile f(dest);
        const auto e = seal::storedSeal(settings, MonthText(in.monthKey));
        if (f.open(QIODevice::WriteOnly)) {
            f.write((line + "\r\nLuna " + in.monthText + ", sigiliu complet: " + (e ? e->digest : QString()) + "\r\n")
                        .toUtf8());
            if (f.commit()) result.files << dest;
        }
    }
    AddExportLog(db, w, "Raport AJPIS", in.monthText, qint64(listed.size()), "persoane", in.reportFolder);

    op.progressHide();
    op.openOnDesktop(in.reportFolder);
    return result;
}

}  // namespace focuvia::agency
