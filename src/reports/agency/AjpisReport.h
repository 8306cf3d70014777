// The AJPIS annex package of a reporting period and the working month, in one run, into
// the report folder: Anexa3_21, Anexa22, Anexa14..17 (office models), Anexa23_* and
// Anexa24_* per energy type, Anexa25_<supplier> per supplier.
#pragma once

#include "reports/agency/AgencyCommon.h"

#include <QStringList>

namespace focuvia::agency {

struct AjpisInput {
    int monthKey = 0;          // working month
    QString monthText;         // "11.2023"
    Period period;             // reporting period
    QString reportFolder;      // prepared, existing
    aid::BracketTable brackets;
    TemplateSource templates;
};

struct AjpisResult {
    QStringList files;          // written, in order
    QStringList missingModels;  // Anexa14.xlsx .. Anexa17.xlsx not in the data folder
};

// The energy types of Anexa 23 and 24, in their order.
struct EnergyType {
    const char* field;   // SUMAL ..
    const char* text;    // "[TIPS]"
    const char* suffix;  // file suffix
};
const std::array<EnergyType, 4>& energyTypes();

// The rows the package reads, in its order: those of the period with a heating aid
// (Anexa 3, 21 and 22) and those of the working month (Anexa 14 to 17 and 25; each annex
// takes the rows whose amount is above 0). Other checks that must agree with the package
// read them here.
ResultSet ajpisPeriodRows(Database& db, const Workplace& w, int fromKey, int toKey);
ResultSet ajpisMonthRows(Database& db, const Workplace& w, int monthKey);

// The county question: for county BACAU the general report asks whether to go on
// (the Bacau report is the county's own). true: go on.
bool confirmCountyForAjpis(const Settings& settings, Operator& op);

// Steps 5 to 12 of the run (the preconditions, county question, period and folder are
// the caller's). Progress and the missing-model warnings go through op. Errors of the
// data layer or of a workbook throw; files already copied stay.
AjpisResult buildAjpisPackage(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                              const AjpisInput& in);

}  // namespace focuvia::agency
