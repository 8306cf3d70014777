// Numbering dispositions and dating applications.
#include "documents/Numbering.h"

#include <algorithm>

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
    op.setProgressText("Renumerotez ...");
    op.progressShow();
    int numbered = 0;
    try {
        if (in.delDisp)
            db.exec(QStringList{"UPDATE " + cereri, "SET NR_DISP='', DATADISP=NULL", "WHERE LUNACRT=?"},
                    {monthKey});
        QStringList select{"SELECT NRCRT, NR_CERE", "FROM " + cereri, "WHERE LUNACRT=?",
                           "AND NR_CERE>=? AND NR_CERE<=?"};
        const QString condition = entryCondition(in.entry);
        if (!condition.isEmpty()) select << condition;
        select << "ORDER BY NR_CERE";
        const ResultSet rows = db.query(select, {monthKey, in.from, in.to});
        op.setProgressMaximum(rows.rowCount());
        const QString date = in.date.toString(Qt::ISODate);
        // The numbers go in by batches of rows, one statement (one pass over the table)
        // for each batch instead of one for each row ("+" keeps the list from being looked
        // up one value at a time).
        constexpr int kBatch = 2000;
        qint64 n = in.firstDisp;
        for (int start = 0; start < rows.rowCount(); start += kBatch) {
            const int end = std::min(rows.rowCount(), start + kBatch);
            QString cases, ids;
            QVariantList params;
            for (int r = start; r < end; ++r) {
                cases += " WHEN ? THEN ?";
                params << rows.value(r, 0) << QString::number(n);
                if (!in.nrFix) ++n;
            }
            params << date;
            for (int r = start; r < end; ++r) {
                ids += r == start ? "?" : ",?";
                params << rows.value(r, 0);
            }
            db.exec(QStringList{"UPDATE " + cereri, "SET NR_DISP=CASE NRCRT" + cases + " END,", "DATADISP=?",
                                "WHERE +NRCRT IN (" + ids + ")"},
                    params);
            for (int r = start; r < end; ++r) op.progressStep();
            numbered += end - start;
        }
    } catch (...) {
        op.progressHide();
        throw;
    }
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
    const int changed = db.exec(QStringList{"UPDATE " + Database::table(w.table("Cereri")), "SET DATACERE=?",
                                            "WHERE LUNACRT=?", "AND NR_CERE>=? AND NR_CERE<=?"},
                                {in.date.toString(Qt::ISODate), monthKey, in.from, in.to});
    op.message("Cereri", "Cererilor specificate li s-a setat data.", BtnOK, KindInfo);
    return changed;
}

}  // namespace focuvia::docs
