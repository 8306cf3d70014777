// The AJPIS package. The lists are bound queries; the count and sum tables are worked
// out in one pass over each query's rows (the filters of the office's program become
// plain comparisons in code). The rows of the lists wait in spools on disk and are
// written into their workbooks one at a time, so the memory stays the same for a town of
// any size.
#include "reports/agency/AjpisReport.h"

#include "applications/seal/Seal.h"
#include "core/Helpers.h"
#include "reports/xlsx/RowSpool.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "storage/ChangeLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <map>
#include <memory>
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

int col(const QStringList& columns, const char* name) { return int(columns.indexOf(QString(name))); }

using Spool = xlsx::RowSpool;
using SpoolPtr = std::shared_ptr<Spool>;

// The titulars the package lists, for the change log's count: a name and a CNP as two
// numbers (the CNP's own digits, or a hash of it, and a hash of the name), kept sorted and
// without repeats every time the list doubles.
class PersonCount {
public:
    void add(const QString& name, const QString& cnp) {
        quint64 c = 0;
        bool digits = cnp.size() == 13;
        for (QChar ch : cnp) {
            if (!ch.isDigit() || ch.unicode() > '9') { digits = false; break; }
            c = c * 10 + quint64(ch.unicode() - '0');
        }
        if (!digits) c = quint64(qHash(cnp, size_t(0x51ed2701))) | (quint64(1) << 63);
        keys_.push_back({c, quint64(qHash(name, size_t(0x9e3779b97f4a7c15ull)))});
        if (keys_.size() >= 2 * compacted_ + 4096) compact();
    }
    qint64 size() {
        compact();
        return qint64(keys_.size());
    }

private:
    void compact() {
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        compacted_ = keys_.size();
    }
    std::vector<std::pair<quint64, quint64>> keys_;
    size_t compacted_ = 0;
};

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

namespace {

// The selections of the package; the month check adds up the same rows.
QStringList ajpisPeriodSql(const Workplace& w) {
    return {"SELECT SUBSEMN, CNP, LOCALIT || ' ' || ADRESA AS ADRESA, " + dispositionExpression() +
                " AS NR_DISP, NR_MEMBRI, VENITM, NR_LUNI, CODCLE, PODE, CUANTUM, STATUT",
            "FROM " + cereri(w),
            "WHERE LUNACRT >= ? AND LUNACRT <= ? AND TOTAL > 0 AND " + kActive,
            "ORDER BY NR_LUNI, SUBSEMN"};
}

QStringList ajpisMonthSql(const Workplace& w) {
    return {"SELECT SUBSEMN AS TITULAR, SUBSEMN, CNP, LOCALIT || ' ' || ADRESA AS ADRESA, NR_MEMBRI, " +
                dispositionExpression() +
                " AS NR_DISP, VENITM, CODCLT, SUMAT, CODCLG, PODG, SUMAG, CODCLE, PODE, SUMAE, SUMAL, CUAJUT, CUANTUM,"
                " FURNE, FURNG, FURNT",
            "FROM " + cereri(w), "WHERE LUNACRT = ?", "AND " + kActive, "ORDER BY TITULAR"};
}

}  // namespace

ResultSet ajpisPeriodRows(Database& db, const Workplace& w, int fromKey, int toKey) {
    return db.query(ajpisPeriodSql(w), {fromKey, toKey});
}

