// The register's list, search, sort, deletion and the number-of-months change.
#include "applications/register/RegisterList.h"

#include "applications/seal/Seal.h"
#include "applications/register/MonthIndex.h"
#include "core/Helpers.h"
#include "core/TextMatch.h"
#include "storage/Queries.h"

#include <QDate>

namespace focuvia::reg {

// Shows one month of applications as a grid, and lets the user sort, search, delete a row or
// change the number of months. The column table drives the query, the headings, the cell texts and
// the export, so its order is the order on screen. Data runs from reload, which reads the month,
// to refilter, which keeps the positions of the rows that match the search; the other methods
// address rows by their position in that filtered list. Deleting and changing months both ask the
// seal for permission before writing and finish it afterwards.
const std::vector<GridColumn>& gridColumns() {
    static const std::vector<GridColumn> all{
        {"NR_CERE", "Nr.", "Cererea", true},
        {"DATACERE", "Data", "Cererea", false},
        {"LUNADECLS", "Incepand cu luna", "", false},
        {"NR_LUNI", "Nr. luni", "", true},
        {"SUBSEMN", "Nume si prenume", "Solicitant", false},
        {"CNP", "", "Solicitant", false},
        {"TITE", "Titular", "", false},
        {"LOCALIT", "Localitatea", "", false},
        {"ADRESA", "Adresa", "", false},
        {"NR_DISP", "Nr.", "Dispozitia", false},
        {"DATADISP", "Data", "Dispozitia", false},
        {"CUMODIF", "Cu modif.", "Dispozitia", false},
        {"STATUT", "Statut", "", false},
        {"NR_MEMBRI", "Nr. membri", "", true},
        {"TVENIT", "Total venit", "", true},
        {"VENITM", "Venit mediu", "", true},
        {"CUANTUM", "Cuantum lunar", "", true},
        {"TOTAL", "Total ajutor", "", true},
        {"CUAJUT", "Cu ajutor", "", false},
        {"SUMAL", "Lemne", "Suplimente", true},
        {"SUMAG", "Gaze", "Suplimente", true},
        {"SUMAT", "Termica", "Suplimente", true},
        {"SUMAE", "Electrica", "Suplimente", true},
        {"FURNG", "Furnizor", "Detalii Contract", false},
        {"CODCLG", "Cod de client", "Detalii Contract", false},
        {"PODG", "POD", "Detalii Contract", false},
        {"L416", "", "Alte ajutoare", false},
        {"ASF", "", "Alte ajutoare", false},
        {"STCIV", "Stare civila", "Situatie control", false},
        {"SITSCOL", "Situatie scolara", "Situatie control", false},
        {"NRCAM", "Numar camere", "Situatie control", true},
        {"ASIG", "Asigurare locuinta", "Situatie control", false},
        {"SITPROF", "Situatie profesionala", "Situatie control", false},
        {"COPII14", "0-14 ani", "Numar copii", true},
        {"COPII18", "14-18 ani", "Numar copii", true},
    };
    return all;
}

// Names match in any letter case. The pointer leads into the static table, so it may be kept; an
// unknown name gives nullptr.
static const GridColumn* findColumn(const QString& name) {
    for (const GridColumn& c : gridColumns())
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Reads the month again in the current order, then rebuilds all that was derived from the old
// rows: the decimals set, the name column's position and the visible list.
void RegisterList::reload() {
    // Only what the grid shows (and the row's identifier): a month of thousands of rows
    // is read faster without the columns nobody sees.
    static const QString columns = [] {
        // Neither name is a grid column: NRCRT identifies the row and LUNADEC is what the computed
        // month column is made from. The computed column is left out because its text is worked
        // out in cellText.
        QStringList c{"NRCRT", "LUNADEC"};
        for (const GridColumn& g : gridColumns())
            if (QLatin1String(g.name) != QLatin1String(kComputedMonthColumn)) c << QString::fromLatin1(g.name);
        return c.join(",");
    }();
    // Taken before the query, so that seedMonth can tell whether the file changed while the rows
    // were being read.
    const FileState at = fileState(env_.w.table("Cereri"));
    // A blank number sorts as the 0 it stands for, among the zeros.
    const GridColumn* sorted = findColumn(sort_);
    // The name goes into the SQL text as it stands; sortBy stores only names taken from the grid's
    // table.
    const QString order = sorted && sorted->numeric ? zeroIfBlank(sort_) : sort_;
    rows_ = env_.db.query(QStringList{"SELECT " + columns + " FROM " + env_.cereri(), "WHERE LUNACRT=?",
                                      "ORDER BY " + order},
                          {env_.monthKey()});
    withDecimals_.clear();
    // Numeric columns with decimals are noted, so that a blank in them is shown as "0.00" and not
    // as "0".
    for (const ColumnDef& c : env_.db.columns(env_.w.table("Cereri")))
        if (c.type != 'C' && c.type != 'D' && c.type != 'L' && c.decimals > 0) withDecimals_.insert(c.name);
    subsemnColumn_ = rows_.columnIndex("SUBSEMN");
    // What was just read answers the editor's checks until the file changes.
    std::vector<MonthEntry> entries;
    // Built from the full result and not from the visible rows: the checks need every application
    // of the month, whatever the search hides.
    entries.reserve(size_t(rows_.rowCount()));
    const int idCol = rows_.columnIndex("NRCRT"), cnpCol = rows_.columnIndex("CNP"), nrCol = rows_.columnIndex("NR_CERE");
    for (const QVariantList& r : rows_.rows())
        entries.push_back({r.at(idCol).toLongLong(), r.at(cnpCol).toString(), r.at(nrCol).toLongLong()});
    seedMonth(env_.w, env_.monthKey(), at, std::move(entries));
    // The visible list holds positions in the rows just replaced, so it must be rebuilt before
    // anything reads it.
    refilter();
}

// Returns false, with the order unchanged, for an unknown column, for the computed month, which is
// not in the query, and for an empty list.
bool RegisterList::sortBy(const QString& column) {
    const GridColumn* c = findColumn(column);
    if (!c || column.compare(kComputedMonthColumn, Qt::CaseInsensitive) == 0 || rows_.isEmpty()) return false;
    // Stores the table's own spelling, whatever letter case the caller used.
    sort_ = QString::fromLatin1(c->name);
    reload();
    return true;
}

// Works on the rows already read, without a query; an empty text shows them all again.
void RegisterList::setSearch(const QString& text) {
    search_ = text;
    prefix_ = NamePrefix(text);
    refilter();
}

void RegisterList::refilter() {
    // Rows are visited in query order, so the filtered list keeps the sort order.
    visible_.clear();
    visible_.reserve(size_t(rows_.rowCount()));
    const auto& all = rows_.rows();
    for (int r = 0; r < int(all.size()); ++r) {
        if (!search_.isEmpty()) {
            const QString name = subsemnColumn_ < 0 ? QString() : all[size_t(r)].at(subsemnColumn_).toString();
            if (!prefix_.matches(name)) continue;
        }
        visible_.push_back(r);
    }
}

qint64 RegisterList::nrcrt(int shown) const { return rows_.integer(sourceRow(shown), "NRCRT"); }

// Gives the position in the filtered list, or -1 when the application is hidden by the search or
// not among the rows read.
int RegisterList::indexOf(qint64 id) const {
    const int col = rows_.columnIndex("NRCRT");
    if (col < 0) return -1;
    for (int i = 0; i < count(); ++i)
        if (rows_.value(sourceRow(i), col).toLongLong() == id) return i;
    return -1;
}

// Accepts a date value or its stored text: "2023-11-05" becomes "05.11.2023". Text that is not a
// date is shown unchanged, so the user still sees what the table holds.
static QString displayDate(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), "yyyy-MM-dd");
    return d.isValid() ? d.toString("dd.MM.yyyy") : v.toString();
}

