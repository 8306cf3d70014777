// The change log: one row of Log.dbf per operator action, trimmed at every start to about
// the last thousand entries.
#pragma once

#include "core/Workplace.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace focuvia {

class Database;

inline constexpr int kLogActionWidth = 120;   // ACTIUNE
inline constexpr int kLogOperatorWidth = 16;  // UTILIZATOR
inline constexpr int kLogKeep = 1000;

// Inserts one entry: IDLOG from the counter "IDLOG", today's date, the time as HH:mm:ss,
// the action cut to 120 characters, the operator text of the workplace cut to 16. Every
// value is bound, so no character of the texts changes the statement. Errors of the
// storage layer throw StorageError.
void AddLog(Database& db, const Workplace& w, const QString& action);
void AddLog(Database& db, const Workplace& w, const QString& action, const QDateTime& when);
// The same with an IDLOG already taken from the counter, for an operation that takes it
// together with its other identifiers in one step of the settings file.
void AddLogWithId(Database& db, const Workplace& w, qint64 idlog, const QString& action,
                  const QDateTime& when = QDateTime::currentDateTime());

// Whether the data folder holds the change log table (its name in any case). The
// operations whose entry is only a record of what they did (backups, restores, the remote
// upload, the administrator password) leave a folder without one as it is.
bool HasChangeLog(const Workplace& w);

// The entry of an export that takes personal data out of the program: what was written,
// the month (left out when empty), how many applications or persons it lists and where it
// went: "Export XML ANPIS luna 03.2024: 412 cereri -> /home/ana/Rapoarte". unit is the
// plural the output counts ("cereri", "persoane"); the text is cut to the column.
QString ExportLogText(const QString& what, const QString& monthText, qint64 count, const QString& unit,
                      const QString& destination);
void AddExportLog(Database& db, const Workplace& w, const QString& what, const QString& monthText, qint64 count,
                  const QString& unit, const QString& destination);

// With 1000 or more entries, deletes those whose IDLOG is below the last entry's IDLOG
// (last in the table's storage order) minus 1000. Returns the number of rows deleted. The
// entries deleted are first appended to the yearly archive "Log<year>.dbf" of the data
// folder (same columns; an entry without a date goes to today's year), all under one lock
// ("Log.dbf.lock" beside the log), so that workstations trimming at once neither lose nor double one.
int TrimLog(Database& db, const Workplace& w, const QDate& today = QDate::currentDate());

// After a restore: the entries of the replaced log and of its yearly archives (the files
// kept in replacedFolder, DataBAK) that are newer than the restored log's newest entry
// (higher IDLOG) go into the restored folder's yearly archives, each once, under the lock
// the trim takes; the IDLOG counter is then raised above them. Returns how many entries
// were newer (some may have been in the archives already). Nothing when the restored
// folder has no change log.
int CarryReplacedLog(Database& db, const Workplace& w, const QString& replacedFolder,
                     const QDate& today = QDate::currentDate());

// The yearly archive of the change log, and the years that have one, oldest first.
QString LogArchivePath(const Workplace& w, int year);
QList<int> LogArchiveYears(const Workplace& w);

}  // namespace focuvia
