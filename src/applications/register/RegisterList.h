// The register ("Lista Cereri") without its window: the list of the working month with
// its computed month column, the grid's columns, the prefix search, the sort line, the
// deletion of an application, and the month-wide change of the number of months.
#pragma once

#include "applications/register/GridExport.h"
#include "applications/register/RegisterEnv.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace focuvia::reg {

// One grid column: the column name, its title (empty: the name is shown), the band above.
struct GridColumn {
    const char* name;
    const char* title;
    const char* band;
    bool numeric;
    QString caption() const { return QString::fromLatin1(*title ? title : name); }
};
const std::vector<GridColumn>& gridColumns();
inline constexpr const char* kComputedMonthColumn = "LUNADECLS";

class RegisterList {
public:
    explicit RegisterList(RegisterEnv& env) : env_(env) {}

    // Runs the list query of the working month with the current sort line and keeps the
    // search filter.
    void reload();
    // A click on a column title: "ORDER BY <column>" and a reload; ignored for the
    // computed column and for a name that is not a grid column, or an empty list.
    bool sortBy(const QString& column);
    const QString& sortColumn() const { return sort_; }

    // "Cauta Solicitant": the rows whose SUBSEMN begins with text (taken literally,
    // without regard to case); an empty text shows every row.
    void setSearch(const QString& text);
    const QString& search() const { return search_; }

    // The rows shown (after the search), in the displayed order.
    int count() const { return int(visible_.size()); }                  // "Total cereri"
    int allCount() const { return rows_.rowCount(); }
    const ResultSet& rows() const { return rows_; }
    int sourceRow(int shown) const { return visible_.at(size_t(shown)); }
    qint64 nrcrt(int shown) const;
    // Index of the shown row with this NRCRT, or -1.
    int indexOf(qint64 nrcrt) const;
    // The text of a grid cell as displayed (dates dd.MM.yyyy, the computed month column).
    QString cellText(int shown, int column) const;
    QString cellText(int shown, const QString& columnName) const;

    // "&Sterge cerere" on the shown row: the question, the log entry, the two deletions
    // and the reload. The result is the shown row to select next (-1: none), or nullopt
    // when nothing was deleted.
    std::optional<int> deleteRow(int shown);

    // The grid as displayed, for "E&xporta tabel".
    GridData gridData(const QString& header, const QString& footer, const QDate& created) const;

private:
    void refilter();

    RegisterEnv& env_;
    ResultSet rows_;
    QString sort_ = "SUBSEMN";
    QString search_;
    std::vector<int> visible_;
    int subsemnColumn_ = -1;
    QSet<QString> withDecimals_;  // number columns of the table that have decimals
};

// "Modifica Nr.luni ajutor": the dialog's check of the new number ("" is 0); nullopt and
// the hint "Numar de luni incorect!" at "NrLuniE" when outside 0..5.
std::optional<int> monthsDialogValue(Operator& op, FieldMap& fields, const QString& text);
// The month-wide change to d: the working-month check, the progress window, the update,
// the message "Recalcularea s-a incheiat cu succes!" and the log entry. false when it did
// not run (no working month).
bool changeMonthsOfMonth(RegisterEnv& env, int d);

}  // namespace focuvia::reg
