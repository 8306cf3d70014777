// The statements that write applications and their members: the insert of a new
// application, the update of a changed one, the deletion with its members, and the move of
// a new application's members buffer into Oameni. Every value is a bound parameter.
#pragma once

#include "applications/register/Application.h"
#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <optional>

namespace focuvia::reg {

// Inserts app as a new row of Cereri (app.nrcrt already taken from the counter). NR_DISP
// and DATADISP start empty.
void insertApplication(Database& db, const Workplace& w, const Application& app);
// The columns every write of an application sets, and the application's values for them
// in that order.
const QStringList& writtenColumns();
QVariantList writtenValues(const Application& app);
// Rewrites the row app.nrcrt; NRCRT, LUNACRT, NR_DISP and DATADISP are left as stored.
// Result: rows changed (0 when the row was deleted meanwhile).
int updateApplication(Database& db, const Workplace& w, const Application& app);
// The first column of Cereri that cannot hold its value of the application (a number
// wider than the column's width and decimals, a text longer than its width, by the rule
// the write itself applies), or "" when every value fits. NRCRT and LUNACRT are left out:
// they come from the counter and the working month.
QString unstorableColumn(Database& db, const Workplace& w, const Application& app);
// The digits a NUMERIC column of Cereri holds as the table's layout has it (before the
// point, after it, and the whole width); nullopt when the column is missing or no number.
struct ColumnDigits {
    int whole = 0, decimals = 0, width = 0;
};
std::optional<ColumnDigits> columnDigits(Database& db, const Workplace& w, const QString& column);
// Deletes the application and then its members.
void deleteApplication(Database& db, const Workplace& w, qint64 nrcrt);
// The stored row, or nothing when it is not there any more.
std::optional<Application> loadApplication(Database& db, const Workplace& w, qint64 nrcrt);

// Gives the buffer's members the new application identifier and their NROM values
// (firstNrom, firstNrom + 1, ... in the buffer's order) and appends them to Oameni, then
// deletes the buffer file. The append and the renumbering go in one statement, so a
// failure leaves Oameni as it was and the buffer in place.
void moveBufferMembers(Database& db, const Workplace& w, const QString& bufferPath, qint64 nrcrt, qint64 firstNrom);
// The number of members in a buffer (0 without one).
qint64 bufferMemberCount(Database& db, const QString& bufferPath);

// Columns of Oameni, for the members buffer (created with the same layout).
QList<ColumnDef> membersColumns();

}  // namespace focuvia::reg
