// Named identifier counters in section "INDEX" of the shared settings file.
//
// A counter is taken as one locked read-modify-write of the settings file, so two
// workstations on a shared data folder never get the same value. Counters only grow.
// The row identifiers "NRCRT" (Cereri), "NROM" (Oameni) and "IDLOG" (Log) never hand out
// a value their table holds: every take gives at least the largest identifier of the
// column + 1 (TableColumnMax, read before the settings file is locked: a row written
// since took its value from the counter, which then stands above it), and a stored value
// that is no whole number in the column's range counts as missing. A higher stored value
// is kept, because those values may already have been handed out to another workstation.
// Other counters ("NR_CERE", which the operator may set) are taken as they are stored.
#pragma once

#include "core/Settings.h"

#include <QString>
#include <utility>
#include <vector>

namespace focuvia {

class Database;

// The counter's value (a stored 0 or a missing key counts as 1), leaving value + 1
// stored. Throws StorageError when the settings file cannot be locked or written, so a
// value is never handed out without being recorded.
qint64 TakeCounter(const Settings& settings, const QString& key);
// TakeCounter as a whole number text ("101").
QString NextId(const Settings& settings, const QString& key);
// The value the next TakeCounter gives; nothing is written.
qint64 PeekCounter(const Settings& settings, const QString& key);
QString PeekCounterText(const Settings& settings, const QString& key);
// Stores the value as it is (also lower). Throws StorageError on failure.
void SetCounter(const Settings& settings, const QString& key, qint64 value);
// Raises the counter to at least value, in one locked step; returns the stored value.
qint64 RaiseCounter(const Settings& settings, const QString& key, qint64 value);

// n consecutive values of a counter in one locked step (n below 1 counts as 1); returns
// the first, leaving first + n stored.
qint64 TakeCounterBlock(const Settings& settings, const QString& key, qint64 n);

// Several counters in one locked read-modify-write of the settings file, so that one
// save of the register replaces the file once instead of once per value: `store` first
// stores values as given (as SetCounter), then each (key, n) of `take` takes n consecutive
// values (as TakeCounterBlock). Returns the first value taken of each `take`, in order.
// Throws StorageError when the file cannot be locked or written; nothing is then stored.
using CounterValues = std::vector<std::pair<QString, qint64>>;
std::vector<qint64> UpdateCounters(const Settings& settings, const CounterValues& take, const CounterValues& store = {});

// The largest whole value of a column (deleted rows included), read under a shared lock
// and kept while the file keeps its identity, size, times and change mark (then only what
// changed is read); 0 for a missing, empty or damaged table.
qint64 TableColumnMax(const QString& tablePath, const QString& column);

// MAX(column) of the table; an empty table, a null or a value that is not an integer
// gives 0.
qint64 ColumnMax(Database& db, const QString& tablePath, const QString& column);
// "NRCRT" from Cereri, "NROM" from Oameni, "IDLOG" from Log: each raised to ColumnMax + 1.
void SeedCounters(Database& db, const Workplace& w);

}  // namespace focuvia
