// Owner-only Temp files and the per-copy claim of a Temp folder.
#include "core/PrivateFiles.h"

#include "core/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace focuvia {

// Restricts files and folders to their owner and gives a running process a folder held by a lock.
// claim takes the lock before it makes the folder; removeLeftovers tries the same kind of lock to
// tell abandoned folders from used ones, and does nothing without a claim. release deletes the
// folder while the lock is still held. Symbolic links keep their permissions, since a change would
// reach the target.
void RestrictToOwner(const QString& path) {
#ifdef _WIN32
    (void)path;
#else
    const QFileInfo info(path);
    if (info.isSymLink()) return;
    if (info.isDir())
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ExeUser);
    else if (info.isFile())
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
#endif
}

bool MakePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    RestrictToOwner(path);
    return true;
}

namespace {

QString familyOf(const QString& name) {
    static const QRegularExpression numbered(QStringLiteral("^(.*)-\\d+$"));
    const auto m = numbered.match(name);
    return m.hasMatch() ? m.captured(1) : name;
}

bool inFamily(const QString& name, const QString& family) {
    if (name.compare(family, Qt::CaseInsensitive) == 0) return true;
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    // "Temp-4711" belongs to the family "Temp"; "Temp-old" and "Temp-" do not, so removeLeftovers
    // passes over them.
    return name.startsWith(family + "-", Qt::CaseInsensitive) && digits.match(name.mid(family.size() + 1)).hasMatch();
}

void emptyFolder(const QString& folder) {
    QDir d(folder);
    for (const QFileInfo& e : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A link to a folder is removed as a link; following it would delete files elsewhere.
        if (e.isDir() && !e.isSymLink()) QDir(e.absoluteFilePath()).removeRecursively();
        else QFile::remove(e.absoluteFilePath());
    }
}

}  // namespace

TempClaim::TempClaim() = default;
TempClaim::~TempClaim() { release(); }

QString TempClaim::claim(const QString& programFolder, const QString& name) {
    release();
    programFolder_ = QDir::cleanPath(programFolder);
    name_ = familyOf(name);
    QStringList candidates{name};
    const QString own = name_ + "-" + QString::number(platform::processId());
    if (candidates.first() != own) candidates << own;
    for (const QString& c : candidates) {
        const QString lockPath = programFolder_ + "/" + c + ".lock";
        auto f = std::make_unique<platform::File>();
        if (!f->open(lockPath, platform::File::ReadWrite) && !f->open(lockPath, platform::File::CreateOrTruncate))
            continue;
        if (!f->tryLock(0, 1, platform::File::Exclusive)) continue;
        // Set before the folder is made, so that release can undo a failed attempt. release keeps
        // programFolder_ and name_, which the next candidate still needs.
        lock_ = std::move(f);
        lockPath_ = lockPath;
        folder_ = programFolder_ + "/" + c;
        if (!MakePrivateFolder(folder_)) {
            release();
            continue;
        }
        return folder_;
    }
    return {};
}

QStringList TempClaim::removeLeftovers() const {
    QStringList removed;
    // Call this after claim and before the copy puts files into its folder: all it finds there
    // counts as leftover.
    if (folder_.isEmpty()) return removed;
    const QString ownName = QFileInfo(folder_).fileName();
    QSet<QString> names;
    for (const QFileInfo& e : QDir(programFolder_).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QString n = e.fileName();
        // "Temp-77.lock" and the folder "Temp-77" give one entry, so a lock file whose folder is
        // gone is found too.
        if (e.isFile() && n.endsWith(QStringLiteral(".lock"), Qt::CaseInsensitive)) n.chop(5);
        else if (!e.isDir() || e.isSymLink()) continue;
        if (inFamily(n, name_)) names.insert(n);
    }
    for (const QString& n : names) {
        if (n == ownName) continue;
        const QString lockPath = programFolder_ + "/" + n + ".lock";
        // Lives until the end of this round, so a lock taken below keeps a starting copy from
        // claiming the folder while it is deleted.
        platform::File f;
        if (QFileInfo::exists(lockPath)) {
            // A lock file this user may not open belongs to someone else's copy: left alone.
            if (!f.open(lockPath, platform::File::ReadWrite)) continue;
            if (!f.tryLock(0, 1, platform::File::Exclusive)) continue;  // that copy still runs
        }
        const QString folder = programFolder_ + "/" + n;
        if (QFileInfo(folder).isDir()) {
            QDir(folder).removeRecursively();
            removed << folder;
        }
        // The lock file of the plain name stays: a copy starting now may have it open.
        if (n.compare(name_, Qt::CaseInsensitive) != 0) QFile::remove(lockPath);
    }
    // What a copy that crashed left in the folder now claimed.
    if (!QDir(folder_).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Only the contents go, because the folder itself is the one claimed.
        emptyFolder(folder_);
        removed << folder_;
    }
    return removed;
}

void TempClaim::release() {
    // With the lock given back first, another copy could claim the folder and lose its new files
    // here.
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
    if (lock_) {
        // Reads folder_, which is why the paths are cleared last. A lock file with the plain
        // family name stays for later copies.
        if (QFileInfo(folder_).fileName().compare(name_, Qt::CaseInsensitive) != 0) QFile::remove(lockPath_);
        lock_->close();
        lock_.reset();
    }
    folder_.clear();
    lockPath_.clear();
}

}  // namespace focuvia
