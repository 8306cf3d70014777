// What the register knows about a table file between two reads: its state (size and
// modification time), and the month's applicants and numbers read at that state. A rule
// that needs the month's rows asks here; when the file is still as it was, nothing is read
// again, and the program's own writes keep the knowledge current. Another workstation's
// write changes the file, and the next question reads it again.
#pragma once

#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace focuvia::reg {

struct FileState {
    qint64 size = -1;
    qint64 modified = 0;  // modification time in the file system's own resolution
    bool operator==(const FileState&) const = default;
};
FileState fileState(const QString& tablePath);

// One application of the month as the save checks see it.
struct MonthEntry {
    qint64 nrcrt = 0;
    QString cnp;
    qint64 nrCere = 0;
};

// The applications of a month of Cereri (NRCRT, CNP, NR_CERE).
const std::vector<MonthEntry>& monthEntries(Database& db, const Workplace& w, int monthKey);
// After the program's own write of one application (before = the file's state before the
// write): the knowledge is brought up to date when nobody else wrote in between.
void noteMonthWrite(const Workplace& w, int monthKey, const FileState& before, const MonthEntry& entry);
// The register's list read the month at state 'at': its rows seed the knowledge.
void seedMonth(const Workplace& w, int monthKey, const FileState& at, std::vector<MonthEntry> entries);

}  // namespace focuvia::reg
