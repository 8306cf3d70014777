// Backups of the data folder, the restore and backup mode.
#include "safety/backup/Backup.h"

#include <cstdio>

#include "core/Helpers.h"
#include "periods/import/Vx3Archive.h"
#include "safety/backup/Restore.h"
#include "safety/backup/Retention.h"
#include "core/Platform.h"
#include "storage/ChangeLog.h"
#include "safety/backup/RestoreLog.h"
#include "storage/dbf/DbfFile.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QSet>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <map>
#include <memory>
#include <system_error>

namespace focuvia::backup {

namespace {

const char* kIncompleteMark = "Salvare.incompleta";

QString cleanFolder(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool sameFolder(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() && cleanFolder(a).compare(cleanFolder(b), Qt::CaseInsensitive) == 0;
}

// Every file of a folder, empty ones too (what a restore moves away).
QStringList allFiles(const QString& folder) {
    QStringList out;
    const QDir dir(folder);
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        out << fi.absoluteFilePath();
    return out;
}

// A copy whose every write is checked; the destination is replaced.
bool copyChecked(const QString& from, const QString& to, QString* error) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Nu pot citi %1: %2").arg(from, in.errorString());
        return false;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = QStringLiteral("Nu pot crea %1: %2").arg(to, out.errorString());
        return false;
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), block.size());
        if (got < 0) {
            if (error) *error = QStringLiteral("Nu pot citi %1: %2").arg(from, in.errorString());
            return false;
        }
        if (got == 0) break;
        if (out.write(block.constData(), got) != got) {
            if (error) *error = QStringLiteral("Nu pot scrie %1: %2").arg(to, out.errorString());
            out.close();
            QFile::remove(to);
            return false;
        }
    }
    if (!out.flush()) {
        if (error) *error = QStringLiteral("Nu pot scrie %1: %2").arg(to, out.errorString());
        out.close();
        QFile::remove(to);
        return false;
    }
    out.close();
    return true;
}

bool isTable(const QString& path) {
    return QFileInfo(path).suffix().compare(QStringLiteral("dbf"), Qt::CaseInsensitive) == 0;
}

QString withDefaultSuffix(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + QStringLiteral(".VX3");
}

// The change-log entry of a backup written to path: it holds the whole register, so the
// entry counts every application of the data folder. A change log that cannot be written
// does not undo a backup already in place.
void logBackup(const Workplace& w, const QString& what, const QString& path) {
    if (!HasChangeLog(w)) return;
    try {
        Database db;
        const qint64 n = db.scalar("SELECT COUNT(*) FROM " + Database::table(w.table("Cereri"))).toLongLong();
        AddExportLog(db, w, what, {}, n, "cereri", path);
    } catch (const StorageError&) {
    }
}

}  // namespace

QStringList ListDataFiles(const QString& folder) {
    QStringList out;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return out;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase))
        if (fi.isFile() && fi.size() > 0) out << fi.absoluteFilePath();
    return out;
}

