// The smaller lists of the working month: persons and their age, the members situation,
// the risk-based control list, and the dBase export of the month's persons.
#pragma once

#include "reports/agency/AgencyCommon.h"

#include <QStringList>

namespace focuvia::lists {

// "Lista persoanelor si varsta": the members of the active applications with the
// heating-aid mark; the workbook computes birth date and age from the personal code when
// opened. Result: the working copy (to be shown). Errors throw.
QString buildPersonsAges(Database& db, const Workplace& w, int monthKey, const agency::TemplateSource& templates);

// A name split for the members situation: the text before the first blank is the family
// name, the rest (at most 100 characters) the given names; a name without a blank has an
// empty family name and all of it as given names.
struct SplitName {
    QString family, given;
};
SplitName splitMemberName(const QString& name);

// The rows of "Situatia membrilor" (NUMET, PRENUMET, CNPT, NUMEM, PRENUMEM, CNPM, LOC),
// with the widths of the members table, in its order.
ResultSet membersSituationRows(Database& db, const Workplace& w, int monthKey);
QString buildMembersSituation(Database& db, const Workplace& w, int monthKey,
                              const agency::TemplateSource& templates);

// "Control bazat pe profilul de risc": the applications of the working month with the
// chosen month and year written into "Luna" and "An".
struct ControlInput {
    int monthKey = 0;
    QString countyName;          // JUD in the address
    QString countyAbbreviation;  // "#JUD"
    QString locality;            // institution's locality (cleaned)
    QString month;               // "11"
    int year = 0;
};
QString buildRiskControl(Database& db, const Workplace& w, const ControlInput& in,
                         const agency::TemplateSource& templates);

// "Export DBF persoane" into file (".dbf" added when the name has no extension): one row
// per person (name, code, application number) of the month, any status, with the role
// that sorts last. Messages go through op; false when the file is in use.
bool exportPersonsDbf(Database& db, const Workplace& w, Operator& op, int monthKey, QString file);

}  // namespace focuvia::lists
