// The report operations started from the menus and the register: each collects the
// operator's choices (dialogs, folder), runs the report's logic and shows its errors.
#pragma once

#include "ui/AppContext.h"

namespace focuvia {

// The check every report runs first; a failure's message carries the report's title.
bool reportPreconditions(AppContext& ctx, const QString& title);
// The check of the working month's data before a report leaves the office
// (verify::confirmBeforeReport); false when the operator stops or the check fails.
bool verifiedBeforeReport(AppContext& ctx, const QString& title);
// Runs a report body; an error of the data layer or of a workbook ends it: the progress
// window is hidden and the error shown under title.
void runGuarded(AppContext& ctx, const QString& title, const std::function<void()>& body);

void runAjpisReport(AppContext& ctx);       // "Raport AJPIS"
void runAjpisBacauReport(AppContext& ctx);  // "Raport AJPIS - BACAU"
void runAnpisExport(AppContext& ctx);       // "Export Date ANPIS - XML"
void runF2201Export(AppContext& ctx);       // "Formularul F 2201 ANAF - XML"
void runPaymentStatement(AppContext& ctx);  // register "Situatie Plati"

}  // namespace focuvia