namespace {

// Files that belong to a moment, not to the data: the journal of a change in progress,
// the lock files of the settings and of an office program holding a document.
bool archivable(const QString& name) {
    return !name.endsWith(QStringLiteral(".jnl"), Qt::CaseInsensitive) &&
           !name.endsWith(QStringLiteral(".lock"), Qt::CaseInsensitive) && !name.startsWith(QStringLiteral(".~lock."));
}

// The names the program opens under their own spelling; of two files that differ only in
// case, it uses the one spelled so (else the one a lookup without case finds first).
const QStringList& programNames() {
    static const QStringList names{"Cereri.dbf", "Oameni.dbf", "LOG.DBF", "Focuvia.set", "Luni.lst"};
    return names;
}

// The files a backup takes: one of every group of names equal without case, the others
// named in warnings.
QStringList chosenFiles(const QString& folder, QStringList* warnings) {
    QMap<QString, QStringList> groups;  // lower-case name -> paths, in listing order
    QStringList order;
    const QDir dir(folder);
    for (const QString& path : ListDataFiles(folder)) {
        const QString name = QFileInfo(path).fileName();
        if (!archivable(name)) continue;
        const QString key = name.toLower();
        if (!groups.contains(key)) order << key;
        groups[key] << path;
    }
    QStringList out;
    for (const QString& key : order) {
        QStringList group = groups.value(key);
        if (group.size() > 1) {
            std::sort(group.begin(), group.end());  // the order a lookup without case meets them
            QString used = group.first();
            for (const QString& known : programNames())
                for (const QString& p : group)
                    if (QFileInfo(p).fileName() == known) used = p;
            for (const QString& p : group)
                if (p != used && warnings)
                    *warnings << QStringLiteral("Fisierul %1 nu a fost salvat: numele lui difera doar prin litere mari "
                                                "si mici de %2, pe care il foloseste programul.")
                                     .arg(QFileInfo(p).fileName(), QFileInfo(used).fileName());
            group = {used};
        }
        out << group.first();
    }
    return out;
}

// Shared locks on every table of a backup, held together while they are copied: no
// workstation writes a row meanwhile, and a journal left by a writer that died is undone
// first (by the engine) so that no half-made change is archived.
class SharedSnapshotLocks {
public:
    // false with error naming the table that could not be locked within the wait limit.
    bool take(const QStringList& tables, QString* error) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            files_.clear();
            for (const QString& t : tables)
                if (QFileInfo::exists(dbf::DbfFile::journalPath(t)) && !undoJournal(t, error)) return false;
            const int wait = dbf::DbfFile::lockWaitMs();
            for (const QString& t : tables) {
                auto f = std::make_unique<platform::File>();
                if (!f->open(t, platform::File::ReadOnly)) {
                    *error = QStringLiteral("Nu pot citi %1: %2").arg(t, f->errorText());
                    return false;
                }
                if (!f->lock(dbf::DbfFile::kOpenLockByte, 1, platform::File::Shared, wait) ||
                    !f->lock(dbf::DbfFile::kDataLockByte, 1, platform::File::Shared, wait)) {
                    files_.clear();
                    *error = QStringLiteral("Tabela %1 este blocata de alt utilizator; salvarea nu a fost facuta. "
                                            "Incercati din nou mai tarziu.")
                                 .arg(QDir::toNativeSeparators(t));
                    return false;
                }
                files_[t] = std::move(f);
            }
            bool journals = false;
            for (const QString& t : tables) journals = journals || QFileInfo::exists(dbf::DbfFile::journalPath(t));
            if (!journals) return true;
        }
        files_.clear();
        *error = QStringLiteral("Tabelele sunt modificate neincetat; salvarea nu a fost facuta.");
        return false;
    }
    // The copy of a locked table, read through the descriptor that holds its lock (closing
    // another one would give the locks up).
    bool copy(const QString& table, const QString& to, QString* error) {
        const auto it = files_.find(table);
        if (it == files_.end()) return copyChecked(table, to, error);
        QFile out(to);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = QStringLiteral("Nu pot crea %1: %2").arg(to, out.errorString());
            return false;
        }
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int64_t at = 0;;) {
            const int64_t got = it->second->readAt(at, block.data(), size_t(block.size()));
            if (got < 0 || (got > 0 && out.write(block.constData(), got) != got)) {
                *error = QStringLiteral("Nu pot copia %1 in %2.").arg(table, to);
                out.close();
                QFile::remove(to);
                return false;
            }
            if (got == 0) break;
            at += got;
        }
        if (!out.flush()) {
            *error = QStringLiteral("Nu pot scrie %1: %2").arg(to, out.errorString());
            return false;
        }
        return true;
    }

    // The descriptor that holds a table's locks (reads of the table go through it).
    platform::File* fileOf(const QString& table) {
        const auto it = files_.find(table);
        return it == files_.end() ? nullptr : it->second.get();
    }
    void release() { files_.clear(); }

private:
    static bool undoJournal(const QString& table, QString* error) {
        try {
            dbf::DbfFile::open(table);
            return true;
        } catch (const StorageError& e) {
            *error = e.message();
            return false;
        }
    }
    std::map<QString, std::unique_ptr<platform::File>> files_;
};

// The message of a snapshot that could not be made: the old text for a folder with
// nothing to save, else what stopped it (a table locked elsewhere names itself).
QString snapshotFailure(const Workplace& w, const QString& error) {
    if (ListDataFiles(w.dataFolder).isEmpty()) return QStringLiteral("Nu pot scrie pe harddisk!!");
    return error.isEmpty() ? QStringLiteral("Nu pot scrie pe harddisk!!") : error;
}

