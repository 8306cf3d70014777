// Numbering of the dispositions and dating of the applications of the working month,
// over a range of application numbers (NR_CERE). The dialogs collect the values; the
// checks and the statements are here.
#pragma once

#include "core/Workplace.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace focuvia {
class Database;
class Operator;
}

namespace focuvia::docs {

// The entries of "Numeroteaza doar cererile", in the list's order.
const QStringList& numberingEntries();  // "Toate cererile", "Aprobate", ...
// Choosing an entry checks "Da acelasi numar..." for "Aprobate" and clears it otherwise.
inline bool nrFixForEntry(int entry) { return entry == 1; }

struct NumberingInput {
    qint64 from = 0, to = 0;  // application numbers
    qint64 firstDisp = 0;     // first disposition number
    QDate date;               // disposition date
    int entry = 0;            // index in numberingEntries()
    bool delDisp = false;     // clear the other applications' dispositions first
    bool nrFix = false;       // one number for all
};

// A refused input: the hint and the field it belongs at ("NumericEdit1", ...).
struct FieldProblem {
    QString text;
    QString field;
};
std::optional<FieldProblem> checkNumbering(const NumberingInput& in);
// Result: the number of applications numbered; -1 when a sealed month's password was
// refused (nothing changed). A storage error ends the run with the
// progress window closed and is thrown on; the month is then left as it was.
int numberDispositions(Database& db, const Workplace& w, Operator& op, int monthKey, const NumberingInput& in);

struct DatingInput {
    qint64 from = 0, to = 0;
    QDate date;
};
std::optional<FieldProblem> checkDating(const DatingInput& in);
// Result: the number of applications dated; -1 when a sealed month's password was refused.
int setApplicationDates(Database& db, const Workplace& w, Operator& op, int monthKey, const DatingInput& in);

inline constexpr const char* kNumberingLog = "Numerotare Dispozitii.";
inline constexpr const char* kDatingLog = "Modificare Data Cereri.";

}  // namespace focuvia::docs
