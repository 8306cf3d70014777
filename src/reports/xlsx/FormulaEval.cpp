// A small recursive-descent evaluator over the formula text.
#include "reports/xlsx/FormulaEval.h"

#include "reports/xlsx/FormulaRefs.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace focuvia::xlsx {
namespace {

// A rectangle of cells with 1-based corners, both ends included. Once reference() has built it, r1
// <= r2 and c1 <= c2, which the loops and the size check in SUM rely on. A single cell has equal
// corners.
struct Range {
    std::string sheet;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
};

// A parsed operand: a value, or a reference (kept as such so SUM can tell a referenced
// text, which it passes over, from a text written in the formula, which it refuses).
struct Operand {
    CellValue value;
    // When this is true, value is only a blank placeholder and the content must be fetched through
    // deref(); reading value directly would turn every referenced cell into an empty one.
    bool isRef = false;
    Range range;
};

// Each grammar level is one method, from the loosest binding to the tightest: comparison,
// additive, term, unary, primary. Values are computed while the text is read, so no tree is built.
// Any failure sets failed_, which is never cleared, and the callers unwind on it; the whole
// formula then has no value. An Unknown cell does not set failed_ by itself, it does so when
// something tries to compute with it.
class Parser {
public:
    // Keeps a view of the text and a reference to the lookup, without copying either, so both must
    // outlive the parser. maxCells limits each range of a SUM separately, not their total.
    Parser(std::string_view text, const CellLookup& lookup, long maxCells)
        : s_(text), lookup_(lookup), maxCells_(maxCells) {}

    CellValue run() {
        Operand o = comparison();
        skip();
        // Text left over after a complete expression also means Unknown. In "1<2<3" comparison()
        // reads one operator only, so "<3" remains and the formula is given up rather than half
        // computed.
        if (failed_ || pos_ != s_.size()) return CellValue::unknown();
        CellValue v = deref(o);
        if (v.kind == CellValue::Blank) return CellValue::of(0);  // "=A1" of an empty cell shows 0
        // A comparison standing alone, such as "A1>3", gets no value; booleans serve only inside a
        // formula, as an IF condition or as 1 and 0 in arithmetic.
        if (v.kind == CellValue::Boolean) return CellValue::unknown();
        return v;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;
    const CellLookup& lookup_;
    long maxCells_;
    bool failed_ = false;

    Operand fail() {
        failed_ = true;
        return {CellValue::unknown(), false, {}};
    }
    static Operand val(CellValue v) { return {std::move(v), false, {}}; }

    void skip() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }
    bool eat(char c) {
        skip();
        if (pos_ < s_.size() && s_[pos_] == c) { ++pos_; return true; }
        return false;
    }
    bool eat(std::string_view t) {
        skip();
        if (s_.substr(pos_, t.size()) == t) { pos_ += t.size(); return true; }
        return false;
    }

    // A single cell's value; a range outside SUM is not a value.
    CellValue deref(const Operand& o) {
        if (!o.isRef) return o.value;
        if (o.range.r1 != o.range.r2 || o.range.c1 != o.range.c2) return CellValue::unknown();
        return lookup_(o.range.sheet, o.range.r1, o.range.c1);
    }

    // A value used as a number: blank is 0, a boolean 1 or 0; text and errors are not.
    bool number(const CellValue& v, double& x) {
        switch (v.kind) {
        case CellValue::Blank: x = 0; return true;
        case CellValue::Number: case CellValue::Boolean: x = v.number; return true;
        default: return false;
        }
    }

