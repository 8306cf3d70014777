// Backups of the data folder: the ".VX3" archive of every data file, made on demand, at
// closing and for the remote backup; the restore that replaces the data folder (keeping
// the replaced files in DataBAK); and backup mode, where an archive is opened as data.
//
// Archives are always written to a scratch file, read back and inflated entry by entry,
// and only then moved into place, so a target archive is never left half-written. A
// restore unpacks and checks the whole archive before it touches the data folder.
#pragma once

#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace focuvia::backup {

// Sends an archive to the remote backup (the remote client's window).
using SendRemote = std::function<void(const QString& archivePath)>;

// Every file of the folder (no subfolders) that exists and is not empty, by name.
QStringList ListDataFiles(const QString& folder);

// A fresh TempFolder("SaveRA") holding a copy of every file of ListDataFiles(dataFolder)
// but journals and lock files, the tables copied under shared locks of all of them held
// together. Of two files whose names differ only in case, the one the program uses is
// copied and the other named in warnings. Empty when the data folder has no such file, a
// table stayed locked past the wait limit or a copy failed (error says why).
QString SnapshotDataFolder(const Workplace& w, const QString& dataFolder, QString* error = nullptr,
                           QStringList* warnings = nullptr);

// Clears the production-index flag of every table file (".dbf", any case) of a snapshot
// and deletes the index files beside them.
void DropIndexes(const QString& snapshotFolder);

// Writes the archive of ListDataFiles(sourceFolder) to archivePath; the progress bar runs
// 0 .. N-1. An empty folder writes nothing. Throws vx3::ArchiveError on failure.
void WriteArchive(const QString& sourceFolder, const QString& archivePath, Operator* op = nullptr);

// Unpacks into targetFolder; the progress bar shows entry k of N. false when the archive
// could not be unpacked completely (error says why); the files written so far stay.
bool UnpackArchive(const QString& archivePath, const QString& targetFolder, Operator* op = nullptr,
                   QString* error = nullptr);

// The complete save of the data folder into archivePath (a scratch file of the caller):
// snapshot, indexes dropped, archive written and read back. Reports its failures.
bool SaveDataTo(const Workplace& w, Operator& op, const QString& archivePath);

// The complete restore: unpack into TempFolder("DOD") and check every entry, keep the
// current data files in <program folder>/DataBAK (emptied first), then put the unpacked
// files in place. A damaged archive leaves the data folder untouched. Refused in backup
// mode (also for the remote restore), whose working copy disappears at exit.
// After the switch the restore's entry goes into the restored change log, naming origin
// (the archive's file name when empty); see RestoreLog.h.
bool RestoreFromArchive(const Workplace& w, Operator& op, const QString& archivePath, const QString& origin = {});

// Unpacks an archive for backup mode. false when it could not be unpacked completely: the
// failure is reported and a mark is left beside the target folder so that the closing
// never writes this working copy back into the archive.
bool OpenArchiveAsData(Operator& op, const QString& archivePath, const QString& targetFolder);
// Whether the working copy in dataFolder came from an archive unpacked completely.
bool unpackedCompletely(const QString& dataFolder);

// Start-up in backup mode: a fresh TempFolder("SAV") becomes the program folder, its
// "Data" the data folder and the local data folder, the archive is unpacked there and the
// process's current folder moves to it. A failed unpack is reported and the start goes
// on with what was unpacked (never written back). false when no working folder could be
// made (nothing changed).
bool StartBackupMode(Workplace& w, Operator& op);

// "Salveaza o copie a datelor": asks the target, refuses the data folder, asks before
// replacing, writes a scratch archive and moves it into place, then offers the remote copy.
// cancelled (when given) tells a picker closed without a file, or a Nu to replacing, from
// a failure: the window that asked stays then.
bool SaveOnDemand(const Workplace& w, Operator& op, const SendRemote& sendRemote = {}, bool* cancelled = nullptr);
// "Incarca o salvare anterioara": the question, the archive, the restore. true when
// restored (the program must then end). Refused in backup mode.
bool RestoreOnDemand(const Workplace& w, Operator& op);

// Where the save at closing goes: back into the opened archive (backup mode, after a Da
// to "Salvare modificari") or into a new dated archive of the automatic-save folder.
enum class ClosingSave { None, IntoOpenedArchive, AutomaticFolder };

// The automatic-save folder of this computer ("-" when off).
QString AutomaticSaveFolder(const Settings& s);

// The newest automatic save of a folder: the latest day of its "ddMMyyyy_n.VX3" names,
// the highest n of that day. Empty when there is none.
QString LatestAutomaticBackup(const QString& folder);

// folder + "/ddMMyyyy_n.VX3" for the smallest n from 0 whose file does not exist.
QString ClosingArchiveName(const QString& folder, const QDate& day);

// The save at closing: the target is the opened archive or a new dated archive in the
// automatic-save folder (created when missing); the archive goes through a scratch file
// and MoveFileByCopy. The opened archive is refused when its working copy was not
// unpacked completely. Reports "Eroare la salvare!" on failure, else offers the remote
// copy. true when saved.
bool SaveAtClosing(const Workplace& w, Operator& op, ClosingSave target, const QString& automaticFolder,
                   const SendRemote& sendRemote = {}, const QDate& today = QDate::currentDate());

}  // namespace focuvia::backup
