// The operations of this subsystem's windows, registered by name for the other windows.
#include "ui/Actions.h"

#include "applications/aid/Aid.h"
#include "periods/months/Months.h"
#include "ui/periods/MonthWindow.h"

namespace focuvia::actions {

void registerPeriodActions() {
    // "Perioada" on the main window.
    registerAction(kPeriodsWindow, [](AppContext& ctx, const QVariantMap&) -> QVariant {
        showMonthWindow(ctx);
        return true;
    });
    // "&Recalculeaza cererile": the administration window has stored its values first, so
    // the table is taken again from the settings and what was on screen is what is used.
    // Args: "month" (optional, the working month text; else the stored one). Result: the
    // number of rows recomputed, -1 when it did not run to its end.
    registerAction(kRecalculate, [](AppContext& ctx, const QVariantMap& args) -> QVariant {
        aid::reloadBrackets(ctx.settings);
        const QString month =
            args.contains("month") ? args.value("month").toString() : months::workingMonth(ctx.settings);
        return aid::recalculateMonth(ctx.db, ctx.workplace, ctx.op, aid::loadedBrackets(), month);
    });
}

}  // namespace focuvia::actions
