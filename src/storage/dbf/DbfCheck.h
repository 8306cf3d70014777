// Verifies a table file without changing it: header, field descriptors, record length,
// record count against the file size, a journal left by an interrupted change, a missing
// memo file. Used by "focuvia-tool check".
#pragma once

#include <QString>
#include <QStringList>

namespace focuvia::dbf {

struct CheckResult {
    QStringList problems;  // one Romanian sentence each, naming the file
    qint64 rows = 0;       // rows the header declares (0 when the header is unreadable)
    qint64 deleted = 0;    // of those, the rows marked deleted (gone at the next packing)
};

CheckResult checkTable(const QString& path);

}  // namespace focuvia::dbf
