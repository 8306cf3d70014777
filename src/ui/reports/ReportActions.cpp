// The operations of this subsystem's windows, registered by name for the other windows.
// Each registration only names the operation; the runs live beside the dialogs they use.
#include "ui/Actions.h"

#include "ui/reports/AgencyRuns.h"
#include "ui/reports/ListsRuns.h"
#include "ui/reports/SupplierDialogs.h"
#include "ui/reports/TreasuryDialog.h"
#include "ui/reports/VerifyDialog.h"

namespace focuvia::actions {

namespace {
Handler run(void (*fn)(AppContext&)) {
    return [fn](AppContext& ctx, const QVariantMap&) -> QVariant {
        fn(ctx);
        return true;
    };
}
}  // namespace

void registerReportActions() {
    // Payment statement (register "Situatie Plati").
    registerAction(kPaymentStatement, run(runPaymentStatement));
    // Agency reports and exports (lists menu).
    registerAction(kReportAjpis, run(runAjpisReport));
    registerAction(kReportAjpisBacau, run(runAjpisBacauReport));
    registerAction(kExportAnpisXml, run(runAnpisExport));
    registerAction(kF2201, run(runF2201Export));
    // Supplier, treasury and other lists.
    registerAction(kSuppliersAjpis, run(runSuppliersAjpis));
    registerAction(kSuppliersEon, run(runSuppliersEon));
    registerAction(kTreasury, run(runTreasury));
    registerAction(kPersonsAges, run(runPersonsAges));
    registerAction(kMembersSituation, run(runMembersSituation));
    registerAction(kRiskControl, run(runRiskControl));
    registerAction(kPersonsDbf, run(runPersonsDbf));
    registerAction(kVerifyMonth, run(runVerifyMonth));
}

}  // namespace focuvia::actions
