// The restore of a data folder from an archive, as one switch that a crash at any moment
// leaves wholly old or wholly new.
//
//  1. Every table of the data folder is locked for exclusive use (the lock a pack takes),
//     and every settings lock file ("Focuvia.set.lock") held; a table in use anywhere
//     refuses the restore with nothing changed. Lock files are never moved.
//  2. A private work folder is made beside the data folder, on the same file system
//     (inside it, as a subfolder, when the parent cannot be used): archives only ever
//     produce files, so no entry can take its name. It holds
//       lacat    the lock of the restore, held by its process from the first moment;
//       nou/     the archive, unpacked whole and checked;
//       vechi/   the current files, once they are moved out;
//       jurnal   the intent record: the data folder, DataBAK, the old and the new names.
//  3. Once nou/ is complete and on disk, the intent record is written (beside, then
//     renamed into place). From then on the restore goes forward: the current files are
//     renamed into vechi/, then the new ones into the data folder. Renames never leave
//     that file system.
//  4. vechi/ becomes DataBAK by one rename (the earlier DataBAK moved into the work folder
//     first); where DataBAK is on another file system the old files are copied into it,
//     emptied first. Then the work folder is removed. Nothing of the data is copied: the
//     archive is unpacked once, straight into nou/, and every later step is a rename.
//
//  5. The restore's entry goes into the restored change log (when the restore was given
//     the archive's name), the number it takes kept in the work folder first ("intrare"),
//     so that the entry is written once however often the end is run again.
//
// A work folder left by a process that died (its lock free) is dealt with before the
// data folder is used again: with an intent record the switch is completed from it,
// without one the data folder was never touched and the folder is simply removed. A work
// folder whose lock is held belongs to a restore still running and is left alone.
//
// Crash tests: FOCUVIA_RESTORE_FAULT naming one of restoreSteps() ends the process at once
// (_exit, no cleanup) right after that step.
#pragma once

#include "core/Operator.h"

#include <QString>
#include <QStringList>

namespace focuvia::backup {

// The points FOCUVIA_RESTORE_FAULT may name, in the order the restore passes them.
QStringList restoreSteps();

struct RestoreResult {
    bool ok = false;
    bool inUse = false;        // a table was in use elsewhere: nothing was changed
    QString error;             // why it was refused or failed (Romanian)
    QString warning;           // restored, with this remark (extra bytes at the archive's end)
    QStringList restored;      // names now in the data folder
    QString logError;          // restored, but the change log could not take the entry (why)
};

// The whole restore of archivePath into dataFolder, the replaced files ending in
// bakFolder. Shows progress through op when given. With an origin (the archive's name as
// the entry shows it) the restore's change-log entry is written as operatorText, once.
RestoreResult restoreTransaction(const QString& dataFolder, const QString& bakFolder, const QString& archivePath,
                                 Operator* op = nullptr, const QString& origin = {},
                                 const QString& operatorText = {});

struct RecoveryResult {
    enum class State {
        Nothing,    // no work folder of a restore
        Running,    // a restore is under way in another process: left alone
        Completed,  // an interrupted switch was completed (the folder holds the new set)
        Removed,    // a restore that died before the switch left a work folder: removed
        Failed,     // the switch could not be completed (text says why); try again later
    };
    State state = State::Nothing;
    QString text;  // for the operator (Romanian); empty for Nothing
};

// Completes or clears what an interrupted restore left beside (or inside) dataFolder.
// Cheap when there is nothing: one look at two folder listings.
RecoveryResult recoverInterruptedRestore(const QString& dataFolder);

}  // namespace focuvia::backup
