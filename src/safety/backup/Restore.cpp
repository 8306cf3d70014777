// The restore as one switch, and the completion of a switch a crash interrupted.
#include "safety/backup/Restore.h"

#include "core/Platform.h"
#include "core/Workplace.h"
#include "periods/import/Vx3Archive.h"
#include "safety/backup/RestoreLog.h"
#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace focuvia::backup {

namespace {

const QString kLockName = QStringLiteral("lacat");
const QString kNewName = QStringLiteral("nou");
const QString kOldName = QStringLiteral("vechi");
const QString kRecordName = QStringLiteral("jurnal");
const QString kEntryName = QStringLiteral("intrare");
// The mark of a work folder whose restore has nothing left to do: it only waits to be removed.
const QString kDoneName = QStringLiteral("terminat");
const QByteArray kRecordMagic = "FOCUVIA-RESTAURARE 1";

// The exit of the crash tests: the process ends at once, as if killed.
void faultPoint(const char* step) {
    static const QByteArray wanted = qgetenv("FOCUVIA_RESTORE_FAULT");
    if (!wanted.isEmpty() && wanted == step) platform::killSelf();
}

QString clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Where work folders of a restore of dataFolder may stand, with the start of their names.
struct Place {
    QString folder;
    QString prefix;
};

Place besidePlace(const QString& data) {
    return {QFileInfo(data).absolutePath(), "." + QFileInfo(data).fileName() + ".restaurare"};
}
Place insidePlace(const QString& data) { return {data, QStringLiteral(".focuvia-restaurare")}; }

bool isTableName(const QString& name) { return QFileInfo(name).suffix().compare("dbf", Qt::CaseInsensitive) == 0; }

// The lock file of a settings file ("Focuvia.set.lock").
bool isLockFileName(const QString& name) { return name.endsWith(QStringLiteral(".lock"), Qt::CaseInsensitive); }

QStringList filesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Work folders of restores of this data folder (from any process).
QStringList workFolders(const QString& data) {
    QStringList out;
    for (const Place& p : {besidePlace(data), insidePlace(data)}) {
        for (const QString& d : QDir(p.folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            if (d.startsWith(p.prefix)) out << p.folder + "/" + d;
    }
    return out;
}

bool existsAnyCase(const QString& folder, const QString& name, const QStringList& alsoTaken = {}) {
    for (const QString& e : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (e.compare(name, Qt::CaseInsensitive) == 0) return true;
    for (const QString& e : alsoTaken)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString freeName(const Place& p, const QStringList& alsoTaken = {}) {
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? p.prefix : p.prefix + "-" + QString::number(n);
        if (!existsAnyCase(p.folder, name, alsoTaken)) return name;
    }
}

bool copyFileChecked(const QString& from, const QString& to, QString* error) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Nu pot citi %1: %2").arg(from, in.errorString());
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("Nu pot crea %1: %2").arg(to, out.errorString());
        return false;
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), block.size());
        if (got < 0 || (got > 0 && out.write(block.constData(), got) != got)) {
            *error = QStringLiteral("Nu pot copia %1 in %2.").arg(from, to);
            out.close();
            QFile::remove(to);
            return false;
        }
        if (got == 0) break;
    }
    if (!out.flush()) {
        *error = QStringLiteral("Nu pot scrie %1: %2").arg(to, out.errorString());
        out.close();
        QFile::remove(to);
        return false;
    }
    return true;
}

bool syncFile(const QString& path) {
    platform::File f;
    return f.open(path, platform::File::ReadOnly) && f.sync();
}

// The intent record.
struct Record {
    QString data;
    QString bak;
    QStringList oldNames;
    QStringList newNames;
    QString origin;        // the archive's name in the restore's log entry; none: no entry
    QString operatorText;  // who restored
};

QByteArray encodeRecord(const Record& r) {
    QByteArray out = kRecordMagic + "\n";
    out += "date " + r.data.toUtf8().toPercentEncoding() + "\n";
    out += "bak " + r.bak.toUtf8().toPercentEncoding() + "\n";
    for (const QString& n : r.oldNames) out += "vechi " + n.toUtf8().toPercentEncoding() + "\n";
    for (const QString& n : r.newNames) out += "nou " + n.toUtf8().toPercentEncoding() + "\n";
    if (!r.origin.isEmpty()) out += "origine " + r.origin.toUtf8().toPercentEncoding() + "\n";
    if (!r.operatorText.isEmpty()) out += "operator " + r.operatorText.toUtf8().toPercentEncoding() + "\n";
    out += "sfarsit\n";
    return out;
}