ResultSet ajpisMonthRows(Database& db, const Workplace& w, int monthKey) {
    return db.query(ajpisMonthSql(w), {monthKey});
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
    const QString ajpisCopy = in.templates.extract(w, "AJPIS", "AJPIS");
    op.setProgressText("Fac Anexele 3 si 21...");
    op.setProgressMaximum(8);
    op.progressShow();

    // The rows of the period (Anexa 3, 21 and 22), of the working month (Anexa 14 to 17
    // and 25), the period's amounts (Anexa 23 and 24) and whether the table holds each
    // supplement at all. The month comes first in the conditions: the other months' rows,
    // most of the table, are left after one number instead of reading their status text.
    // One pass over the period: the five lists of Anexa 3 and 21 (by the months of aid,
    // 5 down to 1) go to spools, the counts of Anexa 21 and the sums of Anexa 22 are added
    // up on the way, in the rows' order.
    std::array<SpoolPtr, 6> lists;  // lists[n]: NR_LUNI = n
    for (int n = 1; n <= 5; ++n) lists[size_t(n)] = std::make_shared<Spool>(w.tempFolder);
    qint64 counts[6][12][7] = {};  // counts[n][b][c]
    double fam[12][6] = {}, single[12][6] = {};
    PersonCount listed;
    {
        int cLuni = -1, cVen = -1, cMem = -1, cCu = -1, cStat = -1;
        db.forEach(ajpisPeriodSql(w).join('\n'), {fromKey, toKey},
            [&](const QStringList& cols, const QVariantList& r) {
                if (cLuni < 0) {
                    cLuni = col(cols, "NR_LUNI"), cVen = col(cols, "VENITM"), cMem = col(cols, "NR_MEMBRI");
                    cCu = col(cols, "CUANTUM"), cStat = col(cols, "STATUT");
                }
                const qint64 n = r.at(cLuni).toLongLong();
                if (n < 1 || n > 5) return true;
                lists[size_t(n)]->append(cols, r);
                listed.add(r.at(0).toString(), r.at(1).toString());
                const double v = r.at(cVen).toDouble();
                const qint64 m = r.at(cMem).toLongLong();
                const int c = m == 1 ? 6 : (m >= 2 && m <= 5 ? int(m) - 1 : (m > 5 ? 5 : 0));
                if (c != 0)
                    for (int b = 1; b <= 11; ++b)
                        if (inBracket(br[size_t(b)], v)) ++counts[n][b][c];
                if (r.at(cStat).toString() == "APROBAT") {
                    const double cu = r.at(cCu).toDouble();
                    for (int b = 1; b <= 11; ++b) {
                        if (cu != double(in.brackets.amount(b))) continue;
                        if (b != 11 && m > 1) fam[b][n] += cu;
                        if (b != 10 && m == 1) single[b][n] += cu;
                    }
                }
                return true;
            });
    }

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
            o.x.fillRows(std::shared_ptr<const Spool>(lists[size_t(6 - s)]), XlsxTemplate::FillOptions{});
        }
        o.x.selectSheet(6);
        o.x.replaceMarker("[INTOCMIT]", inst.intocmit);
        for (int n = 5; n >= 1; --n)
            for (int b = 1; b <= 11; ++b)
                for (int c = 1; c <= 6; ++c) {
                    if ((b == 10 && c == 6) || (b == 11 && c <= 5)) continue;
                    o.x.setCell(5 * b + 2 + (5 - n), c + 4, counts[n][b][c]);
                }
        o.x.selectSheet(1);
        done(o);
    }
    for (auto& l : lists) l.reset();

    // Anexa 22: approved rows only.
    {
        Opened o;
        open(o, in.templates.extract(w, "ANEXA22", "Anx22"), "Anexa22.xlsx");
        o.x.replaceMarker("[INTOCMIT]", inst.intocmit);
        o.x.replaceMarker("[UAT]", inst.tiploc + " " + inst.primaria);
        op.setProgressText(" Generez Anexa 22...");
        op.progressStep();
        for (int b = 1; b <= 11; ++b)
            for (int n = 5; n >= 1; --n) {
                const int d = 5 - n;
                if (b != 11) o.x.setCell(5 * b + 3 + d, 2 * d + 5, fam[b][n]);
                if (b != 10) o.x.setCell(5 * b + 3 + d, 2 * d + 6, single[b][n]);
            }
        done(o);
    }

    // Anexa 14 .. 17 of the working month, from the office's models.
    // One pass over the month: the lists of Anexa 14 to 17 (the rows with that supplement)
    // and the lines of Anexa 25 go to spools.
    static const char* const kAnnexFields[] = {"SUMAT", "SUMAG", "SUMAE", "SUMAL"};
    std::array<SpoolPtr, 4> annexRows;
    std::array<std::vector<std::pair<QString, QString>>, 4> annexPeople;  // noted when the annex is made
    std::array<bool, 4> annexModel{};
    for (int n = 14; n <= 17; ++n) {
        annexModel[size_t(n - 14)] = QFileInfo(w.dataFile(QString("Anexa%1.xlsx").arg(n))).isFile();
        annexRows[size_t(n - 14)] = std::make_shared<Spool>(w.tempFolder);
    }
    // Anexa 25: per supplier, the titulars whose aid or supplement it settles this month:
    // the heating aid counts for the electricity supplier, each supplement for its own.
    Spool payLines(w.tempFolder);
    std::map<QString, qint64> supplierLines;
    {
        struct Pay { const char* supplier; const char* amount; bool aid; };
        static const Pay pays[] = {{"FURNE", "CUANTUM", true}, {"FURNE", "SUMAE", false},
                                   {"FURNG", "SUMAG", false}, {"FURNT", "SUMAT", false}};
        std::array<int, 4> cField{}, cPaySupplier{}, cPayAmount{};
        int cName = -1, cCnp = -1, cMark = -1;
        const QStringList lineColumns = {"FURN", "SUBSEMN", "CNP", "SUMAT"};
        db.forEach(ajpisMonthSql(w).join('\n'), {in.monthKey},
            [&](const QStringList& cols, const QVariantList& r) {
                if (cName < 0) {
                    cName = col(cols, "SUBSEMN"), cCnp = col(cols, "CNP"), cMark = col(cols, "CUAJUT");
                    for (size_t t = 0; t < 4; ++t) {
                        cField[t] = col(cols, kAnnexFields[t]);
                        cPaySupplier[t] = col(cols, pays[t].supplier);
                        cPayAmount[t] = col(cols, pays[t].amount);
                    }
                    for (auto& a : annexRows) a->setColumns(cols);
                }
                for (size_t t = 0; t < 4; ++t) {
                    if (!annexModel[t] || !(r.at(cField[t]).toDouble() > 0)) continue;
                    annexRows[t]->append(cols, r);
                    annexPeople[t].push_back({r.at(cName).toString(), r.at(cCnp).toString()});
                }
                for (size_t p = 0; p < 4; ++p) {
                    const double amount = r.at(cPayAmount[p]).toDouble();
                    if (pays[p].aid ? r.at(cMark).toString() != "X" : !(amount > 0)) continue;
                    if (amount == 0) continue;
                    const QString supplier = r.at(cPaySupplier[p]).toString();
                    ++supplierLines[supplier];
                    payLines.append(lineColumns, {supplier, r.at(cName).toString(), r.at(cCnp).toString(), amount});
                }
                return true;
            });
    }
    for (int n = 14; n <= 17; ++n) {
        const size_t t = size_t(n - 14);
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
        if (!annexModel[t]) {
            // the model appeared after the month was read: its rows are read now
            db.forEach(ajpisMonthSql(w).join('\n'), {in.monthKey}, [&](const QStringList& cols, const QVariantList& r) {
                           annexRows[t]->setColumns(cols);
                           if (!(r.at(col(cols, kAnnexFields[t])).toDouble() > 0)) return true;
                           annexRows[t]->append(cols, r);
                           annexPeople[t].push_back({r.at(col(cols, "SUBSEMN")).toString(), r.at(col(cols, "CNP")).toString()});
                           return true;
                       });
        }
        o.x.setZeroValue(0);
        o.dest = out.filePath(modelName);
        o.x.replaceMarker("[JUDET]", inst.codjud + "   " + inst.judet);
        o.x.replaceMarker("[LOCALIT]", inst.primaria);
        o.x.replaceMarker("[PRIMAR]", inst.primar);
        o.x.replaceMarker("[LUNA]", in.monthText.left(2));
        o.x.replaceMarker("[ANUL]", in.monthText.mid(3, 4));
        o.x.fillRows(std::shared_ptr<const Spool>(annexRows[t]), XlsxTemplate::FillOptions{});
        done(o);
        annexRows[t].reset();
        for (const auto& [name, cnp] : annexPeople[t]) listed.add(name, cnp);
        annexPeople[t] = {};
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
        // The lines of one titular for one supplier are added, in the month's order; the
        // file lists them by name, then CNP. The month is read in name order, so one
        // name's lines lie together and only they are held at a time.
        QSet<QString> used;
        for (const auto& [supplier, count] : supplierLines) {
            (void)count;
            auto lines = std::make_shared<Spool>(w.tempFolder);
            lines->setColumns({"FURN", "SUBSEMN", "CNP", "SUMAT"});
            QString name;
            bool inOrder = true;
            std::map<QString, double> byCnp;  // the lines of the current name
            std::map<std::pair<QString, QString>, double> all;  // only if the names come out of order
            auto flush = [&] {
                for (const auto& [cnp, amount] : byCnp) lines->append(lines->columns(), {supplier, name, cnp, amount});
                byCnp.clear();
            };
            payLines.forEach([&](const QVariantList& r) {
                if (r.at(0).toString() != supplier) return;
                const QString n = r.at(1).toString(), cnp = r.at(2).toString();
                const double amount = r.at(3).toDouble();
                if (inOrder && !byCnp.empty() && n != name) {
                    if (n < name) {
                        inOrder = false;
                        for (const auto& [c, a] : byCnp) all[{name, c}] += a;
                        byCnp.clear();
                    } else {
                        flush();
                    }
                }
                if (inOrder) {
                    name = n;
                    byCnp[cnp] += amount;
                } else {
                    all[{n, cnp}] += amount;
                }
            });
            if (inOrder) {
                flush();
            } else {
                // what the spool held so far is dropped: the lines are listed from memory
                lines = std::make_shared<Spool>(w.tempFolder);
                lines->setColumns({"FURN", "SUBSEMN", "CNP", "SUMAT"});
                for (const auto& [key, amount] : all) lines->append(lines->columns(), {supplier, key.first, key.second, amount});
            }
            Opened o;
            open(o, in.templates.extract(w, "ANEXA25", "Anx25"), "Anexa25_" + safeFileName(supplier, &used) + ".xlsx");
            o.x.replaceMarker("[JUDET]", inst.codjud + "   " + inst.judet);
            o.x.replaceMarker("[LOCALIT]", inst.primaria);
            o.x.replaceMarker("[LUNA]", in.monthText);
            o.x.replaceMarker("[FURNIZOR]", supplier);
            o.x.fillRows(std::shared_ptr<const Spool>(lines), XlsxTemplate::FillOptions{});
            done(o);
            lines->forEach([&](const QVariantList& r) { listed.add(r.at(1).toString(), r.at(2).toString()); });
        }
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
