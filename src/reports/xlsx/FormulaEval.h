// The values the writer can compute itself for the formulas of a workbook, so that a
// reader that does not recalculate (file previews, mail and phone viewers, import tools)
// shows the totals: numbers, cell references and ranges (also of other sheets), + - * /,
// SUM, ROUND, and IF on a comparison. Anything else is Unknown and keeps no value; the
// spreadsheet computes it when it opens the file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace focuvia::xlsx {

struct CellValue {
    enum Kind { Blank, Number, Text, Boolean, Unknown };
    Kind kind = Blank;
    double number = 0;  // Number; Boolean as 1 or 0
    std::string text;   // Text

    static CellValue blank() { return {}; }
    static CellValue of(double x) { return {Number, x, {}}; }
    static CellValue ofText(std::string t) { return {Text, 0, std::move(t)}; }
    static CellValue ofBool(bool b) { return {Boolean, b ? 1.0 : 0.0, {}}; }
    static CellValue unknown() { return {Unknown, 0, {}}; }
};

// The value of one cell: sheet is the sheet named in the reference, empty for the
// formula's own sheet.
using CellLookup = std::function<CellValue(const std::string& sheet, int row, int col)>;

// Evaluates a formula text (without the leading "="). Unknown for any function, operator
// or value outside the list above, for a division by zero, for text used as a number and
// for a range larger than maxRangeCells.
CellValue evaluateFormula(std::string_view formula, const CellLookup& lookup, long maxRangeCells = 200000);

}  // namespace focuvia::xlsx