bool decodeRecord(const QByteArray& bytes, Record& r) {
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 4 || lines[0] != kRecordMagic) return false;
    bool ended = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line == "sfarsit") {
            ended = true;
            break;
        }
        const int space = line.indexOf(' ');
        if (space <= 0) return false;
        const QByteArray key = line.left(space);
        const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(space + 1)));
        if (key == "date") r.data = value;
        else if (key == "bak") r.bak = value;
        else if (key == "vechi") r.oldNames << value;
        else if (key == "nou") r.newNames << value;
        else if (key == "origine") r.origin = value;
        else if (key == "operator") r.operatorText = value;
        else return false;
    }
    return ended && !r.data.isEmpty();
}

const QString kEarlierBakName = QStringLiteral("databak-vechi");

// DataBAK emptied, then filled with copies of the old files.
bool copyIntoBackupFolder(const QString& oldFolder, const QStringList& names, const QString& bak, QString* error) {
    if (!QDir().mkpath(bak)) {
        *error = QStringLiteral("Nu pot crea folderul %1.").arg(bak);
        return false;
    }
    for (const QString& f : filesOf(bak))
        if (!QFile::remove(bak + "/" + f)) {
            *error = QStringLiteral("Nu pot goli folderul %1.").arg(bak);
            return false;
        }
    for (const QString& n : names)
        if (QFileInfo::exists(oldFolder + "/" + n) && !copyFileChecked(oldFolder + "/" + n, bak + "/" + n, error))
            return false;
    return true;
}

// DataBAK takes the old files. On the work folder's file system vechi/ itself becomes
// DataBAK by one rename, the earlier DataBAK first moved into the work folder (it goes
// with it); elsewhere (the data on a share, the program folder on the computer) the old
// files are copied into DataBAK emptied first and vechi/ goes with the work folder. Every
// state a crash leaves is taken up again: vechi/ gone means it is DataBAK already.
bool keepOldFiles(const QString& work, const Record& r, QString* error, bool faults) {
    const QString oldFolder = work + "/" + kOldName;
    if (!QFileInfo::exists(oldFolder)) return true;
    const QString bakParent = QFileInfo(r.bak).absolutePath();
    if (!QDir().mkpath(bakParent)) {
        *error = QStringLiteral("Nu pot crea folderul %1.").arg(bakParent);
        return false;
    }
    const bool bakThere = QFileInfo::exists(r.bak);
    const int64_t workDevice = platform::deviceOf(work);
    if (workDevice < 0 || platform::deviceOf(bakThere ? r.bak : bakParent) != workDevice ||
        (bakThere && !QFileInfo(r.bak).isDir()))
        return copyIntoBackupFolder(oldFolder, r.oldNames, r.bak, error);
    const QString earlier = work + "/" + kEarlierBakName;
    if (bakThere) {
        if (QFileInfo::exists(earlier) && !QDir(earlier).removeRecursively()) {
            *error = QStringLiteral("Nu pot goli folderul %1.").arg(earlier);
            return false;
        }
        if (!QDir().rename(r.bak, earlier)) return copyIntoBackupFolder(oldFolder, r.oldNames, r.bak, error);
        platform::syncFolder(work);
        platform::syncFolder(bakParent);
        if (faults) faultPoint("databak-1");
    }
    if (!QDir().rename(oldFolder, r.bak)) {
        // A folder that refuses the rename (a share's own rules) still takes the copies.
        return copyIntoBackupFolder(oldFolder, r.oldNames, r.bak, error);
    }
    platform::syncFolder(bakParent);
    platform::syncFolder(work);
    return true;
}

// The switch from the moment the intent record is on disk; every step can be run again.
// Some shares refuse to rename a file this process holds open (Samba, as Windows does):
// letGo(path) then gives up the descriptor and its locks and the rename is tried once
// more, the moment between the two kept as short as it can be.
using LetGo = std::function<bool(const QString& path)>;

bool renameHeld(const QString& from, const QString& to, const LetGo& letGo) {
    if (platform::replaceFile(from, to)) return true;
    return letGo && letGo(from) && platform::replaceFile(from, to);
}

