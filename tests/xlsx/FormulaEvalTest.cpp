// The values the writer computes for formulas: what it knows gives the spreadsheet's
// result, everything else gives Unknown (no cached value).
#include "reports/xlsx/FormulaEval.h"

#include <gtest/gtest.h>
#include <map>

using namespace focuvia::xlsx;

namespace {

// A small sheet: A1=10 A2=2.5 A3="-" A4 empty A5=TRUE; B1..B3 = 1, 2, 3; on "Alt foaie"
// C1=7 and on "Sumar" D2=100.
CellValue cell(const std::string& sheet, int row, int col) {
    static const std::map<std::tuple<std::string, int, int>, CellValue> cells = {
        {{"", 1, 1}, CellValue::of(10)},       {{"", 2, 1}, CellValue::of(2.5)},
        {{"", 3, 1}, CellValue::ofText("-")},  {{"", 5, 1}, CellValue::ofBool(true)},
        {{"", 1, 2}, CellValue::of(1)},        {{"", 2, 2}, CellValue::of(2)},
        {{"", 3, 2}, CellValue::of(3)},        {{"Alt foaie", 1, 3}, CellValue::of(7)},
        {{"Sumar", 2, 4}, CellValue::of(100)}, {{"", 9, 9}, CellValue::unknown()},
    };
    auto it = cells.find({sheet, row, col});
    return it == cells.end() ? CellValue::blank() : it->second;
}

struct NumberCase {
    const char* formula;
    double value;
};

const NumberCase kNumbers[] = {
    {"1+2*3", 7},
    {"(1+2)*3", 9},
    {"-A1+4", -6},
    {"A1/4", 2.5},
    {"A1-A2", 7.5},
    {"$A$1*B2", 20},
    {"A4", 0},                          // an empty cell shows 0
    {"A4+1", 1},
    {"SUM(B1:B3)", 6},
    {"SUM(B3:B1)", 6},                  // the ends in either order
    {"SUM(A1:A5)", 12.5},               // text, blanks and booleans in a range pass
    {"SUM(A1,A3,B1)", 11},              // a referenced text too
    {"SUM(A1;B1)", 11},
    {"SUM()", 0},
    {"SUM(1,2)+SUM(B1:B2)", 6},
    {"'Alt foaie'!C1*2", 14},
    {"Sumar!D2+'Sumar'!D2", 200},
    {"ROUND(2.675,2)", 2.68},
    {"ROUND(-2.5,0)", -3},
    {"ROUND(1234.5678,-2)", 1200},
    {"IF(A1>5,1,2)", 1},
    {"IF(A1<=5,1,2)", 2},
    {"IF(A1<>10,1,B3)", 3},
    {"IF(A3=\"-\",0,A3)", 0},
    {"IF(A4=\"\",5,6)", 5},
    {"IF(B1,4,5)", 4},
    {"IF(A1>5,A4,1)", 0},
    {"K12/500*100", 0},                 // empty cells
    {" 1 + 2 ", 3},
};

TEST(FormulaEval, ComputesWhatItKnows) {
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE(c.formula);
        const CellValue v = evaluateFormula(c.formula, cell);
        ASSERT_EQ(v.kind, CellValue::Number);
        EXPECT_DOUBLE_EQ(v.number, c.value);
    }
}

TEST(FormulaEval, TextResultsOfIf) {
    const CellValue v = evaluateFormula("IF(A1>1,\"da \"\"x\"\"\",\"nu\")", cell);
    ASSERT_EQ(v.kind, CellValue::Text);
    EXPECT_EQ(v.text, "da \"x\"");
    EXPECT_EQ(evaluateFormula("A3", cell).text, "-");
}

TEST(FormulaEval, EverythingElseIsUnknown) {
    for (const char* f : {
             "A1+A3",                // text as a number: the spreadsheet gives #VALUE!
             "SUM(A1+A3)",           // the old annex 21 total
             "SUM(\"x\")",
             "A1/A4",                // division by zero
             "COUNTA(B1:B3)", "IFERROR(A1,0)", "TODAY()", "AVERAGE(B1:B3)",
             "A1^2", "A1&B1", "A1%",
             "A1>2",                 // a boolean result is not cached
             "IF(A1>50,1)",          // FALSE
             "IF(A3>1,1,2)",         // text compared by size
             "B1:B3",                // a range is not a value
             "TotalLista",           // a defined name
             "A:A", "SUM(A:A)", "Foaie!A1",
             "I9+1",                 // a cell whose value is unknown
             "SUM(I9:I9)", "SUM(A1:XFD1048576)", "1+", "(1", "", "ROUND(1)", "IF(1,2",
         }) {
        SCOPED_TRACE(f);
        const CellValue v = evaluateFormula(f, [](const std::string& s, int r, int c) {
            return s == "Foaie" ? CellValue::unknown() : cell(s, r, c);
        });
        EXPECT_EQ(v.kind, CellValue::Unknown);
    }
}

}  // namespace
