// Verifies a table file without changing it: header, field descriptors, record length,
// record count against the file size, a journal or an append left by an interrupted
// change, a missing memo file. Used by "focuvia-tool check", and by everything that must
// not copy, restore or rewrite a damaged table.
#pragma once

#include <QString>
#include <QStringList>

namespace focuvia::dbf {

struct CheckResult {
    QStringList problems;  // one Romanian sentence each, naming the file
    qint64 rows = 0;       // rows the header declares (0 when the header is unreadable)
};

CheckResult checkTable(const QString& path);

// The damage that makes the table unusable (a header that does not fit its descriptors
// or its records, a count that does not match the records present), as one Romanian
// sentence naming the file; "" for a sound table. The same rules refuse the table to
// every reader and writer of the program. A change interrupted by this program (journal,
// unfinished append) is no damage: the next open undoes it.
QString tableDamage(const QString& path);

}  // namespace focuvia::dbf
