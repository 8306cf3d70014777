// Small shared queries.
#include "storage/Queries.h"

#include "storage/sql/Database.h"

namespace focuvia {

// Builds SQL terms that read blank numbers as 0, and fills lists with the distinct texts of a
// column.
QString zeroIfBlank(const QString& column) { return "COALESCE(" + column + ", 0)"; }

// Needs at least one column: an empty list would give "()", which is no SQL expression.
QString zeroIfBlankSum(const QStringList& columns) {
    QStringList terms;
    for (const QString& c : columns) terms << zeroIfBlank(c);
    return "(" + terms.join(" + ") + ")";
}

QStringList FillDistinct(Database& db, const QString& tablePath, const QString& filter, const QString& column,
                         const QVariantList& params) {
    // Without a filter the storage layer may answer directly; when it gives no list, the SELECT
    // below runs instead.
    if (filter.trimmed().isEmpty())
        if (std::optional<QStringList> texts = db.distinctTexts(tablePath, column)) return *texts;
    QStringList lines{"SELECT DISTINCT " + column, "FROM " + Database::table(tablePath)};
    if (!filter.trimmed().isEmpty()) lines << "WHERE " + filter;
    lines << "ORDER BY " + column;
    QStringList out;
    const ResultSet r = db.query(lines, params);
    for (int i = 0; i < r.rowCount(); ++i) {
        const QString text = r.text(i, r.columns().value(0));
        if (!text.trimmed().isEmpty()) out << text;
    }
    return out;
}

}  // namespace focuvia
