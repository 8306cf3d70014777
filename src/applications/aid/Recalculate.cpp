// The batch recomputation of the working month.
#include "applications/seal/Seal.h"
#include "applications/aid/Aid.h"

#include "core/Helpers.h"
#include "core/Operator.h"
#include "core/Workplace.h"
#include "storage/ChangeLog.h"
#include "storage/sql/Database.h"

#include <QHash>
#include <map>
#include <vector>

namespace focuvia::aid {

namespace {

constexpr int kWriteBlock = 1000;  // rows per statement: 21 bound values each, well under the limit
constexpr int kRounds = 8;         // rounds of rows changed again while they were recomputed

// The columns a row is recomputed from, as read: the write changes a row only while it
// still holds exactly these values.
const char* const kRead[] = {"STATUT", "TVENIT", "NR_MEMBRI", "NR_LUNI", "CUAJUT", "CUANTUM",
                             "TOTAL",  "SUMAL",  "SUMAG",     "SUMAT",   "SUMAE"};
constexpr int kReadCount = int(sizeof kRead / sizeof kRead[0]);
constexpr int kPerRow = 2 + 7 + kReadCount;  // position and NRCRT, the new values, the values read


// The values of a row as read, for comparing it with the same row read again.
QVariantList readValues(const ResultSet& rows, int r) {
    QVariantList v;
    for (const char* c : kRead) v << rows.value(r, QLatin1String(c));
    return v;
}

QString selectMonth(const QString& cereri) {
    QStringList cols{"rowid AS RID", "NRCRT"};
    for (const char* c : kRead) cols << QLatin1String(c);
    return "SELECT " + cols.join(", ") + " FROM " + cereri + " WHERE LUNACRT = ?";
}

}  // namespace

Amounts amountsOfRow(const ResultSet& rows, int r) {
    Amounts a;
    a.statut = rows.text(r, "STATUT");
    a.tvenit = rows.number(r, "TVENIT");
    a.nrMembri = rows.integer(r, "NR_MEMBRI");
    a.nrLuni = rows.integer(r, "NR_LUNI");
    a.cuajut = rows.text(r, "CUAJUT") == QLatin1String("X");
    a.cuantum = Money::fromDouble(rows.number(r, "CUANTUM"));
    a.total = Money::fromDouble(rows.number(r, "TOTAL"));
    a.sumaL = Money::fromDouble(rows.number(r, "SUMAL"));
    a.sumaG = Money::fromDouble(rows.number(r, "SUMAG"));
    a.sumaT = Money::fromDouble(rows.number(r, "SUMAT"));
    a.sumaE = Money::fromDouble(rows.number(r, "SUMAE"));
    return a;
}

template <class Rows>
AmountColumns::AmountColumns(const Rows& rows)
    : statut(rows.columnIndex("STATUT")), tvenit(rows.columnIndex("TVENIT")), nrMembri(rows.columnIndex("NR_MEMBRI")),
      nrLuni(rows.columnIndex("NR_LUNI")), cuajut(rows.columnIndex("CUAJUT")), cuantum(rows.columnIndex("CUANTUM")),
      total(rows.columnIndex("TOTAL")), sumaL(rows.columnIndex("SUMAL")), sumaG(rows.columnIndex("SUMAG")),
      sumaT(rows.columnIndex("SUMAT")), sumaE(rows.columnIndex("SUMAE")) {}

bool AmountColumns::complete() const {
    for (int c : {statut, tvenit, nrMembri, nrLuni, cuajut, cuantum, total, sumaL, sumaG, sumaT, sumaE})
        if (c < 0) return false;
    return true;
}

template <class Rows>
Amounts amountsOfRow(const Rows& rows, int r, const AmountColumns& c) {
    Amounts a;
    a.statut = rows.text(r, c.statut);
    a.tvenit = rows.number(r, c.tvenit);
    a.nrMembri = rows.integer(r, c.nrMembri);
    a.nrLuni = rows.integer(r, c.nrLuni);
    a.cuajut = rows.text(r, c.cuajut) == QLatin1String("X");
    a.cuantum = Money::fromDouble(rows.number(r, c.cuantum));
    a.total = Money::fromDouble(rows.number(r, c.total));
    a.sumaL = Money::fromDouble(rows.number(r, c.sumaL));
    a.sumaG = Money::fromDouble(rows.number(r, c.sumaG));
    a.sumaT = Money::fromDouble(rows.number(r, c.sumaT));
    a.sumaE = Money::fromDouble(rows.number(r, c.sumaE));
    return a;
}

template AmountColumns::AmountColumns(const ResultSet&);
template AmountColumns::AmountColumns(const KeptRows&);
template Amounts amountsOfRow(const ResultSet&, int, const AmountColumns&);
template Amounts amountsOfRow(const KeptRows&, int, const AmountColumns&);

ResultSet readMonthForRecalc(Database& db, const Workplace& workplace, int monthKey) {
    return db.query(selectMonth(Database::table(workplace.table("Cereri"))), {monthKey});
}

int recalculateRows(Database& db, const Workplace& workplace, const BracketTable& table, int monthKey,
                    const ResultSet& rows, const std::function<void()>& every100, int* redone) {
    const int key = monthKey;
    const QString cereri = Database::table(workplace.table("Cereri"));
    if (redone) *redone = 0;
    int done = 0;
    // The changed rows go back in blocks, one statement each (all or nothing, and one
    // journal sync per block rather than per row), found by their position in the table
    // and checked by NRCRT and month. Each row is written only while it still holds the
    // values it was computed from (compared in the same locked statement), so a save made
    // by another workstation in between is never overwritten.
    QString match;
    for (int i = 0; i < kReadCount; ++i)
        match += QString(" AND %1.%2 IS v.O%3").arg(cereri, QLatin1String(kRead[i])).arg(i);
    QStringList names{"RID", "NR", "CA", "CU", "TOT", "SL", "SG", "ST", "SE"};
    for (int i = 0; i < kReadCount; ++i) names << QString("O%1").arg(i);
    QStringList marks;
    for (int i = 0; i < kPerRow; ++i) marks << "?";
    const QString rowMarks = "(" + marks.join(", ") + ")";
    auto write = [&](int count, QVariantList ps) {
        QStringList vals;
        for (int i = 0; i < count; ++i) vals << rowMarks;
        ps << key;
        return db.exec("WITH v(" + names.join(", ") + ") AS (VALUES " + vals.join(',') + ") UPDATE " + cereri +
                           " SET CUAJUT = v.CA, CUANTUM = v.CU, TOTAL = v.TOT, SUMAL = v.SL, SUMAG = v.SG,"
                           " SUMAT = v.ST, SUMAE = v.SE FROM v WHERE " + cereri + ".rowid = v.RID AND " + cereri +
                           ".NRCRT = v.NR AND " + cereri + ".LUNACRT = ?" + match,
                       ps);
    };
    // Rows of one block, with what they were computed from.
    struct Pending {
        qint64 nrcrt;
        QVariantList read;     // the values it was computed from
        QVariantList written;  // the same once the write is done
    };
    std::vector<Pending> pending;
    QVariantList params;
    auto addTo = [](std::vector<Pending>& block, QVariantList& params, const ResultSet& rs, int r,
                    const Amounts& a) {
        params << rs.value(r, "RID") << rs.value(r, "NRCRT") << (a.cuajut ? QStringLiteral("X") : QString())
               << a.cuantum.toDouble() << a.total.toDouble() << a.sumaL.toDouble() << a.sumaG.toDouble()
               << a.sumaT.toDouble() << a.sumaE.toDouble();
        const QVariantList read = readValues(rs, r);
        params << read;
        QVariantList written = read;
        const QVariantList amounts{a.cuajut ? QStringLiteral("X") : QString(), a.cuantum.toDouble(), a.total.toDouble(),
                                   a.sumaL.toDouble(), a.sumaG.toDouble(), a.sumaT.toDouble(), a.sumaE.toDouble()};
        for (int k = 0; k < amounts.size(); ++k) written[4 + k] = amounts[k];  // CUAJUT .. SUMAE
        block.push_back({rs.integer(r, "NRCRT"), read, written});
    };
    auto flush = [&] {
        for (int round = 0; !pending.empty(); ++round) {
            const int count = int(pending.size());
            if (write(count, params) == count) break;
            if (round == kRounds)
                throw StorageError(QString("Tabela %1 este modificata neincetat de alti utilizatori; "
                                           "recalcularea a fost oprita. Reincercati.")
                                       .arg(workplace.table("Cereri")));
            // Some rows were not written: moved (the table was packed in between), deleted,
            // or changed by somebody else. Each is read again where it stands now and, when
            // still of the month, computed again from what it holds now.
            std::map<qint64, const Pending*> wanted;
            for (const Pending& p : pending) wanted.emplace(p.nrcrt, &p);
            const ResultSet now = db.query(selectMonth(cereri), {key});
            std::vector<Pending> again;
            QVariantList againParams;
            for (int r = 0; r < now.rowCount(); ++r) {
                const auto it = wanted.find(now.integer(r, "NRCRT"));
                if (it == wanted.end()) continue;
                const Pending& was = *it->second;
                wanted.erase(it);
                const QVariantList holds = readValues(now, r);
                if (holds == was.written) continue;  // this one was written
                Amounts a = amountsOfRow(now, r);
                const Amounts before = a;
                recalculateRow(a, table);
                // moved by a pack it still holds what it was computed from; else it changed
                if (holds != was.read && redone) ++*redone;
                if (a == before) continue;  // as it stands it needs nothing
                addTo(again, againParams, now, r, a);
            }
            pending = std::move(again);
            params = std::move(againParams);
        }
        pending.clear();
        params.clear();
    };
    for (int r = 0; r < rows.rowCount(); ++r) {
        Amounts a = amountsOfRow(rows, r);
        const Amounts before = a;
        recalculateRow(a, table);
        if (!(a == before)) addTo(pending, params, rows, r, a);
        ++done;
        if (done % kWriteBlock == 0) flush();
        if (done % 100 == 0 && every100) every100();
    }
    flush();
    return done;
}

int recalculateMonth(Database& db, const Workplace& workplace, Operator& op, const BracketTable& table,
                     const QString& workingMonth) {
    if (workingMonth.size() < 7) {
        op.message(kRecalcTitle, "Alegeti mai intai o luna de la butonul Perioada!", BtnOK, KindError);
        return -1;
    }
    const int key = MonthKey(workingMonth);
    int done = 0, redone = 0;
    bool progressShown = false;
    const Settings settings(workplace);
    seal::SealGate gate(workplace, settings, op);
    try {
        seal::SealedChange change(db, workplace, settings, gate, key, kRecalcTitle);
        if (!change.allowed()) return -1;
        const ResultSet rows = readMonthForRecalc(db, workplace, key);
        op.setProgressText("Recalculez cererile...");
        op.setProgressMaximum(rows.rowCount() / 100);
        op.progressShow();
        progressShown = true;
        done = recalculateRows(db, workplace, table, key, rows, [&] { op.progressStep(); }, &redone);
        change.finish();
        op.progressHide();
        progressShown = false;
        AddLog(db, workplace, "Recalculare cereri.");
    } catch (const StorageError& e) {
        if (progressShown) op.progressHide();
        op.message(kRecalcTitle, e.message(), BtnOK, KindError);
        return -1;
    }
    op.message(kRecalcTitle, recalcDoneText(done, redone), BtnOK, KindInfo);
    return done;
}

}  // namespace focuvia::aid
