// The imports from the VMG and ASF backups, started from the working-month window.
#include "ui/periods/ImportActions.h"

#include "periods/import/Import.h"
#include "ui/Actions.h"

namespace focuvia::actions {

void registerImportActions() {
    registerAction(kImportMenu, [](AppContext& ctx, const QVariantMap& args) -> QVariant {
        const QString kind = args.value("kind").toString().toUpper();
        import::ImportResult r;
        if (kind == QLatin1String("VMG"))
            r = import::ImportVmg(ctx.workplace, ctx.db, ctx.op);
        else if (kind == QLatin1String("ASF"))
            r = import::ImportAsf(ctx.workplace, ctx.db, ctx.op);
        return r.ok;
    });
}

}  // namespace focuvia::actions
