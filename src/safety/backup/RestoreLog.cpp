// The change-log entries of a restore.
#include "safety/backup/RestoreLog.h"

#include "core/Platform.h"
#include "core/Settings.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace focuvia::backup {

namespace {

// The IDLOG kept in idFile, 0 when there is none (or it cannot be read).
qint64 keptId(const QString& idFile) {
    // Text that is not a whole number above 0, an empty file included, gives 0, which
    // RecordRestore takes to mean that no number has been kept yet.
    QFile f(idFile);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const qint64 id = QString::fromLatin1(f.readAll()).trimmed().toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

// The number is written and synced under a .tmp name before it is renamed into place, so a run
// that dies midway leaves no half-written idFile. Syncing the folder then puts the rename itself
// on disk.
bool keepId(const QString& idFile, qint64 id) {
    const QString tmp = idFile + ".tmp";
    const QByteArray bytes = QByteArray::number(id) + "\n";
    platform::File f;
    if (!f.open(tmp, platform::File::CreateOrTruncate) || !f.writeAt(0, bytes.constData(), size_t(bytes.size())) ||
        !f.sync())
        return false;
    f.close();
    if (!platform::replaceFile(tmp, idFile)) return false;
    platform::syncFolder(QFileInfo(idFile).absolutePath());
    return true;
}

}  // namespace

QString RestoreLogText(const QString& origin) { return QStringLiteral("Restaurare date din salvarea ") + origin; }

QString RecordRestore(const Workplace& w, const QString& replacedFolder, const QString& origin, const QString& idFile,
                      const std::function<void()>& afterIdKept) {
    if (!HasChangeLog(w)) return {};
    try {
        Database db;
        qint64 id = idFile.isEmpty() ? 0 : keptId(idFile);
        if (id > 0) {
            // A run before this one took the number: the entry is there already, or the
            // run stopped before adding it.
            if (db.scalar("SELECT COUNT(*) FROM " + Database::table(w.table("Log")) + " WHERE IDLOG=?", {id})
                    .toLongLong() > 0)
                return {};
        } else {
            // Carrying comes before the number is taken: a run that finds a number in idFile skips
            // it, while one that follows a death before that point does it again.
            if (!replacedFolder.isEmpty()) CarryReplacedLog(db, w, replacedFolder);
            if (idFile.isEmpty()) {
                AddLog(db, w, RestoreLogText(origin));
                return {};
            }
            id = TakeCounter(Settings(w), QStringLiteral("IDLOG"));
            // The number must be on disk before the entry is added. If a run dies in between, the
            // next one finds, say, 512 in idFile, sees no such IDLOG in the log and adds the entry
            // under 512.
            if (!keepId(idFile, id)) throw StorageError("Nu pot scrie " + idFile + ".");
            if (afterIdKept) afterIdKept();
        }
        AddLogWithId(db, w, id, RestoreLogText(origin));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

}  // namespace focuvia::backup
