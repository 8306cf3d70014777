// The batch recomputation of the working month.
#include "applications/aid/Aid.h"

#include "core/Helpers.h"
#include "core/Operator.h"
#include "core/Workplace.h"
#include "storage/ChangeLog.h"
#include "storage/sql/Database.h"

namespace focuvia::aid {

int recalculateMonth(Database& db, const Workplace& workplace, Operator& op, const BracketTable& table,
                     const QString& workingMonth) {
    if (workingMonth.size() < 7) {
        op.message(kRecalcTitle, "Alegeti mai intai o luna de la butonul Perioada!", BtnOK, KindError);
        return -1;
    }
    const int key = MonthKey(workingMonth);
    const QString cereri = Database::table(workplace.table("Cereri"));
    int done = 0;
    bool progressShown = false;
    try {
        const ResultSet rows = db.query(
            "SELECT NRCRT, STATUT, TVENIT, NR_MEMBRI, NR_LUNI, CUAJUT, CUANTUM, TOTAL, "
            "SUMAL, SUMAG, SUMAT, SUMAE FROM " + cereri + " WHERE LUNACRT = ?",
            {key});
        op.setProgressText("Recalculez cererile...");
        op.setProgressMaximum(rows.rowCount() / 100);
        op.progressShow();
        progressShown = true;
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
                db.exec("UPDATE " + cereri +
                            " SET CUAJUT = ?, CUANTUM = ?, TOTAL = ?, SUMAL = ?, SUMAG = ?, SUMAT = ?, SUMAE = ?"
                            " WHERE NRCRT = ? AND LUNACRT = ?",
                        {a.cuajut ? QStringLiteral("X") : QString(), a.cuantum.toDouble(), a.total.toDouble(),
                         a.sumaL.toDouble(), a.sumaG.toDouble(), a.sumaT.toDouble(), a.sumaE.toDouble(),
                         rows.value(r, "NRCRT"), key});
            }
            ++done;
            if (done % 100 == 0) op.progressStep();
        }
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
