// The remote backup window, registered by name: args "archive" (the backup just written,
// or empty). Returns true when the data folder was restored (the program must end).
#include "ui/Actions.h"
#include "ui/safety/RemoteActions.h"
#include "ui/safety/RemoteWindow.h"

namespace focuvia::actions {

void registerRemoteActions() {
    registerAction(kRemoteBackup, [](AppContext& ctx, const QVariantMap& args) -> QVariant {
        return ui::openRemoteBackup(ctx, args.value(QStringLiteral("archive")).toString());
    });
}

}  // namespace focuvia::actions
