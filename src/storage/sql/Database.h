// SQL over the office's dBase tables.
//
// A Database is one in-memory SQLite connection with the "dbf" virtual-table module of
// storage/sql. A table file is named in a statement by its full path between double
// quotes, exactly as an identifier:
//
//     db.query("SELECT NRCRT, SUBSEMN FROM " + Database::table(w.table("Cereri")) +
//              " WHERE LUNACRT = ? ORDER BY SUBSEMN", {monthKey});
//
// The layer registers the virtual table on first use and finds the file whatever the
// case of its name ("Log.dbf" finds "LOG.DBF"). Statements are SQLite SQL with
// single-quoted literals; every value typed by an operator or read from an imported file
// is a bound parameter (positional "?"). Values cross the boundary as:
//   CHAR      -> QString (right-trimmed; a blank field is the empty text)
//   NUMERIC   -> qint64 when the column has no decimals, else double; blank -> NULL
//   DATE      -> QString "YYYY-MM-DD"; blank -> NULL. Writes accept "YYYY-MM-DD",
//                "dd.MM.yyyy" or a QDate parameter.
//   LOGICAL   -> qint64 1/0; blank -> NULL
// NULL is an invalid QVariant. Writing NULL to a column stores blanks.
//
// CREATE TABLE / ALTER TABLE (ADD several, DROP) / DROP TABLE on a quoted .dbf path are
// carried out by the layer itself (dBase III files, codepage Windows-1250), with the
// column types CHAR(n), DECIMAL(p,s) / NUMERIC(p,s), DATE; they are also available as
// typed calls below.
//
// A statement that changes rows is all-or-nothing, also across a crash. Errors throw
// StorageError with a message naming the file.
#pragma once

#include "storage/dbf/StorageError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <QByteArrayView>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace focuvia {

// One column of a dBase table.
struct ColumnDef {
    QString name;      // upper case, at most 10 characters
    char type = 'C';   // 'C' text, 'N' number, 'D' date, 'L' logical, 'F' float
    int width = 10;    // bytes on disk (D: 8, L: 1)
    int decimals = 0;  // for N and F

    static ColumnDef text(const QString& n, int w) { return {n, 'C', w, 0}; }
    static ColumnDef number(const QString& n, int w, int d = 0) { return {n, 'N', w, d}; }
    static ColumnDef date(const QString& n) { return {n, 'D', 8, 0}; }
};

// A fully read result: column names and rows of values.
class ResultSet {
public:
    ResultSet() = default;
    ResultSet(QStringList columns, std::vector<QVariantList> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}

    const QStringList& columns() const { return columns_; }
    int columnCount() const { return int(columns_.size()); }
    // Column position by name, compared without regard to case; -1 when absent.
    int columnIndex(const QString& name) const;
    int rowCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    const std::vector<QVariantList>& rows() const { return rows_; }
    const QVariantList& row(int r) const { return rows_.at(size_t(r)); }

    QVariant value(int r, int c) const { return rows_.at(size_t(r)).at(c); }
    QVariant value(int r, const QString& column) const;
    // Text of a value: empty for NULL, integers without decimals, others as they are.
    QString text(int r, const QString& column) const;
    double number(int r, const QString& column) const;  // NULL -> 0
    qint64 integer(int r, const QString& column) const; // NULL -> 0
    // The same by column position (a caller reading many rows finds the positions once).
    QString text(int r, int c) const;
    double number(int r, int c) const;
    qint64 integer(int r, int c) const;

    // The rows matching a predicate, as a new result (the "filter over an open result"
    // of the reports: the match is done in code, never as filter text).
    ResultSet filtered(const std::function<bool(const QVariantList&)>& keep) const;

private:
    QStringList columns_;
    std::vector<QVariantList> rows_;
};

// A row of a running query read in place, without a QVariant a value: valid only inside
// the callback of Database::forEachRow.
class RowView {
public:
    enum Kind { Null, Integer, Real, Text, Blob };
    int columnCount() const;
    QString columnName(int c) const;
    Kind kind(int c) const;
    qint64 integer(int c) const;      // the value of an Integer
    double real(int c) const;         // the value of a Real
    QByteArrayView utf8(int c) const; // the bytes of a Text
    QVariant value(int c) const;      // the value as a ResultSet holds it

    explicit RowView(void* statement) : st_(statement) {}  // a stepped sqlite3_stmt

private:
    void* st_;
};

// The rows of a query kept as read (Database::keep), for a listing or an export of
// thousands of rows: numbers as they are, texts as UTF-8 bytes of one buffer, no QVariant
// or QString a value. value, text, number and integer read a value as ResultSet does.
class KeptRows {
public:
    KeptRows() = default;
    explicit KeptRows(QStringList columns) : columns_(std::move(columns)) {}
    const QStringList& columns() const { return columns_; }
    int columnCount() const { return int(columns_.size()); }
    int columnIndex(const QString& name) const;  // without regard to case; -1 when absent
    void add(const RowView& row);
    int rowCount() const { return columns_.isEmpty() ? 0 : int(cells_.size() / size_t(columns_.size())); }
    bool isEmpty() const { return cells_.empty(); }

