// Edit conflicts: the conditional writes and the comparison of old, theirs and mine.
#include "applications/register/EditConflict.h"

#include <QDate>
#include <cmath>

namespace focuvia::reg {

// Detects that a row changed between reading and writing, and builds the row to write once the
// clerk has chosen. A snapshot from readStored becomes part of the WHERE clause of the update or
// delete, so zero rows changed means that the row differs or is gone. findConflict then compares
// the snapshot, the present row and the clerk's values as display texts, a resolver sets the
// choice, and mergedValues combines the two sides. Values are matched to columns by position, so
// all the lists must follow the same column order; a lookup by name gives an invalid value for an
// unknown column.
QVariant StoredValues::value(const QString& column) const {
    const int i = int(columns.indexOf(column));
    return i < 0 ? QVariant() : values.value(i);
}

// Brings different storage forms of one value to the same text, so that they do not count as a
// change: 1750 and "1750.00" both give "1750.00" in a column with two decimals. Without a column
// definition only the null, date and trimming rules apply.
QString shownValue(const QVariant& v, const ColumnDef* c) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString("dd.MM.yyyy");
    if (c && c->type == 'D') {
        const QDate d = QDate::fromString(v.toString(), "yyyy-MM-dd");
        return d.isValid() ? d.toString("dd.MM.yyyy") : v.toString();
    }
    if (c && (c->type == 'N' || c->type == 'F')) {
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()) return {};
        const double x = v.toDouble();
        return c->decimals > 0 ? QString::number(x, 'f', c->decimals) : QString::number(qint64(std::llround(x)));
    }
    return v.toString().trimmed();
}

QString conflictText(const EditConflict& c) {
    QString t = c.deleted ? "Alt calculator a sters " + c.what + " dupa ce ati deschis-o."
                          : "Alt calculator a modificat " + c.what + " dupa ce ati deschis-o.";
    if (!c.fields.empty()) {
        t += "\rCamp: inainte -> al lor -> al meu";
        for (const FieldConflict& f : c.fields)
            t += "\r" + f.column + ": " + (f.old.isEmpty() ? "-" : f.old) + " -> " + (f.theirs.isEmpty() ? "-" : f.theirs) +
                 " -> " + (f.mine.isEmpty() ? "-" : f.mine);
    }
    return t;
}

// Da overrides any earlier choice per field, because this message cannot ask field by field. Any
// result other than Da or Nu counts as Cancel.
ConflictChoice askConflictByMessage(Operator& op, EditConflict& c) {
    const int r = op.message(kConflictTitle,
                             conflictText(c) + "\rDa: pastrez datele mele. Nu: pastrez datele lor. Renunt: nu salvez.",
                             BtnDa | BtnNu | BtnRenunt, KindWarning);
    if (r == ResultDa) {
        for (FieldConflict& f : c.fields) f.keepMine = true;
        return ConflictChoice::KeepMine;
    }
    return r == ResultNu ? ConflictChoice::KeepTheirs : ConflictChoice::Cancel;
}

// Names cannot be bound as parameters, so the table and columns go into the text and only the id
// is bound. The column list is kept with the row, which fixes the order for later comparisons.
std::optional<StoredValues> readStored(Database& db, const QString& tablePath, const QString& idColumn, qint64 id,
                                       const QStringList& columns) {
    const ResultSet rs =
        db.query("SELECT " + columns.join(",") + " FROM " + Database::table(tablePath) + " WHERE " + idColumn + "=?", {id});
    if (rs.isEmpty()) return std::nullopt;
    return StoredValues{columns, rs.row(0)};
}

namespace {
// "c1 IS ? AND c2 IS ? ...": IS compares NULL (a blank field) like any other value.
QString unchangedCondition(const StoredValues& expected, QVariantList& params) {
    // Appends to the caller's parameters, so it must be called when everything bound before the
    // condition is already in the list.
    QStringList parts;
    for (int i = 0; i < expected.columns.size(); ++i) {
        parts << expected.columns[i] + " IS ?";
        params << expected.values.value(i);
    }
    return parts.join(" AND ");
}
}  // namespace

// For two columns and two expected values the parameters run v1, v2, id, e1, e2, matching the
// marks from SET to the end of WHERE. With an empty snapshot only the id is tested.
int updateIfUnchanged(Database& db, const QString& tablePath, const QString& idColumn, qint64 id,
                      const QStringList& columns, const QVariantList& values, const StoredValues& expected) {
    QStringList sets;
    for (const QString& c : columns) sets << c + "=?";
    QVariantList params = values;
    params << id;
    const QString cond = unchangedCondition(expected, params);
    return db.exec(QStringList{"UPDATE " + Database::table(tablePath), "SET " + sets.join(",\n"),
                               "WHERE " + idColumn + "=?" + (cond.isEmpty() ? QString() : " AND " + cond)},
                   params);
}

int deleteIfUnchanged(Database& db, const QString& tablePath, const QString& idColumn, qint64 id,
                      const StoredValues& expected) {
    QVariantList params{id};
    const QString cond = unchangedCondition(expected, params);
    return db.exec("DELETE FROM " + Database::table(tablePath) + " WHERE " + idColumn + "=?" +
                       (cond.isEmpty() ? QString() : " AND " + cond),
                   params);
}

// The write compares raw values but this compares shown texts, so the field list can be empty even
// though the write changed no row.
EditConflict findConflict(Database& db, const QString& tablePath, const QString& what, const StoredValues& old,
                          const std::optional<StoredValues>& theirs, const QVariantList& mine) {
    EditConflict c;
    c.what = what;
    c.deleted = !theirs;
    const QList<ColumnDef> layout = db.columns(tablePath);
    auto def = [&](const QString& name) -> const ColumnDef* {
        for (const ColumnDef& d : layout)
            if (d.name.compare(name, Qt::CaseInsensitive) == 0) return &d;
        return nullptr;
    };
    for (int i = 0; i < old.columns.size(); ++i) {
        const ColumnDef* d = def(old.columns[i]);
        const QString o = shownValue(old.values.value(i), d);
        const QString m = shownValue(mine.value(i), d);
        if (!theirs) {
            // For a deleted row there is nothing of theirs to compare, so the list shows the
            // clerk's own edits instead.
            if (o != m) c.fields.push_back({old.columns[i], o, QString(), m});
            continue;
        }
        const QString t = shownValue(theirs->values.value(i), d);
        // Old 2000, theirs 1750, mine 1800 is listed; old 2000, theirs 2000, mine 1800 is not, as
        // only the clerk changed it. A field both changed to the same value is listed too.
        if (t != o) c.fields.push_back({old.columns[i], o, t, m});
    }
    return c;
}

// Starts from the clerk's values and replaces just the listed fields with keepMine off, using the
// raw stored value and not its display text. The index found in theirs is used on the output, so
// mine must have the same column order.
QVariantList mergedValues(const EditConflict& c, const StoredValues& theirs, const QVariantList& mine) {
    QVariantList out = mine;
    for (const FieldConflict& f : c.fields) {
        if (f.keepMine) continue;
        const int i = int(theirs.columns.indexOf(f.column));
        if (i >= 0) out[i] = theirs.values.value(i);
    }
    return out;
}

}  // namespace focuvia::reg
