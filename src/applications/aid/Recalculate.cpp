// The batch recomputation of the working month.
#include "applications/aid/Aid.h"

#include "core/Helpers.h"
#include "core/Operator.h"
#include "core/Workplace.h"
#include "storage/ChangeLog.h"
#include "storage/sql/Database.h"

#include <QHash>

namespace focuvia::aid {

namespace {
constexpr int kWriteBlock = 1000;  // rows per statement: 9 bound values each, well under the limit
}  // namespace

ResultSet readMonthForRecalc(Database& db, const Workplace& workplace, int monthKey) {
    return db.query("SELECT rowid AS RID, NRCRT, STATUT, TVENIT, NR_MEMBRI, NR_LUNI, CUAJUT, CUANTUM, TOTAL, "
                    "SUMAL, SUMAG, SUMAT, SUMAE FROM " + Database::table(workplace.table("Cereri")) +
                        " WHERE LUNACRT = ?",
                    {monthKey});
}

int recalculateRows(Database& db, const Workplace& workplace, const BracketTable& table, int monthKey,
                    const ResultSet& rows, const std::function<void()>& every100) {
    const int key = monthKey;
    const QString cereri = Database::table(workplace.table("Cereri"));
    int done = 0;
    // The changed rows go back in blocks, one statement each (all or nothing, and one
    // journal sync per block rather than per row), found by their position in the table
    // and checked by NRCRT and month.
    QStringList values;
    QVariantList params;
    auto write = [&](const QStringList& vals, const QVariantList& ps) {
        return db.exec("WITH v(RID, NR, CA, CU, TOT, SL, SG, ST, SE) AS (VALUES " + vals.join(',') + ") UPDATE " +
                           cereri +
                           " SET CUAJUT = v.CA, CUANTUM = v.CU, TOTAL = v.TOT, SUMAL = v.SL, SUMAG = v.SG,"
                           " SUMAT = v.ST, SUMAE = v.SE FROM v WHERE " + cereri + ".rowid = v.RID AND " + cereri +
                           ".NRCRT = v.NR AND " + cereri + ".LUNACRT = ?",
                       ps);
    };
    auto flush = [&] {
        if (values.isEmpty()) return;
        params.append(key);
        if (write(values, params) < values.size()) {
            // Some rows are no longer where they were read (the table was packed in
            // between): the block is written again at the rows' present positions, found
            // by NRCRT. A row deleted in between stays deleted.
            QHash<qint64, QVariant> position;
            const ResultSet now = db.query("SELECT rowid AS RID, NRCRT FROM " + cereri + " WHERE LUNACRT = ?", {key});
            for (int r = 0; r < now.rowCount(); ++r) position.insert(now.integer(r, "NRCRT"), now.value(r, "RID"));
            QStringList again;
            QVariantList ps;
            for (int i = 0; i + 9 < params.size(); i += 9) {
                const auto at = position.constFind(params[i + 1].toLongLong());
                if (at == position.constEnd()) continue;
                again << values[i / 9];
                ps << at.value();
                for (int k = 1; k < 9; ++k) ps << params[i + k];
            }
            if (!again.isEmpty()) {
                ps << key;
                write(again, ps);
            }
        }
        values.clear();
        params.clear();
    };
    for (int r = 0; r < rows.rowCount(); ++r) {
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
        const Amounts before = a;
        recalculateRow(a, table);
        if (!(a == before)) {
            values << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)");
            params << rows.value(r, "RID") << rows.value(r, "NRCRT")
                   << (a.cuajut ? QStringLiteral("X") : QString()) << a.cuantum.toDouble() << a.total.toDouble()
                   << a.sumaL.toDouble() << a.sumaG.toDouble() << a.sumaT.toDouble() << a.sumaE.toDouble();
        }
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
    int done = 0;
    bool progressShown = false;
    try {
        const ResultSet rows = readMonthForRecalc(db, workplace, key);
        op.setProgressText("Recalculez cererile...");
        op.setProgressMaximum(rows.rowCount() / 100);
        op.progressShow();
        progressShown = true;
        done = recalculateRows(db, workplace, table, key, rows, [&] { op.progressStep(); });
        op.progressHide();
        progressShown = false;
        AddLog(db, workplace, "Recalculare cereri.");
    } catch (const StorageError& e) {
        if (progressShown) op.progressHide();
        op.message(kRecalcTitle, e.message(), BtnOK, KindError);
        return -1;
    }
    op.message(kRecalcTitle, "Recalcularea s-a incheiat cu succes!", BtnOK, KindInfo);
    return done;
}

}  // namespace focuvia::aid