// The copy of the tables being made while the archive is written from it: the copying
// thread fills the snapshot file by file and says how far each copy has come; the writer
// reads a block of the snapshot once its copy has passed it. The locks go as soon as the
// last table is copied, as they did when the copy came first and the archive after it.
class TableCopier {
public:
    struct Item {
        QString from, to;
        qint64 size = 0;
        platform::File* locked = nullptr;
    };
    explicit TableCopier(SharedSnapshotLocks& locks) : locks_(locks) {}
    ~TableCopier() { stop(); }

    int add(const Item& item) {
        items_.push_back(item);
        copied_.push_back(0);
        return int(items_.size()) - 1;
    }
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    // Waits until the copy of item k holds its first `end` bytes; false when the copy failed.
    bool waitFor(int k, qint64 end) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return copied_[size_t(k)] >= end || failed_; });
        return !failed_ || copied_[size_t(k)] >= end;
    }
    // Ends the copy (at once when it is no longer wanted) and gives the locks up; the
    // copy's error, empty when it went through.
    QString stop(bool cancel = true) {
        if (thread_.joinable()) {
            if (cancel) cancelled_ = true;
            thread_.join();
        }
        locks_.release();
        return error_;
    }
    QString error() {
        std::lock_guard<std::mutex> lock(m_);
        return error_;
    }

private:
    void run() {
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (size_t k = 0; k < items_.size() && !cancelled_; ++k) {
            const Item& item = items_[k];
            QFile out(item.to);
            bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
            QString why = ok ? QString() : QStringLiteral("Nu pot crea %1: %2").arg(item.to, out.errorString());
            for (qint64 at = 0; ok && at < item.size && !cancelled_;) {
                const qint64 want = std::min<qint64>(block.size(), item.size - at);
                const int64_t got = item.locked->readAt(at, block.data(), size_t(want));
                if (got != want) {
                    ok = false;
                    why = QStringLiteral("Nu pot copia %1.").arg(item.from);
                    break;
                }
                // The archive holds no index: the table's production-index flag is cleared.
                if (at == 0 && item.size >= 32) block[28] = 0;
                if (out.write(block.constData(), got) != got) {
                    ok = false;
                    why = QStringLiteral("Nu pot scrie %1: %2").arg(item.to, out.errorString());
                    break;
                }
                at += got;
                {
                    std::lock_guard<std::mutex> lock(m_);
                    copied_[k] = at;
                }
                cv_.notify_all();
            }
            out.close();
            if (!ok) {
                std::lock_guard<std::mutex> lock(m_);
                failed_ = true;
                error_ = why;
                break;
            }
        }
        // No writer is let in before the last table is whole in the snapshot.
        locks_.release();
        {
            std::lock_guard<std::mutex> lock(m_);
            if (cancelled_ && !failed_) {
                failed_ = true;
                error_ = QStringLiteral("Salvarea a fost oprita.");
            }
        }
        cv_.notify_all();
    }

    SharedSnapshotLocks& locks_;
    std::vector<Item> items_;
    std::vector<qint64> copied_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::atomic<bool> cancelled_{false};
    bool failed_ = false;
    QString error_;
};

// How a save went: the snapshot could not be taken, or the archive could not be written.
struct SaveOutcome {
    bool ok = false;
    bool snapshotFailed = false;
    QString error;
};

