// Cell references inside formula texts, defined names and range lists, and the two ways
// the writer moves them: rows inserted into a sheet (references below move, ranges ending
// at the insertion row grow) and a formula copied to another cell (relative parts follow).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace focuvia::xlsx {

// One end of a reference. A column range ("A:C") has no row, a row range ("3:5") no column.
struct RefEnd {
    int col = 0;          // 1-based, 0 when absent
    int row = 0;          // 1-based, 0 when absent
    bool colAbs = false;  // "$" before the column
    bool rowAbs = false;  // "$" before the row
};

struct Ref {
    std::string prefix;   // the sheet prefix as written, "!" included ("'Foaie 1'!"), or empty
    std::string sheet;    // the sheet named by prefix, unquoted; empty when unqualified
    RefEnd a, b;          // b equals a for a single cell
    bool range = false;   // "a:b"
};

// A formula split into literal text and references; render() puts it back together.
class ParsedFormula {
public:
    explicit ParsedFormula(std::string_view text);
    bool hasRefs() const { return !refs_.empty(); }
    // The text with every reference passed through edit first (the parsed refs stay).
    std::string render(const std::function<void(Ref&)>& edit) const;
    std::string render() const;

private:
    std::vector<std::string> literals_;  // literals_[i] precedes refs_[i]; one more at the end
    std::vector<Ref> refs_;
};

// "A" <-> 1, "XFD" <-> 16384.
std::string columnName(int col);
int columnNumber(std::string_view letters);  // 0 when not a column
// "B12" -> (12, 2); false when the text is not a plain cell reference.
bool parseCellRef(std::string_view text, int& row, int& col);
std::string cellRefText(int row, int col);

// Rows inserted: count rows after row `row` of the sheet. References to rows below move
// down; a range ending at `row` and starting above it grows by count. growSingleRow also
// grows a range lying only on `row` (formats and validations of a copied row).
void shiftForInsert(Ref& ref, int row, int count, bool growSingleRow);
// A formula copied rowOffset rows and colOffset columns away: relative parts follow.
void shiftForCopy(Ref& ref, int rowOffset, int colOffset);

// The same for the space-separated range lists of merges, formats and validations.
std::string shiftRangeListForInsert(std::string_view list, int row, int count, bool growSingleRow);

// Sheet names compare without regard to the case of a-z.
bool sameSheetName(const std::string& a, const std::string& b);

}  // namespace focuvia::xlsx