    RowView::Kind kind(int r, int c) const { return cell(r, c).kind; }
    qint64 rawInteger(int r, int c) const { return cell(r, c).i; }  // of an Integer
    QByteArrayView bytes(int r, int c) const;                         // of a Text
    QVariant value(int r, int c) const;
    QString text(int r, int c) const;
    double number(int r, int c) const;
    qint64 integer(int r, int c) const;

private:
    struct Cell {  // 16 bytes
        union {
            qint64 i;
            double d;
            size_t at;  // of a text in bytes_
        };
        quint32 size = 0;
        RowView::Kind kind = RowView::Null;
    };
    const Cell& cell(int r, int c) const { return cells_[size_t(r) * size_t(columns_.size()) + size_t(c)]; }
    QStringList columns_;
    std::vector<Cell> cells_;
    std::string bytes_;
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The identifier that names a table file in a statement: the path between double
    // quotes, inner double quotes doubled.
    static QString table(const QString& path);

    // Runs a statement that returns no rows; result: the number of rows changed.
    int exec(const QString& sql, const QVariantList& params = {});
    int exec(const QStringList& lines, const QVariantList& params = {});

    // Runs a query and reads all its rows.
    ResultSet query(const QString& sql, const QVariantList& params = {});
    ResultSet query(const QStringList& lines, const QVariantList& params = {});
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Walks a query row by row without keeping the rows (large scans). The callback
    // returns false to stop early.
    void forEach(const QString& sql, const QVariantList& params,
                 const std::function<bool(const QStringList& columns, const QVariantList& row)>& onRow);
    // Runs a query and keeps its rows compactly (see KeptRows).
    KeptRows keep(const QString& sql, const QVariantList& params = {});
    // The same with each row read in place (a large export that keeps only what it writes).
    void forEachRow(const QString& sql, const QVariantList& params, const std::function<bool(const RowView& row)>& onRow);

    // Writes columns of the rows a query chooses straight into the table at `path`, as one
    // change (journaled, all or nothing, seen by every workstation as one change):
    //
    //     db.updateRows(cereri, {"NR_DISP", "DATADISP"},
    //                   "SELECT rowid, ..., ? FROM " + Database::table(cereri) + " WHERE ...", {...});
    //
    // Each row of `select` is the row number (rowid) of a row of that table followed by the
    // new values of `columns`, in their order, as an UPDATE would set them. The table stays
    // locked for writing from before the query until the rows are written, so the rows
    // written are exactly the rows the query chose. Rows the query names that are deleted
    // or past the table's end are left alone; a row named twice gets its last values (and
    // is counted once). The other columns keep their bytes. A value a column cannot take
    // stops the whole change. `seen`, when given, is shown each row written as the query
    // gave it (to count some of them). Returns the number of rows written. Not inside
    // BEGIN ... COMMIT: the change is committed at once.
    int updateRows(const QString& path, const QStringList& columns, const QString& select,
                   const QVariantList& params = {}, const std::function<void(const QVariantList& row)>& seen = {});

    // The distinct texts of a text column that are not blank, in the order ORDER BY gives
    // them: the list "SELECT DISTINCT column FROM table ORDER BY column" gives without its
    // blank texts, read straight from the file. Nothing for a column that is not text.
    std::optional<QStringList> distinctTexts(const QString& path, const QString& column);

    // Table files.
    static bool tableExists(const QString& path);            // whatever the case of the name
    static QString resolvePath(const QString& path);         // the existing file's real path, or path
    void createTable(const QString& path, const QList<ColumnDef>& columns);
    void addColumns(const QString& path, const QList<ColumnDef>& columns);
    void dropColumn(const QString& path, const QString& column);
    void widenColumn(const QString& path, const QString& column, int newWidth);
    void dropTable(const QString& path);
    QList<ColumnDef> columns(const QString& path);
    // Opens the table exclusively and rewrites it without its deleted rows; false when it
    // had none and was left as it is. Throws when another process has the table open.
    bool packTable(const QString& path);
    // Writes 0 at header offset 28 and deletes the ".mdx" beside the file.
    static void dropProductionIndex(const QString& path);

    // Forgets every registered table (after files were replaced behind the layer's back).
    void reset();

    // Names every .dbf file of a folder in statements also by its bare file name without
    // extension, whatever its case ("FROM Cereri", "FROM log"); the command-line tool uses it.
    void nameTablesIn(const QString& folder);
    // Damage found while reading a table that still reads (a missing memo file); empty when
    // the table is sound. A table whose header does not fit its records is refused instead.
    QStringList problems(const QString& path);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace focuvia