bool switchForward(const QString& work, const Record& r, QString* error, bool faults, const LetGo& letGo = {}) {
    const QString oldFolder = work + "/" + kOldName;
    const QString newFolder = work + "/" + kNewName;
    // nou/ emptied means both loops below are done: the new files came in only once all
    // old ones were out, and vechi/ may since have become DataBAK.
    bool switched = true;
    for (const QString& n : r.newNames) switched = switched && !QFileInfo::exists(newFolder + "/" + n);
    if (!switched && !QDir().mkpath(oldFolder)) {
        *error = QStringLiteral("Nu pot crea folderul %1.").arg(oldFolder);
        return false;
    }
    // First every current file out (a name in vechi/ means that file was moved already:
    // the new ones only come in once all old ones are out).
    int moved = 0;
    for (const QString& n : switched ? QStringList() : r.oldNames) {
        const QString from = r.data + "/" + n;
        if (QFileInfo::exists(oldFolder + "/" + n) || !QFileInfo::exists(from)) continue;
        if (!renameHeld(from, oldFolder + "/" + n, letGo)) {
            *error = QStringLiteral("Nu pot muta %1 in %2.").arg(from, oldFolder);
            return false;
        }
        if (faults && ++moved == 1) faultPoint("vechi-1");
    }
    if (!switched) {
        platform::syncFolder(r.data);
        platform::syncFolder(oldFolder);
    }
    if (faults) faultPoint("vechi");
    moved = 0;
    for (const QString& n : switched ? QStringList() : r.newNames) {
        const QString from = newFolder + "/" + n;
        if (!QFileInfo::exists(from)) continue;
        if (!renameHeld(from, r.data + "/" + n, letGo)) {
            *error = QStringLiteral("Nu pot muta %1 in %2.").arg(from, r.data);
            return false;
        }
        if (faults && ++moved == 1) faultPoint("nou-1");
    }
    if (!switched) platform::syncFolder(r.data);
    if (faults) faultPoint("nou");
    if (!r.bak.isEmpty() && !keepOldFiles(work, r, error, faults)) {
        *error = QStringLiteral("Datele au fost restaurate, dar fisierele vechi nu au putut fi puse in %1 "
                                "(%2); ele au ramas in %3.")
                     .arg(r.bak, *error, oldFolder);
        return false;
    }
    if (faults) faultPoint("databak");
    return true;
}

// The restore's entry in the restored log, once (see RecordRestore): the replaced log is
// read from vechi/ while the old files are still there, else from DataBAK.
QString writeEntry(const QString& work, const Record& r, bool faults) {
    if (r.origin.isEmpty()) return {};
    Workplace w = workplaceForDataFolder(r.data);
    if (!r.operatorText.isEmpty()) w.operatorText = r.operatorText;
    const QString oldFolder = work + "/" + kOldName;
    const QString replaced = QFileInfo(oldFolder).isDir() ? oldFolder : r.bak;
    const QString error = RecordRestore(w, replaced, r.origin, work + "/" + kEntryName, [faults] {
        if (faults) faultPoint("intrare-1");
    });
    if (faults) faultPoint("intrare");
    return error;
}

// The work folder goes in an order that leaves it readable wherever the removal stops: its
// record becomes the mark "terminat" first (a folder half removed is then one of a restore
// that has nothing left to do), then everything else goes, the lock next to last and the
// mark last.
bool removeWork(const QString& work) {
    const QString record = work + "/" + kRecordName, done = work + "/" + kDoneName;
    if (!QFileInfo::exists(done)) {
        bool marked = QFileInfo::exists(record) ? platform::replaceFile(record, done) : false;
        if (!marked) {
            QFile mark(done);
            marked = mark.open(QIODevice::WriteOnly) && (mark.close(), true);
            QFile::remove(record);
        }
        platform::syncFolder(work);
    }
    bool ok = true;
    const auto entries =
        QDir(work).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        if (e.fileName() == kDoneName || e.fileName() == kLockName) continue;
        const bool gone = e.isDir() && !e.isSymLink() ? QDir(e.absoluteFilePath()).removeRecursively()
                                                      : QFile::remove(e.absoluteFilePath());
        ok = gone && ok;
    }
    for (const QString& last : {work + "/" + kLockName, done})
        if (QFileInfo::exists(last) && !QFile::remove(last)) ok = false;
    ok = QDir().rmdir(work) && ok;
    platform::syncFolder(QFileInfo(work).absolutePath());
    return ok;
}