// The save of the data folder into archivePath (a scratch file of the caller): the files
// of a snapshot taken under shared locks of every table, without index files and with the
// tables' index flag cleared, written as the snapshot is copied and read back from the
// archive file while it is written; at the end the archive holds exactly the snapshot's
// files. The warnings about names equal without case are shown before the locks are taken.
SaveOutcome saveSnapshotTo(const Workplace& w, Operator& op, const QString& archivePath) {
    SaveOutcome res;
    QStringList warnings;
    const QStringList chosen = chosenFiles(w.dataFolder, &warnings);
    if (chosen.isEmpty()) {
        res.snapshotFailed = true;
        res.error = QStringLiteral("Folderul de date nu are fisiere.");
        return res;
    }
    for (const QString& warning : warnings) op.message(QStringLiteral("Salvare"), "\r" + warning, BtnOK, KindWarning);
    QStringList tables;
    QSet<QString> tableBases;
    for (const QString& f : chosen)
        if (isTable(f)) {
            tables << f;
            tableBases.insert(QFileInfo(f).completeBaseName().toLower());
        }
    // The index files of the tables are not archived.
    QStringList files;
    for (const QString& f : chosen) {
        const QFileInfo fi(f);
        if (fi.suffix().compare(QStringLiteral("mdx"), Qt::CaseInsensitive) == 0 &&
            tableBases.contains(fi.completeBaseName().toLower()))
            continue;
        files << f;
    }
    op.setProgressText(QStringLiteral("Pregatesc datele..."));
    op.progressShow();
    SharedSnapshotLocks locks;
    QString why;
    if (!locks.take(tables, &why)) {
        op.progressHide();
        res.snapshotFailed = true;
        res.error = why;
        return res;
    }
    const QString folder = TempFolder(w, QStringLiteral("SaveRA"));
    if (folder.isEmpty()) {
        op.progressHide();
        res.snapshotFailed = true;
        res.error = QStringLiteral("Nu pot crea folderul de lucru.");
        return res;
    }
    TableCopier copier(locks);
    QList<vx3::EntrySource> entries;
    try {
        // The other files are small and not locked: copied first, whole.
        for (const QString& f : files) {
            const QString to = folder + "/" + QFileInfo(f).fileName();
            platform::File* locked = locks.fileOf(f);
            qint64 size = 0;
            int item = -1;
            if (locked) {
                size = locked->size();
                if (size < 0) throw vx3::ArchiveError(QStringLiteral("Nu pot citi %1: %2").arg(f, locked->errorText()));
                item = copier.add({f, to, size, locked});
            } else {
                if (!locks.copy(f, to, &why)) {
                    res.snapshotFailed = true;
                    throw vx3::ArchiveError(why);
                }
                size = QFileInfo(to).size();
            }
            if (size == 0) continue;  // as an empty file is never archived
            auto in = std::make_shared<platform::File>();
            vx3::EntrySource e;
            e.name = QFileInfo(f).fileName();
            e.size = size;
            e.read = [in, to, item, &copier](qint64 offset, unsigned char* buf, qint64 n) {
                if (item >= 0 && !copier.waitFor(item, offset + n)) throw vx3::ArchiveError(copier.error());
                if (!in->isOpen() && !in->open(to, platform::File::ReadOnly))
                    throw vx3::ArchiveError(QStringLiteral("Nu pot citi %1: %2").arg(to, in->errorText()));
                if (in->readAt(offset, buf, size_t(n)) != n)
                    throw vx3::ArchiveError(QStringLiteral("Fisierul %1 s-a schimbat in timpul salvarii.").arg(to));
            };
            e.finished = [in] { in->close(); };
            entries << e;
        }
        copier.start();
        op.setProgressText(QStringLiteral("Salvez datele..."));
        op.setProgressMaximum(int(entries.size()) - 1);
        op.setProgressPosition(0);
        const vx3::ReadResult r =
            vx3::writeArchiveVerified(entries, archivePath, {}, [&op](int i, int) { op.setProgressPosition(i); });
        const QString copyError = copier.stop(false);
        if (!copyError.isEmpty()) throw vx3::ArchiveError(copyError);
        if (!r.ok) throw vx3::ArchiveError(QStringLiteral("Arhiva scrisa nu poate fi citita inapoi: %1").arg(r.error));
        bool same = r.entries.size() == entries.size();
        for (int i = 0; same && i < entries.size(); ++i)
            same = r.entries[i].size == entries[i].size &&
                   r.entries[i].name == vx3::decodeName(vx3::encodeName(entries[i].name));
        if (!same) throw vx3::ArchiveError(QStringLiteral("Arhiva scrisa nu cuprinde toate fisierele."));
        res.ok = true;
    } catch (const std::exception& e) {
        copier.stop();
        const vx3::ArchiveError* ae = dynamic_cast<const vx3::ArchiveError*>(&e);
        res.error = ae ? ae->message() : QString::fromUtf8(e.what());
    }
    entries.clear();
    DeleteFolder(folder);
    op.progressHide();
    return res;
}

}  // namespace

QString SnapshotDataFolder(const Workplace& w, const QString& dataFolder, QString* error, QStringList* warnings) {
    const QStringList files = chosenFiles(dataFolder, warnings);
    if (files.isEmpty()) {
        if (error) *error = QStringLiteral("Folderul de date nu are fisiere.");
        return {};
    }
    QString why;
    QStringList tables;
    for (const QString& f : files)
        if (isTable(f)) tables << f;
    SharedSnapshotLocks locks;
    if (!locks.take(tables, &why)) {
        if (error) *error = why;
        return {};
    }
    const QString folder = TempFolder(w, QStringLiteral("SaveRA"));
    if (folder.isEmpty()) {
        if (error) *error = QStringLiteral("Nu pot crea folderul de lucru.");
        return {};
    }
    for (const QString& f : files) {
        if (!locks.copy(f, folder + "/" + QFileInfo(f).fileName(), &why)) {
            if (error) *error = why;
            DeleteFolder(folder);
            return {};
        }
    }
    return folder;
}