    // The lowest precedence level, also the entry point for parentheses and arguments. Without an
    // operator the operand comes back untouched, still a reference if it was one.
    Operand comparison() {
        Operand a = additive();
        if (failed_) return a;
        // The two-character operators must come first: with "<" ahead of "<=", the text "A1<=5"
        // would be cut after "<" and the "=" would break the operand that follows.
        static const char* const ops[] = {"<=", ">=", "<>", "<", ">", "="};
        for (const char* op : ops) {
            if (!eat(std::string_view(op))) continue;
            Operand b = additive();
            if (failed_) return b;
            const CellValue x = deref(a), y = deref(b);
            const std::string o(op);
            int cmp = 0;
            double dx = 0, dy = 0;
            const bool textX = x.kind == CellValue::Text, textY = y.kind == CellValue::Text;
            if (x.kind == CellValue::Unknown || y.kind == CellValue::Unknown) return fail();
            if (textX || textY) {
                // Only equality of texts, and of a text with an empty cell; case does not count.
                if (o != "=" && o != "<>") return fail();
                // A text is never equal to a number or a boolean, whatever it spells: with the
                // text "1" in A1, A1=1 is false and A1<>1 is true.
                if (textX != textY && x.kind != CellValue::Blank && y.kind != CellValue::Blank) {
                    cmp = 1;
                } else {
                    // A blank cell takes part here as an empty text, so it equals an empty text
                    // and differs from any other. Two texts are compared in lower case, which
                    // makes "Da" equal to "DA".
                    std::string l = textX ? x.text : std::string(), r = textY ? y.text : std::string();
                    for (auto& ch : l) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                    for (auto& ch : r) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                    cmp = l == r ? 0 : 1;
                }
            } else {
                if (!number(x, dx) || !number(y, dy)) return fail();
                cmp = dx < dy ? -1 : (dx > dy ? 1 : 0);
            }
            bool r = false;
            if (o == "=") r = cmp == 0;
            else if (o == "<>") r = cmp != 0;
            else if (o == "<") r = cmp < 0;
            else if (o == ">") r = cmp > 0;
            else if (o == "<=") r = cmp <= 0;
            else r = cmp >= 0;
            return val(CellValue::ofBool(r));
        }
        return a;
    }

    // The loop makes + and - left associative: 10-3-2 is computed as (10-3)-2 = 5. With no
    // operator the first operand is returned as it came, which is how a range such as A1:A3
    // reaches SUM with its corners intact.
    Operand additive() {
        Operand a = term();
        while (!failed_) {
            skip();
            if (pos_ >= s_.size() || (s_[pos_] != '+' && s_[pos_] != '-')) break;
            const char op = s_[pos_++];
            Operand b = term();
            if (failed_) return b;
            double x = 0, y = 0;
            // deref() gives Unknown for a range of several cells, so A1:A3+1 fails here, as does
            // any text operand.
            if (!number(deref(a), x) || !number(deref(b), y)) return fail();
            a = val(CellValue::of(op == '+' ? x + y : x - y));
        }
        return a;
    }

    Operand term() {
        Operand a = unary();
        while (!failed_) {
            skip();
            if (pos_ >= s_.size() || (s_[pos_] != '*' && s_[pos_] != '/')) break;
            const char op = s_[pos_++];
            Operand b = unary();
            if (failed_) return b;
            double x = 0, y = 0;
            if (!number(deref(a), x) || !number(deref(b), y)) return fail();
            // A division by zero gives up the formula, so no infinity or NaN can come from it as a
            // result.
            if (op == '/' && y == 0) return fail();
            a = val(CellValue::of(op == '*' ? x * y : x / y));
        }
        return a;
    }

    // The sign binds tighter than * and /, and signs may be repeated: --5 is 5. A leading + does
    // not touch its operand, so +A1 is still a reference, while -A1 becomes a computed value.
    Operand unary() {
        if (eat('-')) {
            Operand a = unary();
            double x = 0;
            if (failed_ || !number(deref(a), x)) return fail();
            return val(CellValue::of(-x));
        }
        if (eat('+')) return unary();
        Operand a = primary();
        skip();
        // Percent, power and text joining are not computed. They are refused right after the
        // operand, so that 5% never passes for 5.
        if (pos_ < s_.size() && (s_[pos_] == '%' || s_[pos_] == '^' || s_[pos_] == '&')) return fail();
        return a;
    }

