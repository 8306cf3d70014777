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
        // The chosen applications are ranked in application order (then in the order they
        // were entered) and their two columns written straight into their rows; with
        // "delete the other numbers" the rest of the month is blanked in the same change.
        // One write lock and one change: a stop half-way leaves the month as it was, and
        // the work grows with the month, not with the rows numbered times the table.
        const QString chosen = "NR_CERE>=? AND NR_CERE<=? " + entryCondition(in.entry);
        const QString date = in.date.toString(Qt::ISODate);
        QString select;
        QVariantList params;
        if (in.delDisp) {
            const QString rank = in.nrFix ? "0" : "ROW_NUMBER() OVER (PARTITION BY chosen ORDER BY NR_CERE, id)-1";
            select = QStringList{"SELECT id, CASE WHEN chosen THEN CAST(?+" + rank + " AS TEXT) ELSE '' END,",
                                 "CASE WHEN chosen THEN ? END",
                                 "FROM (SELECT rowid AS id, NR_CERE, CASE WHEN " + chosen + " THEN 1 ELSE 0 END AS chosen",
                                 "FROM " + cereri + " WHERE LUNACRT=?)"}
                         .join("\n");
            params = {in.firstDisp, date, in.from, in.to, monthKey};
        } else {
            const QString rank = in.nrFix ? "0" : "ROW_NUMBER() OVER (ORDER BY NR_CERE, rowid)-1";
            select = QStringList{"SELECT rowid, CAST(?+" + rank + " AS TEXT), ?", "FROM " + cereri,
                                 "WHERE LUNACRT=? AND " + chosen}
                         .join("\n");
            params = {in.firstDisp, date, monthKey, in.from, in.to};
        }
        op.setProgressMaximum(1);
        const QStringList columns{"NR_DISP", "DATADISP"};
        if (in.delDisp)  // the rows blanked have an empty number
            db.updateRows(w.table("Cereri"), columns, select, params,
                          [&](const QVariantList& row) { numbered += row[1].toString().isEmpty() ? 0 : 1; });
        else
            numbered = db.updateRows(w.table("Cereri"), columns, select, params);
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
