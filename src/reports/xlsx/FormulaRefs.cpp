// The reference scanner of formula texts. It knows just enough of the formula grammar to
// find references safely: string literals, quoted sheet names, bracketed parts (tables,
// external books) and function names are passed over untouched.
#include "reports/xlsx/FormulaRefs.h"

#include <algorithm>
#include <cctype>

namespace focuvia::xlsx {

namespace {

// The size of an xlsx worksheet, whose last column is XFD. Anything beyond these limits is not
// read as a reference, and shifted ranges are held within them.
constexpr int kMaxRow = 1048576;
constexpr int kMaxCol = 16384;

// Characters that can belong to one name or reference token. Bytes from 0x80 up are included so
// that UTF-8 letters, as in a sheet name with diacritics, do not split a word.
bool isIdentChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '\\' || c >= 0x80;
}
bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// One end at s[i]: [$]letters[$]digits, [$]letters, or [$]digits.
bool parseEnd(std::string_view s, size_t& i, RefEnd& e) {
    size_t j = i;
    RefEnd r;
    bool abs1 = false;
    if (j < s.size() && s[j] == '$') { abs1 = true; ++j; }
    size_t l0 = j;
    while (j < s.size() && isAsciiLetter(s[j]) && j - l0 < 4) ++j;
    size_t letters = j - l0;
    // The loop above takes up to four letters just so that a longer word is seen and refused here,
    // instead of having its first three letters taken for a column.
    if (letters > 3) return false;
    if (letters > 0) {
        r.col = columnNumber(s.substr(l0, letters));
        if (r.col == 0 || r.col > kMaxCol) return false;
        r.colAbs = abs1;
        // The first "$" belonged to the column, so the flag is cleared for a possible second one
        // before the row. In "$5", with no letters, it stays set and marks the row.
        abs1 = false;
        if (j < s.size() && s[j] == '$') { abs1 = true; ++j; }
    }
    size_t d0 = j;
    while (j < s.size() && isDigit(s[j]) && j - d0 < 8) ++j;
    size_t digits = j - d0;
    if (digits > 0) {
        if (s[d0] == '0') return false;
        long v = std::stol(std::string(s.substr(d0, digits)));
        // At most eight digits are read, which keeps stol within range. As a leading zero is
        // refused, eight digits always exceed the row limit, so a longer number cannot pass as its
        // own beginning.
        if (v > kMaxRow) return false;
        r.row = int(v);
        r.rowAbs = abs1;
    } else if (abs1) {
        return false;  // "$A$" or a lone "$"
    }
    if (letters == 0 && digits == 0) return false;
    e = r;
    i = j;
    return true;
}

// A reference at s[i] (after any sheet prefix). On success i is past it.
bool parseRef(std::string_view s, size_t& i, Ref& ref) {
    size_t j = i;
    RefEnd a, b;
    if (!parseEnd(s, j, a)) return false;
    bool range = false;
    if (j < s.size() && s[j] == ':') {
        size_t k = j + 1;
        RefEnd e;
        // Both ends must have the same shape: A1:B2, A:C or 1:5. In "A1:INDEX(B1:B9,2)" the second
        // end does not parse, so A1 is taken as a single reference and the colon stays ordinary
        // text.
        if (parseEnd(s, k, e) && (e.col != 0) == (a.col != 0) && (e.row != 0) == (a.row != 0)) {
            b = e;
            range = true;
            j = k;
        }
    }
    if (!range) {
        // A lone column ("A") or row ("12") is a name or a number, not a reference.
        if (a.col == 0 || a.row == 0) return false;
        b = a;
    }
    if (j < s.size()) {
        unsigned char n = s[j];
        // What follows can show that this was no reference: LOG10( is a function, Q1_total a name,
        // and "A1!" the start of a sheet prefix.
        if (isIdentChar(n) || n == '(' || n == '!' || n == '[') return false;
    }
    ref.a = a;
    ref.b = b;
    ref.range = range;
    i = j;
    return true;
}

// A row or column of 0 means that part was not given, so A:C and 1:5 are written back without the
// missing half.
void writeEnd(std::string& out, const RefEnd& e) {
    if (e.col) {
        if (e.colAbs) out += '$';
        out += columnName(e.col);
    }
    if (e.row) {
        if (e.rowAbs) out += '$';
        out += std::to_string(e.row);
    }
}

std::string lowerAscii(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Columns count in base 26 without a zero digit, hence the col - 1. For 28, 27 % 26 = 1 gives B,
// then 27 / 26 = 1 gives A: "AB". Zero or a negative number gives an empty text.
std::string columnName(int col) {
    std::string s;
    while (col > 0) {
        int r = (col - 1) % 26;
        s.insert(s.begin(), char('A' + r));
        col = (col - 1) / 26;
    }
    return s;
}

// The inverse of columnName, in either case: AB is 1 * 26 + 2 = 28. 0 means the letters are not a
// column. Three letters reach 18278 (ZZZ), beyond the sheet, so parseEnd compares the result with
// kMaxCol.
int columnNumber(std::string_view letters) {
    if (letters.empty() || letters.size() > 3) return 0;
    int n = 0;
    for (char c : letters) {
        if (!isAsciiLetter(static_cast<unsigned char>(c))) return 0;
        n = n * 26 + (std::toupper(static_cast<unsigned char>(c)) - 'A' + 1);
    }
    return n;
}

// The whole text must be one cell; ranges, lone columns and trailing characters are refused. "$"
// marks are accepted and dropped. row and col are left alone on failure.
bool parseCellRef(std::string_view text, int& row, int& col) {
    size_t i = 0;
    RefEnd e;
    if (!parseEnd(text, i, e) || i != text.size() || e.col == 0 || e.row == 0) return false;
    row = e.row;
    col = e.col;
    return true;
}

std::string cellRefText(int row, int col) { return columnName(col) + std::to_string(row); }

// Splits the text into references and the literal pieces around them, with literals_[i] standing
// before refs_[i] and one more literal at the end. "SUM(A1:A3)*B2" gives the literals "SUM(", ")*"
// and an empty one. Each reference found must therefore push exactly one literal, even an empty
// one, or render() would misplace the text.
ParsedFormula::ParsedFormula(std::string_view s) {
    std::string lit;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = s[i];
        if (c == '"') {  // string literal, "" inside
            size_t j = i + 1;
            while (j < n) {
                if (s[j] == '"') {
                    if (j + 1 < n && s[j + 1] == '"') { j += 2; continue; }
                    ++j;
                    break;
                }
                ++j;
            }
            lit.append(s.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '[') {  // table or external-book part
            // Brackets nest in table references such as T[[x],[y]], so the part ends only when the
            // depth returns to 0. Anything inside that looks like a cell stays literal text.
            int depth = 0;
            size_t j = i;
            while (j < n) {
                if (s[j] == '[') ++depth;
                else if (s[j] == ']' && --depth == 0) { ++j; break; }
                ++j;
            }
            lit.append(s.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '\'') {  // quoted sheet name
            size_t j = i + 1;
            std::string name;
            while (j < n) {
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') { name += '\''; j += 2; continue; }
                    break;
                }
                name += s[j++];
            }
            if (j < n && j + 1 < n && s[j + 1] == '!') {
                size_t k = j + 2;
                Ref ref;
                if (parseRef(s, k, ref)) {
                    // The prefix keeps the source spelling, with quotes, doubled apostrophes and
                    // "!", for writing back; sheet holds the plain name for comparisons.
                    ref.prefix = std::string(s.substr(i, j + 2 - i));
                    ref.sheet = name;
                    literals_.push_back(std::move(lit));
                    lit.clear();
                    refs_.push_back(std::move(ref));
                    i = k;
                    continue;
                }
            }
            // No reference followed, so only the quoted part is copied and scanning resumes after
            // it. The min covers a quote that is never closed.
            size_t end = std::min(n, j + 1);
            lit.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        if (isIdentChar(c)) {
            // An unqualified reference, a sheet-qualified one, or another token.
            size_t j = i;
            while (j < n && isIdentChar(s[j]) && s[j] != '$') ++j;
            if (j < n && s[j] == '!' && j > i) {
                size_t k = j + 1;
                Ref ref;
                if (parseRef(s, k, ref)) {
                    ref.prefix = std::string(s.substr(i, j + 1 - i));
                    ref.sheet = ref.prefix.substr(0, ref.prefix.size() - 1);
                    literals_.push_back(std::move(lit));
                    lit.clear();
                    refs_.push_back(std::move(ref));
                    i = k;
                    continue;
                }
            }
            size_t k = i;
            Ref ref;
            if (parseRef(s, k, ref)) {
                literals_.push_back(std::move(lit));
                lit.clear();
                refs_.push_back(std::move(ref));
                i = k;
                continue;
            }
            // The token is consumed whole, so the scan never restarts inside a word: in "total_A1"
            // the A1 is not mistaken for a cell.
            size_t e = i;
            while (e < n && isIdentChar(s[e])) ++e;
            if (e == i) e = i + 1;
            lit.append(s.substr(i, e - i));
            i = e;
            continue;
        }
        lit += char(c);
        ++i;
    }
    // The closing literal is stored even when empty, as render() ends with literals_.back().
    literals_.push_back(std::move(lit));
}

std::string ParsedFormula::render(const std::function<void(Ref&)>& edit) const {
    std::string out;
    for (size_t i = 0; i < refs_.size(); ++i) {
        out += literals_[i];
        // The edit works on a copy, so the same parsed formula can be rendered again with other
        // edits. The output takes the sheet from prefix; changing only sheet in the edit has no
        // effect on the text. Column letters come out in upper case.
        Ref r = refs_[i];
        if (edit) edit(r);
        out += r.prefix;
        writeEnd(out, r.a);
        if (r.range) {
            out += ':';
            writeEnd(out, r.b);
        }
    }
    out += literals_.back();
    return out;
}

std::string ParsedFormula::render() const { return render(nullptr); }

// Adjusts a reference for count rows inserted below the given row. With row 5 and count 2, A6
// becomes A8, A5 stays, and A3:A10 becomes A3:A12. A range ending exactly at the row grows too,
// A2:A5 to A2:A7, so a total takes in the new rows; one lying wholly on row 5 grows only with
// growSingleRow. "$" marks make no difference here, as the cells themselves move.
void shiftForInsert(Ref& ref, int row, int count, bool growSingleRow) {
    if (count <= 0 || ref.a.row == 0) return;  // column ranges never move
    // lo and hi refer to the ends by position, so a range written backwards, such as A10:A1, is
    // adjusted correctly and keeps its written order.
    RefEnd& lo = ref.a.row <= ref.b.row ? ref.a : ref.b;
    RefEnd& hi = ref.a.row <= ref.b.row ? ref.b : ref.a;
    if (!ref.range) {
        if (ref.a.row > row) ref.a.row += count;
        ref.b = ref.a;
        return;
    }
    const int loRow = lo.row, hiRow = hi.row;
    if (loRow > row) lo.row += count;
    if (hiRow > row) hi.row += count;
    else if (hiRow == row && (loRow < row || growSingleRow)) hi.row += count;
    lo.row = std::min(lo.row, kMaxRow);
    hi.row = std::min(hi.row, kMaxRow);
}

// Moves a reference as copying its formula to another cell does: parts with "$" stay, the others
// follow the offset. A$1 copied three rows down and one column right becomes B$1. Results are held
// at the edge of the sheet, so B2 moved up three rows gives B1.
void shiftForCopy(Ref& ref, int rowOffset, int colOffset) {
    auto move = [&](RefEnd& e) {
        if (e.row && !e.rowAbs) e.row = std::clamp(e.row + rowOffset, 1, kMaxRow);
        if (e.col && !e.colAbs) e.col = std::clamp(e.col + colOffset, 1, kMaxCol);
    };
    move(ref.a);
    // For a single cell, b has to stay equal to a, as parseRef set it.
    if (ref.range) move(ref.b);
    else ref.b = ref.a;
}

std::string shiftRangeListForInsert(std::string_view list, int row, int count, bool growSingleRow) {
    ParsedFormula f(list);
    return f.render([&](Ref& r) {
        // shiftForInsert never turns a single cell into a range, so that case is handled here:
        // with row 5 and count 2, A5 becomes A5:A7. The other entries of the list follow the usual
        // rules, and the separators between them are kept as literals.
        if (growSingleRow && !r.range && r.a.row == row) {
            r.range = true;
            r.b = r.a;
            r.b.row = row + count;
            return;
        }
        shiftForInsert(r, row, count, growSingleRow);
    });
}

// Used by the workbook code to compare sheet names as the spreadsheet does.
bool sameSheetName(const std::string& a, const std::string& b) { return lowerAscii(a) == lowerAscii(b); }

}  // namespace focuvia::xlsx