// Locks that keep every other user away from a set of tables until they are dropped.
class ExclusiveUse {
public:
    // false (with the file's name in failed) when one cannot be had.
    // A file that cannot be opened for writing at all is no sign of use: unopenable says so.
    bool take(const QString& path, int waitMs, QString* failed, bool* unopenable = nullptr) {
        auto f = std::make_unique<platform::File>();
        if (!f->open(path, platform::File::ReadWrite)) {
            *failed = path + ": " + f->errorText();
            if (unopenable) *unopenable = true;
            return false;
        }
        if (!f->lock(dbf::DbfFile::kOpenLockByte, 1, platform::File::Exclusive, waitMs) ||
            !f->lock(dbf::DbfFile::kDataLockByte, 1, platform::File::Exclusive, waitMs)) {
            *failed = path;
            return false;
        }
        files_.push_back(std::move(f));
        return true;
    }
    void releaseAll() { files_.clear(); }
    // Closes the descriptor of path (its locks go with it); false when none was held.
    bool release(const QString& path) {
        for (auto& f : files_)
            if (f->isOpen() && f->path() == path) {
                f->close();
                return true;
            }
        return false;
    }

private:
    std::vector<std::unique_ptr<platform::File>> files_;
};

}  // namespace

QStringList restoreSteps() {
    return {"blocare", "lacat",    "despachetare", "verificare", "jurnal",  "vechi-1", "vechi",
            "nou-1",   "nou",      "databak-1",    "databak",    "intrare-1", "intrare", "curatare"};
}

