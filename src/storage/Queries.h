// Small shared queries.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace focuvia {

class Database;

// The distinct values of a column, ordered, without those whose trimmed text is empty:
//   SELECT DISTINCT <column> FROM "<table>" [WHERE <filter>] ORDER BY <column>
// The filter is the program's own condition text (the WHERE line is left out when it is
// blank); any value in it from outside goes in params as "?". A drop-down list fills
// itself from the result and selects its first entry.
QStringList FillDistinct(Database& db, const QString& tablePath, const QString& filter, const QString& column,
                         const QVariantList& params = {});

}  // namespace focuvia
