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
// Blank numbers read as 0. The program writes 0 into a numeric field where another
// program leaves it blank, and the storage layer gives a blank number as NULL, which
// SQL treats apart from 0: a sum with a blank term is NULL, "= 0" and "<> 0" are both
// false for it, and it sorts before every number. Every statement in which a blank and
// a 0 would give different results (a sum across columns, a comparison with 0 that a
// blank must meet, an ordering by a number, a number a listing shows or writes out)
// names the column through these, so the rule has this one home:
//   zeroIfBlank("SUMAL")                    -> COALESCE(SUMAL, 0)
//   zeroIfBlankSum({"SUMAL", "SUMAG"})      -> (COALESCE(SUMAL, 0) + COALESCE(SUMAG, 0))
// Not for the columns that rows are looked up by ("LUNACRT = ?", "NRCRT = ?",
// "NR_CERE = ?"): the table's column lookup serves only the bare column.
QString zeroIfBlank(const QString& column);
QString zeroIfBlankSum(const QStringList& columns);

QStringList FillDistinct(Database& db, const QString& tablePath, const QString& filter, const QString& column,
                         const QVariantList& params = {});

}  // namespace focuvia
