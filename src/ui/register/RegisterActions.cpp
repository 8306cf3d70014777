// The operations of this subsystem's windows, registered by name for the other windows:
// the register window ("Cereri") and the copy of applications from another month.
#include "periods/copy/MonthCopy.h"
#include "ui/Actions.h"
#include "ui/periods/MonthPicker.h"
#include "ui/register/RegisterWindow.h"

namespace focuvia::actions {

void registerRegisterActions() {
    registerAction(kRegisterWindow, [](AppContext& ctx, const QVariantMap&) -> QVariant {
        regui::RegisterWindow window(ctx, ctx.mainWindow);
        window.exec();
        return true;
    });
    // The editor on one application of the working month, as "Modifica cerere" opens it;
    // false when the application is not in the month.
    registerAction(kEditApplication, [](AppContext& ctx, const QVariantMap& args) -> QVariant {
        regui::RegisterWindow window(ctx, ctx.mainWindow);
        const qint64 nrcrt = args.value("nrcrt").toLongLong();
        window.selectNrcrt(nrcrt);
        const int row = window.selectedRow();
        if (row < 0 || window.list().nrcrt(row) != nrcrt) return false;
        window.changeClicked();
        return true;
    });
    // "Adau&ga cereri din alta luna": the picker also offers the imported households.
    registerAction(kCopyMonth, [](AppContext& ctx, const QVariantMap&) -> QVariant {
        const std::optional<PickedMonth> m = pickMonth(ctx, copy::kCopyPickerCaption, true);
        if (!m) return false;
        reg::RegisterEnv env = regui::registerEnv(ctx);
        return copy::copyFromMonth(env, m->key, m->text).copied;
    });
}

}  // namespace focuvia::actions
