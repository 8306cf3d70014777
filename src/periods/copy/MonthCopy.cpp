// The month-to-month copy and its opposite.
#include "periods/copy/MonthCopy.h"

#include "applications/seal/Seal.h"
#include "core/Helpers.h"
#include "periods/months/Months.h"
#include "storage/Queries.h"

namespace focuvia::copy {

CopyOutcome copyFromMonth(reg::RegisterEnv& env, int sourceKey, const QString& sourceText,
                          const std::function<void()>& beforeMembers) {
    CopyOutcome out;
    Operator& op = env.op;
    Database& db = env.db;
    const int targetKey = env.monthKey();
    const QString cereriPath = env.w.table("Cereri");
    const QString live = "LUNACRT=? AND STATUT<>'INCETAT' AND STATUT<>'RESPINS'";
    if (targetKey <= months::kImportAsfKey) {
        op.message("Adaugare Cereri", "\rAlegeti mai intai o luna de la butonul Perioada!", BtnOK, KindError);
        return out;
    }

    seal::SealGate gate(env.w, env.settings, op);
    seal::SealedChange change(db, env.w, env.settings, gate, targetKey, "Adaugare Cereri");
    if (!change.allowed()) return out;
    op.setProgressText("Copii cererile...");
    op.setProgressMaximum(5);
    op.progressShow();
    bool inserted = false, pairsMade = false;
    // the pairs are emptied whatever happens
    struct Pairs {
        Database& db;
        bool& made;
        ~Pairs() {
            try {
                if (made) db.exec("DELETE FROM temp.copy_pairs");
            } catch (...) {
            }
        }
    } pairs{db, pairsMade};
    try {
        // Applicants of the chosen month already in the working month: nothing is copied.
        const ResultSet dup = db.query(QStringList{"SELECT SUBSEMN, CNP FROM " + env.cereri(), "WHERE " + live,
                                                   "AND +CNP IN", "(SELECT CNP FROM " + env.cereri(),
                                                   " WHERE LUNACRT=?)"},
                                       {sourceKey, targetKey});
        op.progressStep();
        if (!dup.isEmpty()) {
            op.progressHide();
            out.duplicates = dup.rowCount();
            op.message("Adaugare Cereri",
                       "Exista " + QString::number(dup.rowCount()) + " CNP-uri care exista deja!\rDe exemplu: " +
                           dup.text(0, "SUBSEMN") + " CNP: " + dup.text(0, "CNP") + " !!",
                       BtnOK, KindError);
            return out;
        }

        // The old-to-new identifiers of the live applications go to a table of the
        // connection, keyed by the old one: filling it counts them, which sets the block of
        // new NRCRT, and the applications and their members are matched by the same pairs.
        db.exec("CREATE TEMP TABLE IF NOT EXISTS copy_pairs(old INTEGER PRIMARY KEY, new INTEGER)");
        db.exec("DELETE FROM temp.copy_pairs");
        pairsMade = true;
        const qint64 count = db.exec(QStringList{"INSERT INTO temp.copy_pairs",
                                                 "SELECT NRCRT, ROW_NUMBER() OVER (ORDER BY NRCRT)-1",
                                                 "FROM " + env.cereri(), "WHERE " + live, "ORDER BY NRCRT"},
                                     {sourceKey});
        if (count > 0) db.exec("UPDATE temp.copy_pairs SET new=new+?", {env.takeIds("NRCRT", count)});
        op.progressStep();
        // The members of those applications, reached through the members' NRCRT lookup (the
        // pairs lead, each probing the table), are read once into a table of the
        // connection: their count decides the block of new NROM, and they are written from
        // there.
        db.exec("CREATE TEMP TABLE IF NOT EXISTS copied_members(nrom, nrcrt, titular, cnp, venit, calitate)");
        db.exec("DELETE FROM temp.copied_members");
        const qint64 memberCount =
            db.exec("INSERT INTO temp.copied_members SELECT A.NROM, M.new, A.TITULAR, A.CNP, A.VENIT, A.CALITATE "
                    "FROM temp.copy_pairs M CROSS JOIN " + env.oameni() + " A ON A.NRCRT=M.old");
        const qint64 firstMember = memberCount > 0 ? env.takeIds("NROM", memberCount) : 0;

        // The applications into the working month, each under its new identifier, with a
        // month less of aid; everything else as it was.
        QStringList names, picked;
        for (const ColumnDef& c : db.columns(cereriPath)) names << c.name;
        const QString months = "MAX(" + zeroIfBlank("C.NR_LUNI") + "-1,0)";
        for (const QString& n : names) {
            if (n == "NRCRT") picked << "M.new";
            else if (n == "LUNACRT") picked << "?";
            else if (n == "NR_LUNI") picked << months;
            else if (n == "CUAJUT") picked << "CASE WHEN " + months + "=0 THEN '' ELSE C.CUAJUT END";
            else if (n == "TOTAL") picked << months + "*" + zeroIfBlank("C.CUANTUM");
            else picked << "C." + n;
        }
        out.applications = db.exec(QStringList{"INSERT INTO " + env.cereri(), "(" + names.join(",") + ")",
                                               "SELECT " + picked.join(","), "FROM " + env.cereri() + " C",
                                               "INNER JOIN temp.copy_pairs M ON M.old=C.NRCRT", "WHERE C.LUNACRT=?",
                                               "ORDER BY M.new"},
                                   {targetKey, sourceKey});
        inserted = true;
        op.progressStep();
        if (beforeMembers) beforeMembers();
        // Their members, each with a new NROM; when they cannot go in, the applications are
        // taken back.
        out.members = db.exec(QStringList{"INSERT INTO " + env.oameni(), "(NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE)",
                                          "SELECT ?+ROW_NUMBER() OVER (ORDER BY nrom)-1, nrcrt, titular, cnp, venit, calitate",
                                          "FROM temp.copied_members ORDER BY nrom"},
                              {firstMember});
        db.exec("DELETE FROM temp.copied_members");
        inserted = false;
        op.progressStep();
    } catch (const StorageError& e) {
        if (inserted) {
            try {
                db.exec("DELETE FROM " + env.cereri() + " WHERE LUNACRT=? AND +NRCRT IN (SELECT new FROM temp.copy_pairs)",
                        {targetKey});
            } catch (...) {
            }
        }
        op.progressHide();
        op.message("Adaugare Cereri", e.message(), BtnOK, KindError);
        out.applications = out.members = 0;
        return out;
    }
    change.finish();
    op.progressHide();
    out.copied = true;
    env.log("Adaugare Cereri din luna " + sourceText);
    return out;
}

int deleteAlsoInMonth(reg::RegisterEnv& env, int chosenKey, const QString& chosenText) {
    Operator& op = env.op;
    seal::SealGate gate(env.w, env.settings, op);
    seal::SealedChange change(env.db, env.w, env.settings, gate, env.monthKey(), "Stergere Cereri");
    if (!change.allowed()) return -1;
    op.setProgressText("Sterg cererile...");
    op.setProgressMaximum(2);
    op.progressShow();
    int deleted = 0;
    try {
        deleted = env.db.exec(QStringList{"DELETE FROM " + env.cereri(), "WHERE LUNACRT=?", "AND +CNP IN",
                                          "(SELECT CNP FROM " + env.cereri() + " WHERE LUNACRT=?)"},
                              {env.monthKey(), chosenKey});
        op.progressStep();
        env.db.exec(QStringList{"DELETE FROM " + env.oameni(), "WHERE NOT (NRCRT IN",
                                "(SELECT NRCRT FROM " + env.cereri() + "))"});
        op.progressStep();
    } catch (const StorageError& e) {
        op.progressHide();
        op.message("Stergere Cereri", e.message(), BtnOK, KindError);
        return -1;
    }
    change.finish();
    op.progressHide();
    env.log("Stergere Cereri care sunt si in luna " + chosenText);
    return deleted;
}

}  // namespace focuvia::copy
