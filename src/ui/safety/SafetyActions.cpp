// The operations of this subsystem's windows, registered by name for the other windows.
#include "ui/Actions.h"

#include "safety/backup/Backup.h"
#include "ui/periods/ImportActions.h"
#include "ui/safety/BackupWindow.h"

namespace focuvia::actions {

void registerSafetyActions() {
    // "Salvare / Incarcare baza de date": true when data were restored.
    registerAction(kBackupWindow, [](AppContext& ctx, const QVariantMap&) -> QVariant {
        ui::BackupWindow window(ctx, ctx.mainWindow);
        window.exec();
        return window.restored();
    });
    // The save at closing; args "intoArchive" (bool): back into the opened archive after a
    // Da to "Salvare modificari", else a new dated copy in the automatic-save folder.
    registerAction(kSaveAtClosing, [](AppContext& ctx, const QVariantMap& args) -> QVariant {
        const backup::ClosingSave target = args.value("intoArchive").toBool() ? backup::ClosingSave::IntoOpenedArchive
                                                                               : backup::ClosingSave::AutomaticFolder;
        return backup::SaveAtClosing(ctx.workplace, ctx.op, target, backup::AutomaticSaveFolder(ctx.settings),
                                     [&ctx](const QString& archive) {
                                         runAction(kRemoteBackup, ctx, {{"archive", archive}});
                                     });
    });
    // The import menu of the working-month window lives with the imports.
    registerImportActions();
}

}  // namespace focuvia::actions