void DropIndexes(const QString& snapshotFolder) {
    for (const QString& f : allFiles(snapshotFolder))
        if (isTable(f) && QFileInfo::exists(f)) Database::dropProductionIndex(f);
}

void WriteArchive(const QString& sourceFolder, const QString& archivePath, Operator* op) {
    const QStringList files = ListDataFiles(sourceFolder);
    if (files.isEmpty()) return;
    if (op) {
        op->setProgressMaximum(int(files.size()) - 1);
        op->setProgressPosition(0);
    }
    vx3::writeArchive(files, archivePath, {}, [op](int i, int) {
        if (op) op->setProgressPosition(i);
    });
}

bool UnpackArchive(const QString& archivePath, const QString& targetFolder, Operator* op, QString* error) {
    bool maxSet = false;
    const vx3::ReadResult r = vx3::unpack(archivePath, targetFolder, {}, [&](int k, int n) {
        if (!op) return;
        if (!maxSet) {
            op->setProgressMaximum(n);
            maxSet = true;
        }
        op->setProgressPosition(k + 1);
    });
    if (!r.ok && error) *error = r.error;
    return r.ok;
}

bool SaveDataTo(const Workplace& w, Operator& op, const QString& archivePath) {
    // The archive is written beside its place and put there once checked: a save that
    // fails (a full disk) leaves the earlier archive of that name as it was.
    const QString partial = archivePath + ".partial";
    QFile::remove(partial);
    SaveOutcome saved = saveSnapshotTo(w, op, partial);
    // Through the platform layer: wide names (a folder "Asistență socială") and, on Windows,
    // a replace of an earlier archive of that name.
    if (saved.ok && !platform::replaceFile(partial, archivePath)) {
        saved.ok = false;
        saved.error = QStringLiteral("Arhiva \"%1\" nu poate fi inlocuita.").arg(archivePath);
    }
    if (!saved.ok) {
        QFile::remove(partial);
        op.message(QStringLiteral("Salvare"), saved.snapshotFailed ? snapshotFailure(w, saved.error) : "\r" + saved.error,
                   BtnOK, KindError);
    }
    return saved.ok;
}

bool RestoreFromArchive(const Workplace& w, Operator& op, const QString& archivePath, const QString& origin) {
    // The working copy of backup mode is deleted at exit: a restore into it would be lost.
    if (w.mode() == Workplace::Mode::Backup) {
        op.message(QStringLiteral("Restaurare date"),
                   QStringLiteral("\rNu se poate restaura o salvare cat timp lucrati intr-o salvare!"), BtnOK,
                   KindError);
        return false;
    }
    op.setProgressText(QStringLiteral("Desfac baza de date..."));
    op.progressShow();
    const RestoreResult r = restoreTransaction(w.dataFolder, w.programFolder + "/DataBAK", archivePath, &op,
                                               origin.isEmpty() ? QFileInfo(archivePath).fileName() : origin,
                                               w.operatorText);
    op.progressHide();
    if (r.inUse) {
        op.message(QStringLiteral("Restaurare date"), r.error, BtnOK, KindError);
        return false;
    }
    if (!r.ok) {
        op.message(QStringLiteral("Restaurare date"), "Restaurare esuata!\r" + r.error, BtnOK, KindError);
        return false;
    }
    if (!r.warning.isEmpty()) op.message(QStringLiteral("Restaurare date"), "\r" + r.warning, BtnOK, KindWarning);
    // The restore wrote its own entry into the restored log, after the switch.
    const QString logError = r.logError;
    if (!logError.isEmpty())
        op.message(QStringLiteral("Restaurare date"),
                   "\rDatele au fost restaurate, dar restaurarea nu a putut fi trecuta in jurnal: " + logError, BtnOK,
                   KindWarning);
    op.message(QStringLiteral("Informatie"),
               QStringLiteral("Restaurare incheiata cu succes !\r\nVa rog sa porniti programul din nou !"), BtnOK,
               KindInfo);
    return true;
}

