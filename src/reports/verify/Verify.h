// "Verificare date luna": the check of a month before anything leaves the office.
//
// It lists what an agency, a supplier or the treasury would refuse or pay wrongly
// ("eroare") and what deserves a second look ("atentie"), one problem a line, each naming
// the application (its number and applicant), the field and what to do:
//   - personal codes of applicants, holders and members that are not valid;
//   - one CNP as applicant or member in two applications of the month;
//   - approved or modified applications without a disposition number or date;
//   - supplements without their supplier, client code or POD;
//   - a client code or POD of one supplier used by two households;
//   - in the working month, stored amounts other than the aid computation gives with the
//     current settings (the bracket table is not kept per month, so only "atentie");
//   - empty addresses.
#pragma once

#include "applications/aid/Aid.h"
#include "core/Workplace.h"

#include <QString>
#include <vector>

namespace focuvia {
class Database;
class Operator;
class Settings;
}

namespace focuvia::verify {

enum class Severity { Error, Warning };

struct Problem {
    Severity severity = Severity::Error;
    qint64 nrcrt = 0;     // the application row, 0 when the problem is not one row's
    qint64 nrCere = 0;    // its application number
    QString applicant;    // SUBSEMN
    QString field;        // the field to correct ("CNP", "NR_DISP", ...)
    QString text;         // what is wrong and what to do
};

struct Input {
    int monthKey = 0;
    bool workingMonth = false;      // the amounts are compared only in the working month
    aid::BracketTable brackets;     // the settings in force
};

// The problems of one month, applications in the order of their numbers.
std::vector<Problem> verifyMonth(Database& db, const Workplace& w, const Input& in);

// "eroare" / "atentie".
QString severityText(Severity s);
// One line: "eroare: cererea 12 (POPESCU ION), CNP: ...".
QString problemLine(const Problem& p);
int errorCount(const std::vector<Problem>& problems);

// The input for a month given as "MM.yyyy" (empty: the working month), with the bracket
// table of the settings; monthKey stays 0 when no month is chosen.
Input monthInput(const Settings& settings, const QString& month = QString());

// The check run before a report leaves the office, on the working month. A month without
// errors goes on without a question. Otherwise the operator is told how many errors the
// check found and asked "Continuati?", Nu being the default; the answer is written to the
// change log. true when the report may go on. Errors of the storage layer throw.
bool confirmBeforeReport(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                         const QString& reportTitle);

}  // namespace focuvia::verify