    Operand primary() {
        skip();
        if (pos_ >= s_.size()) return fail();
        const char c = s_[pos_];
        if (c == '(') {
            ++pos_;
            Operand a = comparison();
            // The operand is returned as it is, so a range in parentheses is still a range, and
            // SUM((A1:A3)) adds the cells.
            if (failed_ || !eat(')')) return fail();
            return a;
        }
        if (c == '"') {
            std::string t;
            ++pos_;
            while (pos_ < s_.size()) {
                if (s_[pos_] == '"') {
                    // A doubled quote stands for one quote inside the text; a single one ends it.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '"') { t += '"'; pos_ += 2; continue; }
                    break;
                }
                t += s_[pos_++];
            }
            if (!eat('"')) return fail();
            return val(CellValue::ofText(t));
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            const char* begin = s_.data() + pos_;
            char* end = nullptr;
            // strtod needs a terminated string, which a view does not promise, hence the copy. The
            // number of characters it used then moves the position in the original text.
            const std::string copy(begin, s_.size() - pos_);
            const double x = std::strtod(copy.c_str(), &end);
            const size_t used = size_t(end - copy.c_str());
            if (used == 0) return fail();
            pos_ += used;
            return val(CellValue::of(x));
        }
        // A function, a reference (maybe with a sheet), or a name (not known: Unknown).
        std::string sheet;
        if (c == '\'') {
            ++pos_;
            while (pos_ < s_.size()) {
                if (s_[pos_] == '\'') {
                    // As in a text literal, a doubled apostrophe stands for one: 'Luna''s' names
                    // the sheet Luna's.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') { sheet += '\''; pos_ += 2; continue; }
                    break;
                }
                sheet += s_[pos_++];
            }
            if (!eat('\'') || !eat('!')) return fail();
            return reference(sheet);
        }
        size_t end = pos_;
        while (end < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[end])) || s_[end] == '_' ||
                                   s_[end] == '.' || s_[end] == '$'))
            ++end;
        const std::string word(s_.substr(pos_, end - pos_));
        size_t after = end;
        while (after < s_.size() && s_[after] == ' ') ++after;
        // The word is a function name only if "(" follows, with or without spaces. A word with "$"
        // can only be a reference, so it is left for reference() to judge.
        if (after < s_.size() && s_[after] == '(' && word.find('$') == std::string::npos) {
            pos_ = after + 1;
            std::string name = word;
            for (auto& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            return function(name);
        }
        if (end < s_.size() && s_[end] == '!') {
            pos_ = end + 1;
            return reference(word);
        }
        // The position is still at the start of the word, so cellRef() reads it again. A defined
        // name or TRUE fails there, and the formula becomes Unknown.
        return reference(std::string());
    }

    // Reads [$]letters[$]digits and skips the "$" marks, which matter only when a formula is
    // moved. On failure it returns false without consuming the reference text; row and col are
    // meaningful only when it returns true.
    bool cellRef(int& row, int& col) {
        skip();
        size_t p = pos_;
        if (p < s_.size() && s_[p] == '$') ++p;
        const size_t l0 = p;
        while (p < s_.size() && std::isalpha(static_cast<unsigned char>(s_[p]))) ++p;
        const std::string letters(s_.substr(l0, p - l0));
        if (p < s_.size() && s_[p] == '$') ++p;
        const size_t d0 = p;
        while (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p]))) ++p;
        if (letters.empty() || p == d0 || letters.size() > 3) return false;
        // The reference must end here: A1B and A1_x are names, and a "(" would make it a function
        // such as LOG10.
        if (p < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p])) || s_[p] == '_' || s_[p] == '(')) return false;
        col = columnNumber(letters);
        row = std::atoi(std::string(s_.substr(d0, p - d0)).c_str());
        if (col < 1 || row < 1) return false;
        pos_ = p;
        return true;
    }

    // The sheet applies to both ends of a range. Corners may be written in any order, since rows
    // and columns are sorted separately: B5:A1 gives rows 1 to 5 and columns 1 to 2.
    Operand reference(const std::string& sheet) {
        Range r;
        r.sheet = sheet;
        if (!cellRef(r.r1, r.c1)) return fail();
        r.r2 = r.r1;
        r.c2 = r.c1;
        if (eat(':')) {
            if (!cellRef(r.r2, r.c2)) return fail();
            if (r.r2 < r.r1) std::swap(r.r1, r.r2);
            if (r.c2 < r.c1) std::swap(r.c1, r.c2);
        }
        return {CellValue::blank(), true, r};
    }

    // Called after the opening parenthesis and consumes the closing one. Both "," and ";" separate
    // arguments. An empty list is allowed, but an empty argument, as in SUM(1,), fails because
    // comparison() finds no operand.
    std::vector<Operand> arguments() {
        std::vector<Operand> args;
        if (eat(')')) return args;
        for (;;) {
            args.push_back(comparison());
            if (failed_) return args;
            if (eat(',') || eat(';')) continue;
            if (eat(')')) return args;
            failed_ = true;
            return args;
        }
    }

    Operand function(const std::string& name) {
        // IF reads its own arguments, as it has to tell a missing third one from a given one.
        if (name == "IF") return ifFunction();
        std::vector<Operand> args = arguments();
        if (failed_) return fail();
        if (name == "SUM") {
            double total = 0;
            for (const Operand& a : args) {
                // An argument written or computed in the formula must be usable as a number, so
                // SUM(1<2) is 1 and SUM("x") fails. Referenced cells take the path below, where
                // only numbers count.
                if (!a.isRef) {
                    double x = 0;
                    if (!number(a.value, x)) return fail();
                    total += x;
                    continue;
                }
                const Range& r = a.range;
                if (long(r.r2 - r.r1 + 1) * long(r.c2 - r.c1 + 1) > maxCells_) return fail();
                for (int row = r.r1; row <= r.r2; ++row)
                    for (int col = r.c1; col <= r.c2; ++col) {
                        const CellValue v = lookup_(r.sheet, row, col);
                        // One Unknown cell makes the total Unknown; passing over it would show a
                        // total that is too small.
                        if (v.kind == CellValue::Unknown) return fail();
                        if (v.kind == CellValue::Number) total += v.number;  // text, blanks, booleans pass
                    }
            }
            return val(CellValue::of(total));
        }
        if (name == "ROUND") {
            double x = 0, n = 0;
            if (args.size() != 2 || !number(deref(args[0]), x) || !number(deref(args[1]), n)) return fail();
            // Digits are cut to a whole number, so 1.9 counts as 1. Negative digits round left of
            // the decimal point: ROUND(1250,-2) scales to 12.5, rounds to 13 and gives 1300.
            const int digits = int(std::trunc(n));
            if (digits < -15 || digits > 15) return fail();
            const double p = std::pow(10.0, digits);
            // Half away from zero, with the representation error of the decimal digits
            // taken off first (2.675 rounds to 2.68, as a spreadsheet shows it).
            double scaled = x * p;
            // For ROUND(1.005,2) the product is 100.49999999999999, which would round down to 100.
            // Rounding it first to six decimals gives 100.5, then 101, and the result is 1.01.
            scaled = std::nearbyint(scaled * 1e6) / 1e6;
            const double r = std::round(scaled) / p;
            // Turns a negative zero, as from ROUND(-0.2,0), into a plain 0.
            return val(CellValue::of(r == 0 ? 0.0 : r));
        }
        return fail();
    }

    // Both branches are read whatever the condition says, because the position must get past them
    // to the closing parenthesis; a failure while reading either one gives up the formula. Only
    // the chosen branch is looked up if it is a plain reference.
    Operand ifFunction() {
        Operand cond = comparison();
        if (failed_ || !eat(',')) return fail();
        const CellValue c = deref(cond);
        // A text or Unknown condition is refused. A blank cell is accepted and counts as false,
        // since its number is 0.
        if (c.kind != CellValue::Boolean && c.kind != CellValue::Number && c.kind != CellValue::Blank) return fail();
        const bool yes = c.number != 0;
        Operand a = comparison();
        if (failed_) return fail();
        Operand b = val(CellValue::ofBool(false));
        bool hasElse = false;
        if (eat(',')) {
            b = comparison();
            hasElse = true;
            if (failed_) return fail();
        }
        if (!eat(')')) return fail();
        if (!yes && !hasElse) return fail();  // FALSE: not a value the writer caches
        const CellValue v = deref(yes ? a : b);
        if (v.kind == CellValue::Unknown || v.kind == CellValue::Boolean) return fail();
        // A chosen branch that points to an empty cell gives 0, the same rule run() applies to a
        // whole formula.
        return val(v.kind == CellValue::Blank ? CellValue::of(0) : v);
    }
};

}  // namespace

// A new parser serves each call, so no state passes from one formula to the next.
CellValue evaluateFormula(std::string_view formula, const CellLookup& lookup, long maxRangeCells) {
    Parser p(formula, lookup, maxRangeCells);
    return p.run();
}

}  // namespace focuvia::xlsx