QString RegisterList::cellText(int shown, const QString& name) const {
    const int r = sourceRow(shown);
    // Must come before the column lookup, which would not find this name in the query's result and
    // would give an empty cell.
    if (name == kComputedMonthColumn) return MonthText(int(rows_.integer(r, "LUNADEC")));
    const int c = rows_.columnIndex(name);
    if (c < 0) return {};
    const QVariant v = rows_.value(r, c);
    if (name == "DATACERE" || name == "DATADISP") return displayDate(v);
    // Blank dates were answered above; here a blank text stays empty while a blank number gets its
    // zero.
    if (!v.isValid() || v.isNull()) {
        // A number left blank by another program is shown as the 0 this program writes.
        const GridColumn* g = findColumn(name);
        if (!g || !g->numeric) return {};
        return withDecimals_.contains(name.toUpper()) ? QStringLiteral("0.00") : QStringLiteral("0");
    }
    // Two decimals for every floating value: 12.5 is shown as "12.50".
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'f', 2);
    return v.toString();
}

QString RegisterList::cellText(int shown, int column) const {
    return cellText(shown, QString::fromLatin1(gridColumns().at(size_t(column)).name));
}

// Returns nothing when no row was deleted: a bad position, a refusal by the user or by the seal.
// Otherwise it returns the position to select next, with -1 for a list that is now empty.
std::optional<int> RegisterList::deleteRow(int shown) {
    if (shown < 0 || shown >= count()) return std::nullopt;
    const int r = sourceRow(shown);
    const QString name = rows_.text(r, "SUBSEMN");
    if (env_.op.message("Stergere cerere", "\rDoriti sa stergem cererea lui " + name + "?", BtnDa | BtnNu,
                        KindWarning) != ResultDa)
        return std::nullopt;
    seal::SealGate gate(env_.w, env_.settings, env_.op);
    seal::SealedChange change(env_.db, env_.w, env_.settings, gate, env_.monthKey(), "Stergere cerere");
    // Must be asked before the first write; leaving here keeps the log, the application and its
    // members untouched.
    if (!change.allowed()) return std::nullopt;
    env_.log("Stergere Cerere " + QString::number(rows_.integer(r, "NR_CERE")) + "/" +
             displayDate(rows_.value(r, "DATACERE")) + " - " + name);
    // Both identifiers are read before reload replaces the rows. The row above is remembered by
    // identifier because positions shift: deleting position 3 selects the former position 2, and
    // deleting position 0 selects the new first row.
    const qint64 before = shown > 0 ? nrcrt(shown - 1) : -1;
    const qint64 id = nrcrt(shown);
    env_.db.exec(QStringList{"DELETE FROM " + env_.cereri(), "WHERE NRCRT=?"}, {id});
    // Members are tied to the application only through NRCRT, so without this step they would stay
    // in Oameni with no application.
    env_.db.exec(QStringList{"DELETE FROM " + env_.oameni(), "WHERE NRCRT=?"}, {id});
    change.finish();
    reload();
    if (before >= 0) return indexOf(before);
    return count() > 0 ? 0 : -1;
}