bool OpenArchiveAsData(Operator& op, const QString& archivePath, const QString& targetFolder) {
    op.setProgressText(QStringLiteral("Deschid baza de date..."));
    op.progressShow();
    QString error;
    bool maxSet = false;
    const vx3::ReadResult r = vx3::unpack(archivePath, targetFolder, {}, [&](int k, int n) {
        if (!maxSet) {
            op.setProgressMaximum(n);
            maxSet = true;
        }
        op.setProgressPosition(k + 1);
    });
    op.progressHide();
    const QString mark = QFileInfo(cleanFolder(targetFolder)).absolutePath() + "/" + kIncompleteMark;
    // The archive is named as the status bar names it in backup mode.
    const QString shown = QFileInfo(archivePath).fileName().toUpper();
    if (r.ok) {
        QFile::remove(mark);
        if (!r.warning.isEmpty())
            op.message(QStringLiteral("Deschidere salvare"), "\rSalvarea " + shown + ": " + r.warning, BtnOK,
                       KindWarning);
    } else {
        QFile f(mark);
        if (f.open(QIODevice::WriteOnly)) f.write(archivePath.toUtf8());
        op.message(QStringLiteral("Deschidere salvare"),
                   "\rSalvarea " + shown + " este defecta. Programul lucreaza cu datele obisnuite.\r(" + r.error +
                       ")",
                   BtnOK, KindError);
    }
    return r.ok;
}

bool unpackedCompletely(const QString& dataFolder) {
    return !QFileInfo::exists(QFileInfo(cleanFolder(dataFolder)).absolutePath() + "/" + kIncompleteMark);
}

bool StartBackupMode(Workplace& w, Operator& op) {
    const QString folder = TempFolder(w, QStringLiteral("SAV"));
    if (folder.isEmpty() || !QDir().mkpath(folder + "/Data")) return false;
    w.programFolder = folder;
    w.dataFolder = w.localDataFolder = folder + "/Data";
    OpenArchiveAsData(op, w.openedArchive, w.dataFolder);
    QDir::setCurrent(folder);
    return true;
}

bool SaveOnDemand(const Workplace& w, Operator& op, const SendRemote& sendRemote, bool* cancelled) {
    if (cancelled) *cancelled = false;
    const QString path = withDefaultSuffix(op.pickSaveFileWithoutOverwriteQuestion(
        QStringLiteral("Unde salvam datele ?"), QStringLiteral("Salvare Focuvia (*.VX3 *.vx3)"), {}));
    if (path.isEmpty()) {
        if (cancelled) *cancelled = true;
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (sameFolder(folder, w.dataFolder) || sameFolder(folder, w.localDataFolder)) {
        op.message(QStringLiteral("Salvare date"), QStringLiteral("\rNu puteti salva aici!"), BtnOK, KindError);
        return false;
    }
    if (QFileInfo::exists(path) &&
        op.message(QStringLiteral("Atentionare"), "\rVreti sa inlocuiti salvarea " + path + "?", BtnDa | BtnNu,
                   KindWarning) != ResultDa) {
        if (cancelled) *cancelled = true;
        return false;
    }

    const QString scratch = TempFileName(w, QStringLiteral("SaveTmp"), QStringLiteral(".tmp"));
    SaveOutcome saved;
    if (scratch.isEmpty()) saved.error = QStringLiteral("Nu pot crea fisierul de lucru.");
    else saved = saveSnapshotTo(w, op, scratch);
    if (saved.ok && !MoveFileByCopy(scratch, path)) {
        saved.ok = false;
        saved.error = "Nu pot scrie salvarea " + path + ".";
    }
    if (!scratch.isEmpty()) QFile::remove(scratch);
    if (!saved.ok) {
        if (saved.snapshotFailed) {
            const QString text = snapshotFailure(w, saved.error);
            op.message(QStringLiteral("Salvare"), text.startsWith('\r') ? text : "\r" + text, BtnOK, KindError);
        } else {
            op.message(QStringLiteral("Salvare"), "\r" + saved.error, BtnOK, KindError);
        }
        return false;
    }
    logBackup(w, QStringLiteral("salvare date"), path);
    op.message(QStringLiteral("Informatie"), QStringLiteral("\rSalvare incheiata cu succes !"), BtnOK, KindInfo);
    if (op.message(QStringLiteral("Copie la Distanta"), QStringLiteral("\rDoriti sa transmiteti salvarea si pe Server?"),
                   BtnDa | BtnNu, KindQuestion) == ResultDa &&
        sendRemote)
        sendRemote(path);
    return true;
}

bool RestoreOnDemand(const Workplace& w, Operator& op) {
    if (w.mode() == Workplace::Mode::Backup) return false;
    if (op.message(QStringLiteral("Incarcare date"),
                   QStringLiteral("Prin preluarea datelor dintr-o salvare anterioara,\rse sterg datele curente si sunt "
                                  "inlocuite cu cele din salvare!\rContinuam operatiunea?"),
                   BtnDa | BtnNu, KindWarning) != ResultDa)
        return false;
    const QString path = op.pickOpenFile(QStringLiteral("Indicati o salvare Focuvia"),
                                         QStringLiteral("Salvare Focuvia (*.VX3 *.vx3)"), {});
    if (path.isEmpty()) return false;
    return RestoreFromArchive(w, op, withDefaultSuffix(path));
}

QString AutomaticSaveFolder(const Settings& s) {
    const QString v = s.readLocal(QStringLiteral("CALESALVARI")).trimmed();
    return v.isEmpty() ? QStringLiteral("-") : v;
}

QString LatestAutomaticBackup(const QString& folder) {
    if (folder.isEmpty() || folder == QStringLiteral("-")) return {};
    static const QRegularExpression re(QStringLiteral("^(\\d{8})_(\\d+)\\.vx3$"), QRegularExpression::CaseInsensitiveOption);
    QString best;
    QDate bestDay;
    qint64 bestN = -1;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = re.match(name);
        if (!m.hasMatch()) continue;
        const QDate day = QDate::fromString(m.captured(1), QStringLiteral("ddMMyyyy"));
        const qint64 n = m.captured(2).toLongLong();
        if (!day.isValid()) continue;
        if (best.isEmpty() || day > bestDay || (day == bestDay && n > bestN)) {
            best = QDir(folder).filePath(name);
            bestDay = day;
            bestN = n;
        }
    }
    return best;
}

