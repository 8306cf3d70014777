// Backups of the data folder, the restore and backup mode.
#include "safety/backup/Backup.h"

#include <cstdio>

#include "core/Helpers.h"
#include "periods/import/Vx3Archive.h"
#include "storage/sql/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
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

// The archive just written holds exactly the files of the folder it was made from.
bool checkWritten(const QString& archive, const QString& sourceFolder, QString* error) {
    const vx3::ReadResult r = vx3::verify(archive);
    if (!r.ok) {
        if (error) *error = QStringLiteral("Arhiva scrisa nu poate fi citita inapoi: %1").arg(r.error);
        return false;
    }
    const QStringList files = ListDataFiles(sourceFolder);
    bool same = r.entries.size() == files.size();
    for (int i = 0; same && i < files.size(); ++i) {
        const QFileInfo fi(files[i]);
        same = r.entries[i].size == fi.size() &&
               r.entries[i].name == vx3::decodeName(vx3::encodeName(fi.fileName()));
    }
    if (!same && error) *error = QStringLiteral("Arhiva scrisa nu cuprinde toate fisierele.");
    return same;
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

QString SnapshotDataFolder(const Workplace& w, const QString& dataFolder, QString* error) {
    const QStringList files = ListDataFiles(dataFolder);
    if (files.isEmpty()) {
        if (error) *error = QStringLiteral("Folderul de date nu are fisiere.");
        return {};
    }
    const QString folder = TempFolder(w, QStringLiteral("SaveRA"));
    if (folder.isEmpty()) {
        if (error) *error = QStringLiteral("Nu pot crea folderul de lucru.");
        return {};
    }
    for (const QString& f : files) {
        if (!copyChecked(f, folder + "/" + QFileInfo(f).fileName(), error)) {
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
    op.setProgressText(QStringLiteral("Pregatesc datele..."));
    op.progressShow();
    QString error;
    const QString snapshot = SnapshotDataFolder(w, w.dataFolder, &error);
    op.progressHide();
    if (snapshot.isEmpty()) {
        op.message(QStringLiteral("Salvare"), QStringLiteral("Nu pot scrie pe harddisk!!"), BtnOK, KindError);
        return false;
    }
    bool done = false;
    try {
        DropIndexes(snapshot);
        op.setProgressText(QStringLiteral("Salvez datele..."));
        op.progressShow();
        WriteArchive(snapshot, partial, &op);
        done = checkWritten(partial, snapshot, &error);
        if (done && std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(archivePath).constData()) != 0) {
            done = false;
            error = QStringLiteral("Arhiva \"%1\" nu poate fi inlocuita.").arg(archivePath);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    DeleteFolder(snapshot);
    op.progressHide();
    if (!done) {
        QFile::remove(partial);
        op.message(QStringLiteral("Salvare"), "\r" + error, BtnOK, KindError);
    }
    return done;
}

bool RestoreFromArchive(const Workplace& w, Operator& op, const QString& archivePath) {
    // The working copy of backup mode is deleted at exit: a restore into it would be lost.
    if (w.mode() == Workplace::Mode::Backup) {
        op.message(QStringLiteral("Restaurare date"),
                   QStringLiteral("\rNu se poate restaura o salvare cat timp lucrati intr-o salvare!"), BtnOK,
                   KindError);
        return false;
    }
    const QString folder = TempFolder(w, QStringLiteral("DOD"));
    if (folder.isEmpty()) {
        op.message(QStringLiteral("Incarcare date"), QStringLiteral("\rNu pot scrie pe harddisk!"), BtnOK, KindError);
        return false;
    }
    op.setProgressText(QStringLiteral("Desfac baza de date..."));
    op.progressShow();
    QString error;
    const bool unpacked = UnpackArchive(archivePath, folder, &op, &error);
    const QStringList restored = allFiles(folder);
    bool ok = unpacked && !restored.isEmpty();

    if (ok) {
        // The current files go to DataBAK by copy first, so that the data folder stays
        // whole until everything it needs is ready beside it.
        const QString bak = w.programFolder + "/DataBAK";
        const QStringList current = allFiles(w.dataFolder);
        ok = QDir().mkpath(bak);
        if (ok)
            for (const QString& f : allFiles(bak)) ok = QFile::remove(f) && ok;
        for (int i = 0; ok && i < current.size(); ++i)
            ok = copyChecked(current[i], bak + "/" + QFileInfo(current[i]).fileName(), &error);

        // The unpacked files beside their final names, then swapped in by renames.
        QStringList staged;
        for (int i = 0; ok && i < restored.size(); ++i) {
            const QString tmp = w.dataFolder + "/.restaurare-" + QString::number(i) + ".tmp";
            ok = copyChecked(restored[i], tmp, &error);
            if (ok) staged << tmp;
        }
        if (ok) {
            for (const QString& f : current) QFile::remove(f);
            for (int i = 0; i < staged.size(); ++i) {
                std::error_code ec;
                std::filesystem::rename(staged[i].toStdString(),
                                        (w.dataFolder + "/" + QFileInfo(restored[i]).fileName()).toStdString(), ec);
                if (ec) {
                    ok = false;
                    error = QString::fromStdString(ec.message());
                }
            }
        } else {
            for (const QString& t : staged) QFile::remove(t);
        }
    }
    if (ok) {
        op.message(QStringLiteral("Informatie"),
                   QStringLiteral("Restaurare incheiata cu succes !\r\nVa rog sa porniti programul din nou !"), BtnOK,
                   KindInfo);
    } else {
        op.message(QStringLiteral("Restaurare date"), QStringLiteral("Restaurare esuata!"), BtnOK, KindError);
    }
    op.progressHide();
    DeleteFolder(folder);
    return ok;
}

bool OpenArchiveAsData(Operator& op, const QString& archivePath, const QString& targetFolder) {
    op.setProgressText(QStringLiteral("Deschid baza de date..."));
    op.progressShow();
    const bool ok = UnpackArchive(archivePath, targetFolder, &op);
    op.progressHide();
    const QString mark = QFileInfo(cleanFolder(targetFolder)).absolutePath() + "/" + kIncompleteMark;
    if (ok) {
        QFile::remove(mark);
    } else {
        QFile f(mark);
        if (f.open(QIODevice::WriteOnly)) f.write(archivePath.toUtf8());
        op.message(QStringLiteral("Deschidere salvare"),
                   "\rSalvarea " + archivePath +
                       " este defecta si nu a putut fi desfacuta complet!\rModificarile nu vor fi scrise in ea.",
                   BtnOK, KindError);
    }
    return ok;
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

    op.setProgressText(QStringLiteral("Pregatesc datele..."));
    op.progressShow();
    QString error;
    const QString snapshot = SnapshotDataFolder(w, w.dataFolder, &error);
    op.progressHide();
    if (snapshot.isEmpty()) {
        op.message(QStringLiteral("Salvare"), QStringLiteral("\rNu pot scrie pe harddisk!!"), BtnOK, KindError);
        return false;
    }
    const QString scratch = TempFileName(w, QStringLiteral("SaveTmp"), QStringLiteral(".tmp"));
    bool done = !scratch.isEmpty();
    if (!done) error = QStringLiteral("Nu pot crea fisierul de lucru.");
    try {
        if (done) {
            DropIndexes(snapshot);
            op.setProgressText(QStringLiteral("Salvez datele..."));
            op.progressShow();
            WriteArchive(snapshot, scratch, &op);
            done = checkWritten(scratch, snapshot, &error);
            if (done && !MoveFileByCopy(scratch, path)) {
                done = false;
                error = "Nu pot scrie salvarea " + path + ".";
            }
        }
    } catch (const std::exception& e) {
        done = false;
        error = QString::fromUtf8(e.what());
    }
    if (!scratch.isEmpty()) QFile::remove(scratch);
    DeleteFolder(snapshot);
    op.progressHide();
    if (!done) {
        op.message(QStringLiteral("Salvare"), "\r" + error, BtnOK, KindError);
        return false;
    }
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
    if (op.message(QStringLiteral("Copie la Distanta"), QStringLiteral("\rDoriti sa transmiteti salvarea si pe Server?"),
                   BtnDa | BtnNu, KindQuestion) == ResultDa &&
        sendRemote)
        sendRemote(path);
    return true;
}

}  // namespace focuvia::backup
