// Reference moving in formula texts: rows inserted below row 11 (3 rows), and copies.
#include "reports/xlsx/FormulaRefs.h"

#include <gtest/gtest.h>

using namespace focuvia::xlsx;

namespace {

struct InsertCase {
    const char* formula;
    const char* expected;
};

class InsertShift : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertShift, MovesAndGrowsAsTheSpreadsheetDoes) {
    ParsedFormula f(GetParam().formula);
    std::string out = f.render([](Ref& r) {
        if (r.sheet.empty() || sameSheetName(r.sheet, "Lista")) shiftForInsert(r, 11, 3, false);
    });
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Formulas, InsertShift, testing::Values(
    InsertCase{"SUM(C8:C11)", "SUM(C8:C14)"},            // total down to the marker row grows
    InsertCase{"SUM(C8:C10)", "SUM(C8:C10)"},            // above: untouched
    InsertCase{"C12*2+$C$12", "C15*2+$C$15"},            // below: moved, absolute too
    InsertCase{"C11*2", "C11*2"},                        // the marker row itself stays
    InsertCase{"SUM(C11:C11)", "SUM(C11:C11)"},          // a range on the row alone stays
    InsertCase{"SUM(C12:D20)", "SUM(C15:D23)"},
    InsertCase{"SUM(A:A)+SUM(11:12)", "SUM(A:A)+SUM(11:15)"},
    InsertCase{"'Lista'!C12+Alta!C12", "'Lista'!C15+Alta!C12"},  // other sheets' refs stay
    InsertCase{"LISTA!C12", "LISTA!C15"},                 // sheet names without case
    InsertCase{"IF(B12=\"C12\",LOG10(C12),0)", "IF(B15=\"C12\",LOG10(C15),0)"},  // texts and functions
    InsertCase{"1.5E+12*C13", "1.5E+12*C16"},
    InsertCase{"Tabel[Suma]+C12", "Tabel[Suma]+C15"},
    InsertCase{"'O''Brien'!C12", "'O''Brien'!C12"},
    InsertCase{"TotalLista*2", "TotalLista*2"}));

TEST(CopyShift, RelativePartsFollowTheCopy) {
    ParsedFormula f("SUM(E$4:E4)+$A$1+B11*C$2+Lista!D11");
    EXPECT_EQ(f.render([](Ref& r) { shiftForCopy(r, 2, 1); }), "SUM(F$4:F6)+$A$1+C13*D$2+Lista!E13");
}

TEST(RangeLists, FormatsOfTheMarkerRowGrowWithIt) {
    EXPECT_EQ(shiftRangeListForInsert("C11 A1:B2 D11:E12 F13", 11, 3, true), "C11:C14 A1:B2 D11:E15 F16");
    EXPECT_EQ(shiftRangeListForInsert("C11", 11, 3, false), "C11");
    // A total elsewhere over the marker row alone covers all the filled rows.
    ParsedFormula total("SUM(C11:C11)");
    EXPECT_EQ(total.render([](Ref& r) { shiftForInsert(r, 11, 3, true); }), "SUM(C11:C14)");
}

TEST(CellNames, ColumnsAndReferences) {
    EXPECT_EQ(columnName(1), "A");
    EXPECT_EQ(columnName(28), "AB");
    EXPECT_EQ(columnName(16384), "XFD");
    EXPECT_EQ(columnNumber("xfd"), 16384);
    int r = 0, c = 0;
    EXPECT_TRUE(parseCellRef("AB12", r, c));
    EXPECT_EQ(r, 12);
    EXPECT_EQ(c, 28);
    EXPECT_FALSE(parseCellRef("AB", r, c));
    EXPECT_FALSE(parseCellRef("A0", r, c));
}

}  // namespace
