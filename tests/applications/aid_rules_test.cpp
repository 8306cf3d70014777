// The aid amount, the bracket letter and the field rules of a save, of the month-wide
// change of the number of months, of the copy into another month and of the batch
// recomputation of one row.
#include "applications/aid/Aid.h"
#include "applications/aid_cases.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace focuvia::aid;
using namespace focuvia::aid::cases;

namespace {

// Checks the calculation rules of the aid on plain values. Parameterised tests take their cases
// from shared lists or from tables written here, call one rule function and compare the resulting
// fields with the expected ones. The rules for months, copy and recomputation change an Amounts in
// place, so their tests work on a copy and keep the row of the case to prove which fields stayed
// as they were. Refusal and the arithmetic of Money have plain tests.
class AidAmountTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AidAmountTest, FollowsTheBracketTable) {
    const AmountCase& c = GetParam();
    EXPECT_EQ(aidAmount(c.members, c.eligible, c.income, c.table), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Brackets, AidAmountTest,
    ::testing::ValuesIn(amountCases()),
    [](const auto& info) { return std::string(info.param.name); });

// ---- bracketLetter ----

struct LetterCase {
    const char* name;
    qint64 amount;
    char expected;
    // A case names a table only when it needs a changed row; otherwise it runs against the default
    // one.
    BracketTable table = BracketTable::defaults();
};
// GoogleTest finds this function through the argument's namespace and prints the case name on
// failure instead of the bytes of the struct.
void PrintTo(const LetterCase& c, std::ostream* os) { *os << c.name; }

class BracketLetterTest : public ::testing::TestWithParam<LetterCase> {};

TEST_P(BracketLetterTest, FirstMatchingRow) {
    const LetterCase& c = GetParam();
    EXPECT_EQ(bracketLetter(c.amount, c.table), QChar(c.expected));
}

// 50 must give j, the tenth letter, and not k; 123, which no row holds, ends at j too. An amount
// given as text is cut, so 499.9 matches 499 and is not rounded to 500. Text that is no number
// counts as 0, which is why amount 0 finds the changed third row, c.
INSTANTIATE_TEST_SUITE_P(
    Letters, BracketLetterTest,
    ::testing::Values(LetterCase{"FirstRow", 500, 'a'}, LetterCase{"FourthRow", 350, 'd'},
                      LetterCase{"FiftyIsRowTenBeforeRowEleven", 50, 'j'},
                      LetterCase{"NoMatchIsJ", 123, 'j'},
                      LetterCase{"RowEleven", 77, 'k', withAmount(11, "77")},
                      LetterCase{"AmountsComparedCut", 499, 'a', withAmount(1, "499.9")},
                      LetterCase{"AmountNotANumberIsZero", 0, 'c', withAmount(3, "x")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- save ----

class SaveRuleTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveRuleTest, WritesTheAmounts) {
    const SaveCase& c = GetParam();
    const Amounts a = amountsOnSave(c.in, c.table);
    EXPECT_EQ(a.venitm, c.venitm);
    EXPECT_EQ(a.cuantum, c.cuantum);
    EXPECT_EQ(a.total, c.total);
    EXPECT_EQ(a.cuajut, c.cuajut);
    EXPECT_EQ(a.nrLuni, c.in.months);
    EXPECT_EQ(a.sumaL, c.sumaL);
    EXPECT_EQ(a.sumaE, c.sumaE);
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveRuleTest,
    ::testing::ValuesIn(saveCases()),
    [](const auto& info) { return std::string(info.param.name); });

// For two members an income of 2772 passes and 2774 is refused. The status counts as well: INCETAT
// passes with the same figures that refuse APROBAT, and RESPINS passes even at 9999.
TEST(SaveRule, RefusesAnEligibleApplicationWithoutAid) {
    const BracketTable t;
    EXPECT_TRUE(refusedForNoAid("APROBAT", 2, 2774, t));
    EXPECT_TRUE(refusedForNoAid("MODIFICAT", 1, 2053.01, t));
    EXPECT_FALSE(refusedForNoAid("APROBAT", 2, 2772, t));
    EXPECT_FALSE(refusedForNoAid("INCETAT", 2, 2774, t));
    EXPECT_FALSE(refusedForNoAid("RESPINS", 2, 9999, t));
}

// ---- number of months for the whole month, copy into another month ----

Amounts row(const char* statut, bool cuajut, qint64 cuantum, qint64 months) {
    Amounts a;
    a.statut = statut;
    a.cuajut = cuajut;
    a.cuantum = Money::lei(cuantum);
    a.nrLuni = months;
    // Makes the row consistent before a rule runs: 400 lei for 5 months start with a total of
    // 2000, so a rule that forgot the total would show.
    a.total = a.cuantum * months;
    a.sumaL = Money::lei(20);
    return a;
}

struct MonthsCase {
    const char* name;
    Amounts before;
    qint64 d;
    bool cuajut;
    Money total;
};
void PrintTo(const MonthsCase& c, std::ostream* os) { *os << c.name; }

class MonthsChangeTest : public ::testing::TestWithParam<MonthsCase> {};

TEST_P(MonthsChangeTest, SetsMonthsAndTotal) {
    const MonthsCase& c = GetParam();
    Amounts a = c.before;
    applyMonthsChange(a, c.d);
    EXPECT_EQ(a.nrLuni, c.d);
    EXPECT_EQ(a.cuajut, c.cuajut);
    EXPECT_EQ(a.total, c.total);
    EXPECT_EQ(a.cuantum, c.before.cuantum);
    EXPECT_EQ(a.sumaL, c.before.sumaL);
}

// With APROBAT and MODIFICAT the flag follows the months: 0 clears it, and 3 sets it again on a
// row that had lost it. RESPINS and INCETAT keep the flag they had. The total is multiplied anew
// in either case, so the rejected row goes from 100 to 100 * 4 = 400.
INSTANTIATE_TEST_SUITE_P(
    Months, MonthsChangeTest,
    ::testing::Values(MonthsCase{"ApprovedToZeroLosesTheAid", row("APROBAT", true, 400, 5), 0, false, {}},
                      MonthsCase{"ApprovedWithoutBoxGetsItBack", row("APROBAT", false, 400, 0), 3, true,
                                 Money::lei(1200)},
                      MonthsCase{"ModifiedToFive", row("MODIFICAT", true, 250, 2), 5, true, Money::lei(1250)},
                      MonthsCase{"RejectedKeepsItsFlagButTotalFollows", row("RESPINS", true, 100, 1), 4, true,
                                 Money::lei(400)},
                      MonthsCase{"StoppedWithoutFlagStaysWithout", row("INCETAT", false, 100, 1), 0, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CopyCase {
    const char* name;
    Amounts before;
    qint64 months;
    bool cuajut;
    Money total;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CopyRuleTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyRuleTest, OneMonthLess) {
    const CopyCase& c = GetParam();
    Amounts a = c.before;
    applyCopyToNextMonth(a);
    EXPECT_EQ(a.nrLuni, c.months);
    EXPECT_EQ(a.cuajut, c.cuajut);
    EXPECT_EQ(a.total, c.total);
    EXPECT_EQ(a.cuantum, c.before.cuantum);
    EXPECT_EQ(a.sumaL, c.before.sumaL);
}

// The copy uses up one month: 3 months of 400 lei become 2 with a total of 800. When the last
// month goes, the flag goes with it. 0 must not become -1, and its flag is cleared too.
INSTANTIATE_TEST_SUITE_P(
    Copy, CopyRuleTest,
    ::testing::Values(CopyCase{"ThreeBecomeTwo", row("APROBAT", true, 400, 3), 2, true, Money::lei(800)},
                      CopyCase{"OneBecomesZeroAndLosesTheAid", row("APROBAT", true, 400, 1), 0, false, {}},
                      CopyCase{"ZeroStaysZero", row("APROBAT", true, 400, 0), 0, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one row of the batch recomputation ----

class RecalculateRowTest : public ::testing::TestWithParam<RecalcCase> {};

TEST_P(RecalculateRowTest, RecomputesWithTheCurrentTable) {
    const RecalcCase& c = GetParam();
    Amounts a = c.before;
    recalculateRow(a, c.table);
    EXPECT_EQ(a.cuajut, c.cuajut);
    EXPECT_EQ(a.cuantum, c.cuantum);
    EXPECT_EQ(a.total, c.total);
    EXPECT_EQ(a.sumaL, c.sumaL);
    EXPECT_EQ(a.sumaG, c.sumaG);
    EXPECT_EQ(a.sumaT, c.sumaT);
    EXPECT_EQ(a.sumaE, c.sumaE);
    // What the recomputation never touches.
    EXPECT_EQ(a.nrLuni, c.before.nrLuni);
    EXPECT_EQ(a.venitm, c.before.venitm);
    EXPECT_EQ(a.statut, c.before.statut);
}

INSTANTIATE_TEST_SUITE_P(
    Recalc, RecalculateRowTest,
    ::testing::ValuesIn(recalcCases()),
    [](const auto& info) { return std::string(info.param.name); });

// Money counts in ten-thousandths, so a third of 1000 is raw 3333333. Halves round away from zero,
// both on the way in and in the text: -0.00005 gives -1, and raw -50, which is -0.005, prints as
// -0.01.
TEST(Money, TextAndRounding) {
    EXPECT_EQ(Money::fromDouble(1000.0 / 3).raw, 3333333);
    EXPECT_EQ(Money::fromDouble(-0.00005).raw, -1);
    EXPECT_EQ(Money::fromRaw(3333333).text(2), "333.33");
    EXPECT_EQ(Money::fromRaw(6666667).text(2), "666.67");
    EXPECT_EQ(Money::fromRaw(-50).text(2), "-0.01");
    EXPECT_EQ(Money::lei(2053).text(0), "2053");
    bool ok = false;
    EXPECT_EQ(Money::fromText("1386.5", &ok).raw, 13865000);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Money::fromText("0.00005").raw, 1);
    EXPECT_EQ(Money::fromText("-2").raw, -20000);
    // A failed parse returns 0, which is also a valid amount, so a caller can tell the two apart
    // only by the flag.
    EXPECT_EQ(Money::fromText("12a", &ok).raw, 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Money::fromText("", &ok).raw, 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Money::fromText(".", &ok).raw, 0);
    EXPECT_FALSE(ok);
}

}  // namespace