// Exports what the user sees: only the rows that pass the search, in the current order and with
// the same texts as the grid. Bands, titles and numeric flags are filled in one loop so that they
// line up with the cells.
GridData RegisterList::gridData(const QString& header, const QString& footer, const QDate& created) const {
    GridData g;
    for (const GridColumn& c : gridColumns()) {
        g.bands << QString::fromLatin1(c.band);
        g.titles << c.caption();
        g.numeric << c.numeric;
    }
    g.rows.reserve(count());
    for (int i = 0; i < count(); ++i) {
        QStringList row;
        for (const GridColumn& c : gridColumns()) row << cellText(i, QString::fromLatin1(c.name));
        g.rows << row;
    }
    g.header = header;
    g.footer = footer;
    g.createdAt = created;
    return g;
}

// A blank field means 0. Whole numbers from 0 to 5 pass; "6", "-1" and "2.5" give the hint at the
// field and no value.
std::optional<int> monthsDialogValue(Operator& op, FieldMap& fields, const QString& text) {
    const QString t = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
    bool ok = false;
    const int d = t.toInt(&ok);
    if (!ok || d < 0 || d > 5) {
        op.problemHint("Numar de luni incorect!", fields("NrLuniE"));
        return std::nullopt;
    }
    return d;
}

// Sets the number of months on all applications of the working month. It does not touch a list
// already on screen, which keeps its old values until its next reload.
bool changeMonthsOfMonth(RegisterEnv& env, int d) {
    // A full month text such as "11.2023" has seven characters; anything shorter means that no
    // month was chosen.
    if (env.workingMonth().size() < 7) {
        env.op.message("Recalculare cereri", "\rAlegeti mai intai o luna de la butonul Perioada!", BtnOK, KindError);
        return false;
    }
    const int key = env.monthKey();
    seal::SealGate gate(env.w, env.settings, env.op);
    seal::SealedChange change(env.db, env.w, env.settings, gate, key, "Modificare Numar luni");
    if (!change.allowed()) return false;
    env.op.setProgressText("Recalculez cererile...");
    env.op.setProgressMaximum(1);
    env.op.progressShow();
    // Only approved or modified applications have CUAJUT set, to X or to blank when d is 0, but
    // TOTAL and NR_LUNI change for all of them. With a CUANTUM of 150 and d = 3, TOTAL becomes
    // 450; a blank CUANTUM counts as 0. The parameters follow the order of the question marks, so
    // d appears twice.
    try {
        // One statement for the whole month, so that a failure leaves no month half changed.
        env.db.exec(QStringList{"UPDATE " + env.cereri(),
                                "SET CUAJUT=CASE WHEN STATUT='APROBAT' OR STATUT='MODIFICAT' THEN ? ELSE CUAJUT END,",
                                "TOTAL=?*" + zeroIfBlank("CUANTUM") + ",", "NR_LUNI=?", "WHERE LUNACRT=?"},
                    {d != 0 ? QStringLiteral("X") : QString(), d, d, key});
    } catch (...) {
        // The progress window is closed before the error goes on to the caller; finish and the
        // success message are then not reached.
        env.op.progressHide();
        throw;
    }
    change.finish();
    env.op.progressStep();
    env.op.progressHide();
    env.op.message("Modificare Numar luni", "Recalcularea s-a incheiat cu succes!", BtnOK, KindInfo);
    env.log("Modificare Numar luni.");
    return true;
}

}  // namespace focuvia::reg
