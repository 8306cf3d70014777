// The program's spreadsheet writer: one Office Open XML workbook (.xlsx) opened from a
// model, changed in memory and written once as a new file.
//
//   XlsxTemplate x;
//   if (!x.openTemplate(w.dataFile("Stat.xlsx"), w.tempFolder)) ...;  // working copy chosen
//   x.selectSheet(2);
//   x.replaceMarker("#JUDET", QString("Judet   12 - Cluj"));           // whole cell or in text
//   x.setCell(5, 3, 1234.5);                                            // typed value
//   x.fillRows(rows);                                                    // the "#DBF" marker row
//   x.finishWorkbook();                                                  // writes workingCopy()
//
// Markers of a model: any text (by convention "[DISPNR]" or "#JUDET") replaced by
// replaceMarker; in one row, "#DBF" marks the row repeated per record, "%NRCRT" receives
// the running number and "#" + column name the column's value. The marker row's other
// cells (formulas, fixed texts, styles) are copied with it.
//
// Values are typed: a QString is text; integers and doubles are numbers; a QDate (or an
// ISO "YYYY-MM-DD" text going into a date-formatted cell while rows are filled, or into a
// column named in FillOptions::dateColumns) becomes its serial day number, which a
// date-formatted cell shows as a date. An invalid QVariant or an empty text empties the
// cell's value and keeps its style.
//
// Everything the writer does not touch survives as the model had it: shared strings,
// shared formulas, styles, drawings and every unknown part. On changed sheets (and sheets
// whose formulas name one) every formula gets the value the writer can compute itself
// (numbers, references and ranges, + - * /, SUM, ROUND, IF on a comparison; see
// FormulaEval.h), so readers that do not recalculate show the totals; other formulas
// keep no value. The calculation chain is dropped and full recalculation on load is
// flagged in the workbook, so a spreadsheet computes everything again when it opens it.
//
// Errors (an unreadable model, a damaged part, a failed write, an operation without an
// open workbook) throw XlsxError with a Romanian text naming the file.
#pragma once

#include "storage/sql/Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>

namespace focuvia {

namespace xlsx {
class RowSpool;
}

class XlsxError : public std::runtime_error {
public:
    explicit XlsxError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The text of an operation called without an open workbook.
inline constexpr const char* kXlsxNoOpenFile = "There is no open file";

class XlsxTemplate {
public:
    XlsxTemplate();
    ~XlsxTemplate();
    XlsxTemplate(const XlsxTemplate&) = delete;
    XlsxTemplate& operator=(const XlsxTemplate&) = delete;

    // Reads the model into memory and makes sheet 1 active; the working copy is a fresh
    // name "XLSTmp<n>.xlsx" in tempFolder (created when missing), not yet written.
    // false when no file exists at modelPath (nothing else changes, no working copy).
    // A file that is not a readable workbook throws XlsxError.
    bool openTemplate(const QString& modelPath, const QString& tempFolder);
    bool isOpen() const;
    // The file finishWorkbook writes (empty before the first openTemplate).
    QString workingCopy() const;

    int sheetCount() const;
    QString sheetName(int n) const;   // n from 1
    int activeSheet() const;          // from 1
    // Sheet n (from 1) becomes active when the workbook has at least n sheets; otherwise
    // nothing changes.
    void selectSheet(int n);

    // Removes every sheet after the first (with its part, relationships and sheet-local
    // names) and makes the first active.
    void removeSheetsAfterFirst();

    // Zero value: what a numeric field equal to 0 writes while rows are filled. The empty
    // text (the cell is emptied) after each openTemplate; set QVariant(0) to write 0.
    void setZeroValue(const QVariant& value);
    QVariant zeroValue() const;

    // On the active sheet, every cell whose text equals marker (a-z compared without case)
    // receives value with its type; in other cells every occurrence of the marker is
    // replaced by the value's text. Cells holding formulas are not touched.
    // Result: the number of cells changed.
    int replaceMarker(const QString& marker, const QVariant& value);

    // Cell (row, column) of the active sheet, both from 1, receives value with its type.
    void setCell(int row, int column, const QVariant& value);
    // The cell's text as the spreadsheet shows its stored value (numbers in their
    // shortest form, shared and inline strings, a formula's cached result when any);
    // empty for an empty or missing cell.
    QString cellText(int row, int column) const;
    // The cell's formula without the leading "=", empty when it has none.
    QString cellFormula(int row, int column) const;

    // Copies row `row` count times in place (rows row .. row+count equal it: values,
    // relative formulas, styles, merges) and moves the rows below down by count.
    // References of every formula, defined name, merged range, conditional format and
    // data validation to rows below are moved; ranges ending at `row` are extended over
    // the new rows. count < 1 inserts nothing.
    void insertRows(int row, int count);

    struct FillOptions {
        QStringList dateColumns;  // columns whose ISO text is written as a date serial
    };
    // Fills the marker row of the active sheet from the rows of a result, in their order.
    // Without a "#DBF" cell nothing changes; an empty result empties the marker row.
    // Result: the marker row (from 1), 0 when there is none.
    int fillRows(const ResultSet& rows, const FillOptions& options);
    int fillRows(const ResultSet& rows) { return fillRows(rows, FillOptions{}); }
    // The same fill for rows kept in a spool, for lists of any length: the rows are made
    // one at a time while finishWorkbook writes the sheet, so the memory does not grow
    // with them. The workbook written is the one fillRows gives. Any later call that
    // reads or changes the sheet's cells (or moves rows its formulas name) fills the rows
    // in memory first, as fillRows would have.
    int fillRows(std::shared_ptr<const xlsx::RowSpool> rows, const FillOptions& options);

    // Writes the workbook to workingCopy() (never over an existing file) and releases it.
    // Showing the result on the desktop is the caller's (Operator::openOnDesktop).
    // Result: the path written.
    QString finishWorkbook();

    // Serial day number of a date as the spreadsheet counts (1900 date system).
    static double dateSerial(const QDate& date);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace focuvia
