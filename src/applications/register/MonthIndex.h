// What the register knows about a table file between two reads: its state (the file's
// identity, size, modification and change times, and the change mark every write of this
// program counts in the header), and the month's applicants and numbers read at that
// state. A rule that needs the month's rows asks here; when the file is still as it was,
// nothing is read again, and the program's own writes keep the knowledge current. Another
// workstation's write moves the mark, whatever the share does with file times, and the
// next question reads it again. A program that knows no mark (the old program, GDAL, a
// spreadsheet) is seen only through the size and the times.
#pragma once

#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <vector>

namespace focuvia::reg {

struct FileState {
    qint64 size = -1;
    qint64 modified = 0;  // modification time, nanoseconds (as fine as the file system keeps it)
    qint64 changed = 0;   // status-change time, likewise
    quint64 device = 0, inode = 0;
    quint32 mark = 0;     // the header's change mark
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

// What the save checks ask about a month: whether an application of the month other than
// exceptId has the applicant's code or the number, and the NR_CERE of those of `owners`
// that are applications of the month. Answered from the knowledge while the file is as
// it was; when the month was never read, it is read (and known from then on); when
// another workstation changed the file since, one query asks just these questions
// instead of reading the month's rows again.
struct MonthAnswers {
    bool sameApplicant = false;
    bool sameNumber = false;
    std::map<qint64, qint64> numberOf;  // owner NRCRT -> its NR_CERE
};
MonthAnswers askMonth(Database& db, const Workplace& w, int monthKey, const QString& cnp, qint64 number,
                      qint64 exceptId, const std::vector<qint64>& owners);
// The NR_CERE of those of the applications `ids` that belong to the month, known or asked
// the same way.
std::map<qint64, qint64> monthNumbersOf(Database& db, const Workplace& w, int monthKey, const std::vector<qint64>& ids);
// After the program's own write of one application (before = the file's state before the
// write): the knowledge is brought up to date when nobody else wrote in between.
void noteMonthWrite(const Workplace& w, int monthKey, const FileState& before, const MonthEntry& entry);
// The register's list read the month at state 'at': its rows seed the knowledge.
void seedMonth(const Workplace& w, int monthKey, const FileState& at, std::vector<MonthEntry> entries);

}  // namespace focuvia::reg
