// Edit conflicts between workstations: the editor keeps the stored values of the row it
// opened; its write goes through only when the row still holds them, tested in the same
// statement as the write (so under the table's write lock: nothing slips in between).
// When another workstation changed or deleted the row since, nothing is overwritten: the
// clerk sees the fields the other changed (old -> theirs -> mine) and keeps theirs, keeps
// mine field by field, or cancels.
#pragma once

#include "core/Operator.h"
#include "storage/sql/Database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

namespace focuvia::reg {

// A row's written columns as they were read (raw values of the storage layer, in the
// order of the column list they were read with).
struct StoredValues {
    QStringList columns;
    QVariantList values;
    QVariant value(const QString& column) const;
};

// One field the other workstation changed.
struct FieldConflict {
    QString column;
    QString old, theirs, mine;  // as shown
    bool keepMine = true;       // the clerk's choice for this field
};

struct EditConflict {
    QString what;                     // "cererea 12 - POPESCU ION", "membrul POPESCU ANA"
    bool deleted = false;             // the other workstation deleted the row
    std::vector<FieldConflict> fields;
};

enum class ConflictChoice { KeepTheirs, KeepMine, Cancel };
// The clerk's answer; for KeepMine the fields' keepMine say which of mine are written.
using ConflictResolver = std::function<ConflictChoice(EditConflict&)>;

inline constexpr const char* kConflictTitle = "Modificare pe alt calculator";
// The message text: what changed, one line per field "TOTAL: 2000 -> 1750 -> 1800".
QString conflictText(const EditConflict& c);
// The resolver without a window of its own: the message with Da (keep mine, every field),
// Nu (keep theirs) and Renunt.
ConflictChoice askConflictByMessage(Operator& op, EditConflict& c);

// The text a value is shown and compared as, for a column of the given layout (numbers
// with the column's decimals, dates dd.MM.yyyy, blank "").
QString shownValue(const QVariant& v, const ColumnDef* column);

// The values of `columns` of the row `idColumn` = id of a table; nullopt when the row is
// not there.
std::optional<StoredValues> readStored(Database& db, const QString& tablePath, const QString& idColumn, qint64 id,
                                       const QStringList& columns);
// UPDATE table SET columns = values WHERE idColumn = id AND every column of `expected` still
// holds its value: one statement. Rows changed (0: changed or deleted meanwhile).
int updateIfUnchanged(Database& db, const QString& tablePath, const QString& idColumn, qint64 id,
                      const QStringList& columns, const QVariantList& values, const StoredValues& expected);
// DELETE ... WHERE idColumn = id AND the row still holds `expected`.
int deleteIfUnchanged(Database& db, const QString& tablePath, const QString& idColumn, qint64 id,
                      const StoredValues& expected);

// The conflict between what was read (old), what is stored now (theirs, nullopt when
// deleted) and what is to be written (mine): the fields where theirs differs from old.
EditConflict findConflict(Database& db, const QString& tablePath, const QString& what, const StoredValues& old,
                          const std::optional<StoredValues>& theirs, const QVariantList& mine);
// The values to write after KeepMine: mine where the other did not change a field or the
// clerk kept mine, theirs elsewhere.
QVariantList mergedValues(const EditConflict& c, const StoredValues& theirs, const QVariantList& mine);

}  // namespace focuvia::reg