RestoreResult restoreTransaction(const QString& dataFolderIn, const QString& bakFolder, const QString& archivePath,
                                 Operator* op, const QString& origin, const QString& operatorText) {
    RestoreResult res;
    const QString data = clean(dataFolderIn);
    // A switch that died half-way is finished first; one still running elsewhere refuses.
    const RecoveryResult before = recoverInterruptedRestore(data);
    if (before.state == RecoveryResult::State::Running || before.state == RecoveryResult::State::Failed) {
        res.inUse = before.state == RecoveryResult::State::Running;
        res.error = before.text;
        return res;
    }

    // 1. Every table, for exclusive use.
    ExclusiveUse oldLocks;
    const int wait = std::min(dbf::DbfFile::lockWaitMs(), 2000);
    for (const QString& n : filesOf(data)) {
        QString failed;
        bool unopenable = false;
        if (isTableName(n) && !oldLocks.take(data + "/" + n, wait, &failed, &unopenable)) {
            if (unopenable) {
                res.error = QStringLiteral("Nu pot deschide pentru scriere %1.").arg(failed);
                return res;
            }
            res.inUse = true;
            res.error = QStringLiteral("Alte calculatoare lucreaza cu datele. Inchideti programul pe toate "
                                       "calculatoarele si reincercati.");
            return res;
        }
    }
    // The settings files' locks too: a workstation that writes a setting meanwhile waits,
    // then reads the restored file instead of writing its old copy back over it. The lock
    // files stay where they are (they are no data, and others open them by name).
    std::vector<std::unique_ptr<platform::File>> settingsLocks;
    for (const QString& n : filesOf(data)) {
        if (!isLockFileName(n)) continue;
        auto f = std::make_unique<platform::File>();
        if (f->open(data + "/" + n, platform::File::ReadWrite) && !f->lock(0, 1, platform::File::Exclusive, wait)) {
            res.inUse = true;
            res.error = QStringLiteral("Alte calculatoare lucreaza cu datele. Inchideti programul pe toate "
                                       "calculatoarele si reincercati.");
            return res;
        }
        settingsLocks.push_back(std::move(f));
    }
    faultPoint("blocare");

    // 2. The work folder with its lock, on the data folder's file system.
    Place place = besidePlace(data);
    const int64_t device = platform::deviceOf(data);
    if (device < 0 || platform::deviceOf(place.folder) != device || clean(place.folder) == data ||
        !QFileInfo(place.folder).isWritable())
        place = insidePlace(data);
    QString work = place.folder + "/" + freeName(place);
    platform::File lock;
    if (!QDir().mkdir(work) || !lock.open(work + "/" + kLockName, platform::File::CreateOrTruncate) ||
        !lock.tryLock(0, 1, platform::File::Exclusive) || !QDir().mkdir(work + "/" + kNewName)) {
        QDir(work).removeRecursively();
        res.error = QStringLiteral("Nu pot crea folderul de lucru al restaurarii langa %1.").arg(data);
        return res;
    }
    faultPoint("lacat");
    auto giveUp = [&](const QString& why) {
        lock.close();
        removeWork(work);
        res.error = why;
        return res;
    };

    // 3. The archive, unpacked whole and checked.
    const QString newFolder = work + "/" + kNewName;
    bool maxSet = false;
    // nou/ is this restore's alone and goes when the archive fails: one pass unpacks and
    // checks every entry.
    const vx3::ReadResult unpacked = vx3::unpackFresh(archivePath, newFolder, {}, [&](int k, int n) {
        if (!op) return;
        if (!maxSet) {
            op->setProgressMaximum(n);
            maxSet = true;
        }
        op->setProgressPosition(k + 1);
    });
    if (!unpacked.ok) return giveUp(QStringLiteral("Arhiva este defecta: %1.").arg(unpacked.error));
    const QStringList newNames = filesOf(newFolder);
    if (newNames.isEmpty()) return giveUp(QStringLiteral("Arhiva nu cuprinde niciun fisier."));
    res.warning = unpacked.warning;
    faultPoint("despachetare");
    // Inside the data folder, the work folder must not stand where an entry goes.
    if (place.folder == data) {
        bool collides = false;
        for (const QString& n : newNames) collides = collides || n.compare(QFileInfo(work).fileName(), Qt::CaseInsensitive) == 0;
        if (collides) {
            const QString moved = place.folder + "/" + freeName(place, newNames);
            if (!platform::replaceFile(work, moved)) return giveUp(QStringLiteral("Nu pot muta folderul de lucru."));
            work = moved;
        }
    }
    const QString newAt = work + "/" + kNewName;
    // A file cannot take the place of a subfolder: found now, before anything moves, or
    // the switch would stop half-way at it.
    for (const QString& d : QDir(data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (place.folder == data && d == QFileInfo(work).fileName()) continue;
        for (const QString& n : newNames)
            if (n.compare(d, Qt::CaseInsensitive) == 0)
                return giveUp(QStringLiteral("Arhiva cuprinde fisierul %1, dar in folderul de date exista un "
                                             "dosar cu acest nume.")
                                  .arg(n));
    }
    for (const QString& n : newNames) {
        if (!isTableName(n)) continue;
        const dbf::CheckResult c = dbf::checkTable(newAt + "/" + n);
        if (!c.problems.isEmpty())
            return giveUp(QStringLiteral("Tabela %1 din arhiva este deteriorata: %2").arg(n, c.problems.join(' ')));
    }
    ExclusiveUse newLocks;
    for (const QString& n : newNames) {
        QString failed;
        if (isTableName(n) && !newLocks.take(newAt + "/" + n, 0, &failed))
            return giveUp(QStringLiteral("Nu pot bloca %1.").arg(failed));
        if (!syncFile(newAt + "/" + n)) return giveUp(QStringLiteral("Nu pot scrie pe disc %1.").arg(n));
    }
    platform::syncFolder(newAt);
    faultPoint("verificare");

    // 4. The intent record, then the switch.
    Record r;
    r.data = data;
    r.bak = bakFolder.isEmpty() ? QString() : clean(bakFolder);
    for (const QString& n : filesOf(data))
        if (!isLockFileName(n)) r.oldNames << n;
    r.newNames = newNames;
    r.origin = origin;
    r.operatorText = operatorText;
    {
        const QString tmp = work + "/" + kRecordName + ".tmp";
        platform::File f;
        const QByteArray bytes = encodeRecord(r);
        if (!f.open(tmp, platform::File::CreateOrTruncate) || !f.writeAt(0, bytes.constData(), size_t(bytes.size())) ||
            !f.sync() || (f.close(), !platform::replaceFile(tmp, work + "/" + kRecordName)))
            return giveUp(QStringLiteral("Nu pot scrie jurnalul restaurarii in %1.").arg(work));
        platform::syncFolder(work);
    }
    faultPoint("jurnal");
    QString error;
    const LetGo letGo = [&](const QString& path) { return oldLocks.release(path) || newLocks.release(path); };
    const bool switched = switchForward(work, r, &error, true, letGo);
    // The change log's entry goes in with the tables no longer held (the log is written
    // through the storage layer's own locks); the work folder's lock stays held.
    oldLocks.releaseAll();
    newLocks.releaseAll();
    settingsLocks.clear();
    if (!switched) {
        // The work folder stays with its record: the next start goes on from it.
        res.ok = filesOf(work + "/" + kNewName).isEmpty();
        if (res.ok) {
            res.warning = error;
            res.restored = newNames;
            res.logError = writeEntry(work, r, true);
        } else {
            res.error = error + QStringLiteral(" Restaurarea va fi terminata la urmatoarea pornire.");
        }
        return res;
    }
    res.logError = writeEntry(work, r, true);
    lock.close();
    removeWork(work);
    faultPoint("curatare");
    res.ok = true;
    res.restored = newNames;
    return res;
}

RecoveryResult recoverInterruptedRestore(const QString& dataFolderIn) {
    RecoveryResult res;
    const QString data = clean(dataFolderIn);
    for (const QString& work : workFolders(data)) {
        platform::File lock;
        if (!lock.open(work + "/" + kLockName, platform::File::ReadWrite)) {
            // Made, but its lock not yet: either its restore died at once or it is about
            // to fail making the lock once this empty folder is gone. Or removed all but its
            // mark: the restore had nothing left to do.
            if (QFileInfo::exists(work + "/" + kDoneName)) QFile::remove(work + "/" + kDoneName);
            if (QDir().rmdir(work) && res.state == RecoveryResult::State::Nothing) {
                res.state = RecoveryResult::State::Removed;
                res.text = QStringLiteral("A fost sters folderul de lucru al unei restaurari intrerupte.");
            }
            continue;
        }
        if (!lock.tryLock(0, 1, platform::File::Exclusive)) {
            res.state = RecoveryResult::State::Running;
            res.text = QStringLiteral("O restaurare a datelor este in curs pe alt calculator. Asteptati sa se "
                                      "termine si reincercati.");
            return res;
        }
        if (QFileInfo::exists(work + "/" + kDoneName)) {
            // Stopped while its folder was being removed, after the restore was done or given up.
            lock.close();
            removeWork(work);
            if (res.state == RecoveryResult::State::Nothing) {
                res.state = RecoveryResult::State::Removed;
                res.text = QStringLiteral("A fost sters folderul de lucru al unei restaurari intrerupte.");
            }
            continue;
        }
        QFile rf(work + "/" + kRecordName);
        Record r;
        if (!rf.open(QIODevice::ReadOnly)) {
            // Died before the switch: the data folder was never touched.
            removeWork(work);
            if (res.state == RecoveryResult::State::Nothing) {
                res.state = RecoveryResult::State::Removed;
                res.text = QStringLiteral("O restaurare intrerupta inainte de inlocuirea datelor a fost anulata; "
                                          "datele au ramas cele dinainte.");
            }
            continue;
        }
        const bool readable = decodeRecord(rf.readAll(), r);
        rf.close();
        if (!readable || clean(r.data) != data) {
            res.state = RecoveryResult::State::Failed;
            res.text = QStringLiteral("Jurnalul restaurarii din %1 nu poate fi citit; folderul a fost lasat "
                                      "neatins.")
                           .arg(work);
            return res;
        }
        QString error;
        if (!switchForward(work, r, &error, false)) {
            res.state = RecoveryResult::State::Failed;
            res.text = QStringLiteral("Restaurarea intrerupta nu a putut fi terminata: %1").arg(error);
            return res;
        }
        const QString logError = writeEntry(work, r, false);
        lock.close();
        removeWork(work);
        res.state = RecoveryResult::State::Completed;
        res.text = QStringLiteral("O restaurare intrerupta a fost terminata: datele sunt cele din salvarea "
                                  "restaurata, cele vechi in %1.")
                       .arg(r.bak.isEmpty() ? QStringLiteral("-") : r.bak);
        if (!logError.isEmpty())
            res.text += QStringLiteral(" Restaurarea nu a putut fi trecuta in jurnal: %1").arg(logError);
    }
    return res;
}

}  // namespace focuvia::backup