QString ClosingArchiveName(const QString& folder, const QDate& day) {
    const QString base = folder + "/" + day.toString(QStringLiteral("ddMMyyyy"));
    for (int n = 0;; ++n) {
        const QString candidate = base + "_" + QString::number(n) + ".VX3";
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

bool SaveAtClosing(const Workplace& w, Operator& op, ClosingSave target, const QString& automaticFolder,
                   const SendRemote& sendRemote, const QDate& today) {
    if (target == ClosingSave::None) return false;
    QString path;
    if (target == ClosingSave::IntoOpenedArchive) {
        if (w.mode() == Workplace::Mode::Backup && unpackedCompletely(w.dataFolder)) path = w.openedArchive;
    } else if (!automaticFolder.isEmpty() && automaticFolder != QStringLiteral("-") && QDir().mkpath(automaticFolder)) {
        path = ClosingArchiveName(automaticFolder, today);
    }
    bool ok = !path.isEmpty();
    if (ok) {
        const QString scratch = TempFileName(w, QStringLiteral("TmpSv"), QStringLiteral(".sav"));
        ok = !scratch.isEmpty() && SaveDataTo(w, op, scratch) && MoveFileByCopy(scratch, path);
        if (!scratch.isEmpty()) QFile::remove(scratch);
    }
    if (!ok) {
        op.message(QStringLiteral("Salvare automata"), QStringLiteral("\rEroare la salvare!"), BtnOK, KindError);
        return false;
    }
    logBackup(w, target == ClosingSave::AutomaticFolder ? QStringLiteral("salvare automata")
                                                        : QStringLiteral("salvare in arhiva deschisa"),
              path);
    if (target == ClosingSave::AutomaticFolder) {
        // Only after a good new backup do the old automatic ones go, as the office's rule says.
        noteAutomaticArchive(automaticFolder, path);
        const QStringList deleted = applyRetention(automaticFolder, readRetention(Settings(w)), today);
        if (!deleted.isEmpty()) {
            try {
                Database db;
                for (const QString& name : deleted) AddLog(db, w, "Stergere salvare automata veche: " + name);
            } catch (const StorageError&) {
            }
        }
    }
    if (op.message(QStringLiteral("Copie la Distanta"), QStringLiteral("\rDoriti sa transmiteti salvarea si pe Server?"),
                   BtnDa | BtnNu, KindQuestion) == ResultDa &&
        sendRemote)
        sendRemote(path);
    return true;
}

}  // namespace focuvia::backup
