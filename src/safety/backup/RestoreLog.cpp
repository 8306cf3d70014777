// The change-log entries of a restore.
#include "safety/backup/RestoreLog.h"

#include "storage/ChangeLog.h"
#include "storage/sql/Database.h"

#include <exception>

namespace focuvia::backup {

QString RestoreLogText(const QString& origin) { return QStringLiteral("Restaurare date din salvarea ") + origin; }

QString RecordRestore(const Workplace& w, const QString& replacedFolder, const QString& origin) {
    if (!HasChangeLog(w)) return {};
    try {
        Database db;
        CarryReplacedLog(db, w, replacedFolder);
        AddLog(db, w, RestoreLogText(origin));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

}  // namespace focuvia::backup
