// Numbering dispositions and dating applications.
#include "documents/Numbering.h"

#include "applications/seal/Seal.h"
#include "core/Operator.h"
#include "storage/sql/Database.h"

namespace focuvia::docs {

const QStringList& numberingEntries() {
    static const QStringList e{"Toate cererile", "Aprobate", "Aprobate cu modificare",
                               "Modificate", "Incetate", "Respinse"};
    return e;
}

namespace {

// The status condition of an entry of "Numeroteaza doar cererile".
QString entryCondition(int entry) {
    switch (entry) {
    case 1: return "AND STATUT='APROBAT' AND (CUMODIF<>'X' OR CUMODIF IS NULL)";
    case 2: return "AND STATUT='APROBAT' AND CUMODIF='X'";
    case 3: return "AND STATUT='MODIFICAT'";
    case 4: return "AND STATUT='INCETAT'";
    case 5: return "AND STATUT='RESPINS'";
    default: return {};
    }
}

}  // namespace

std::optional<FieldProblem> checkNumbering(const NumberingInput& in) {
    if (in.from == 0) return FieldProblem{"Numar incorect!", "NumericEdit1"};
    if (in.to == 0) return FieldProblem{"Numar incorect!", "NumericEdit2"};
    if (in.firstDisp == 0) return FieldProblem{"Numar incorect!", "NumericEdit3"};
    if (in.to < in.from) return FieldProblem{"Intervalul ales este incorect!", "NumericEdit1"};
    return std::nullopt;
}

int numberDispositions(Database& db, const Workplace& w, Operator& op, int monthKey, const NumberingInput& in) {
    const QString cereri = Database::table(w.table("Cereri"));
    const Settings settings(w);
    seal::SealGate gate(w, settings, op);
    seal::SealedChange change(db, w, settings, gate, monthKey, "Numerotare dispozitii");
    if (!change.allowed()) return -1;
    op.setProgressText("Renumerotez ...");
    op.progressShow();
    int numbered = 0;
    try {
        if (in.delDisp)
            db.exec(QStringList{"UPDATE " + cereri, "SET NR_DISP='', DATADISP=NULL", "WHERE LUNACRT=?"},
                    {monthKey});
        // The chosen applications are ranked in application order (then in the order they
        // were entered) into a table of the connection keyed by row number, and one UPDATE
        // reaches each of them again by its row number: the work grows with the month, not
        // with the rows numbered times the table. (A plain UPDATE: the table engine then
        // rewrites only the two columns; UPDATE ... FROM would hand it every column.)
        QStringList chosen{"INSERT INTO temp.numbering",
                           "SELECT rowid, CAST(?+" + QString(in.nrFix ? "0" : "ROW_NUMBER() OVER (ORDER BY NR_CERE, rowid)-1") +
                               " AS TEXT)",
                           "FROM " + cereri, "WHERE LUNACRT=?", "AND NR_CERE>=? AND NR_CERE<=?"};
        const QString condition = entryCondition(in.entry);
        if (!condition.isEmpty()) chosen << condition;
        op.setProgressMaximum(1);
        db.exec("CREATE TEMP TABLE IF NOT EXISTS numbering(id INTEGER PRIMARY KEY, nr TEXT)");
        db.exec("DELETE FROM temp.numbering");
        struct Emptied {
            Database& db;
            ~Emptied() {
                try {
                    db.exec("DELETE FROM temp.numbering");
                } catch (...) {
                }
            }
        } emptied{db};
        if (db.exec(chosen, {in.firstDisp, monthKey, in.from, in.to}) > 0)
            numbered = db.exec(QStringList{"UPDATE " + cereri,
                                           "SET NR_DISP=(SELECT nr FROM temp.numbering WHERE id=" + cereri + ".rowid),",
                                           "DATADISP=?", "WHERE rowid IN (SELECT id FROM temp.numbering)"},
                               {in.date.toString(Qt::ISODate)});
        op.progressStep();
    } catch (...) {
        op.progressHide();
        throw;
    }
    change.finish();
    op.progressHide();
    op.message("Numerotare dispozitii", "\rDispozitiile au fost numerotate.", BtnOK, KindInfo);
    return numbered;
}

std::optional<FieldProblem> checkDating(const DatingInput& in) {
    if (in.from == 0) return FieldProblem{"Numar incorect!", "NumericEdit1"};
    if (in.to == 0) return FieldProblem{"Numar incorect!", "NumericEdit2"};
    if (in.to < in.from) return FieldProblem{"Intervalul ales este incorect!", "NumericEdit1"};
    return std::nullopt;
}

int setApplicationDates(Database& db, const Workplace& w, Operator& op, int monthKey, const DatingInput& in) {
    const Settings settings(w);
    seal::SealGate gate(w, settings, op);
    seal::SealedChange change(db, w, settings, gate, monthKey, "Cereri");
    if (!change.allowed()) return -1;
    const int changed = db.exec(QStringList{"UPDATE " + Database::table(w.table("Cereri")), "SET DATACERE=?",
                                            "WHERE LUNACRT=?", "AND NR_CERE>=? AND NR_CERE<=?"},
                                {in.date.toString(Qt::ISODate), monthKey, in.from, in.to});
    change.finish();
    op.message("Cereri", "Cererilor specificate li s-a setat data.", BtnOK, KindInfo);
    return changed;
}

}  // namespace focuvia::docs
