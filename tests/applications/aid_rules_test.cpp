// The aid amount, the bracket letter and the field rules of a save, of the month-wide
// change of the number of months, of the copy into another month and of the batch
// recomputation of one row.
#include "applications/aid/Aid.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace focuvia::aid;

namespace {

BracketTable withAmount(int row, const QString& text) {
    BracketTable t;
    t.setAmountText(row, text);
    return t;
}

BracketTable withLimits(std::initializer_list<QString> limits) {
    BracketTable t;
    int row = 1;
    for (const QString& l : limits) t.setLimitText(row++, l);
    return t;
}

// ---- aidAmount ----

struct AmountCase {
    const char* name;
    qint64 members;
    bool eligible;
    double income;
    qint64 expected;
    BracketTable table = BracketTable::defaults();
};
void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.name; }

class AidAmountTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AidAmountTest, FollowsTheBracketTable) {
    const AmountCase& c = GetParam();
    EXPECT_EQ(aidAmount(c.members, c.eligible, c.income, c.table), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Brackets, AidAmountTest,
    ::testing::Values(
        AmountCase{"ExactLimitFallsInItsRow", 1, true, 440.0, 400},
        AmountCase{"OneHundredthAboveGoesToTheNextRow", 1, true, 440.01, 350},
        AmountCase{"ExactLimitPerMemberOfAFamily", 3, true, 1320.0, 400},
        AmountCase{"JustAboveThePerMemberLimit", 3, true, 1320.03, 350},
        AmountCase{"NoIncomeGetsTheFirstRow", 4, true, 0.0, 500},
        AmountCase{"FirstRowExactLimit", 2, true, 400.0, 500},
        AmountCase{"FirstRowOneHundredthAbove", 1, true, 200.01, 450},
        AmountCase{"FamilyJustUnderLim10", 2, true, 2770.0, 50},
        AmountCase{"FamilyAtLim10", 2, true, 2772.0, 50},
        AmountCase{"FamilyAboveLim10GetsNothingEvenWithinLim11", 2, true, 2774.0, 0},
        AmountCase{"FamilyFarAboveLim10", 3, true, 4500.0, 0},
        AmountCase{"PersonAloneAboveLim10GetsCu11", 1, true, 1387.0, 77, withAmount(11, "77")},
        AmountCase{"PersonAloneAtLim10GetsCu10", 1, true, 1386.0, 50, withAmount(11, "77")},
        AmountCase{"PersonAloneAtLim11", 1, true, 2053.0, 77, withAmount(11, "77")},
        AmountCase{"PersonAloneAboveLim11", 1, true, 2053.01, 0, withAmount(11, "77")},
        AmountCase{"PersonAloneWithDefaults", 1, true, 1387.0, 50},
        AmountCase{"NotEligible", 1, false, 100.0, 0},
        AmountCase{"NoMembers", 0, true, 100.0, 0},
        AmountCase{"AmountCutToWholeLei", 1, true, 100.0, 499, withAmount(1, "499.9")},
        AmountCase{"NonAscendingLimitsTakeTheFirstRowInOrder", 1, true, 150.0, 450,
                   withLimits({"100", "500", "200"})},
        AmountCase{"NonAscendingLimitsPassOverALowerEarlierRow", 1, true, 250.0, 400,
                   withLimits({"100", "120", "1000", "300"})},
        AmountCase{"LimitTextNotANumberCountsAsZero", 1, true, 0.0, 500, withLimits({"abc"})},
        AmountCase{"LimitTextNotANumberIsPassedOver", 1, true, 10.0, 450, withLimits({"abc"})},
        AmountCase{"FractionalLimitFromTheSettings", 1, true, 200.5, 500, withLimits({"200.5"})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- bracketLetter ----

struct LetterCase {
    const char* name;
    qint64 amount;
    char expected;
    BracketTable table = BracketTable::defaults();
};
void PrintTo(const LetterCase& c, std::ostream* os) { *os << c.name; }

class BracketLetterTest : public ::testing::TestWithParam<LetterCase> {};

TEST_P(BracketLetterTest, FirstMatchingRow) {
    const LetterCase& c = GetParam();
    EXPECT_EQ(bracketLetter(c.amount, c.table), QChar(c.expected));
}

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

struct SaveCase {
    const char* name;
    SaveInput in;
    Money venitm, cuantum, total;
    bool cuajut;
    Money sumaL, sumaE;
    BracketTable table = BracketTable::defaults();
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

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

SaveInput save(const char* statut, double income, double members, bool box, qint64 months, qint64 sumaL = 0,
               qint64 sumaE = 0) {
    SaveInput in;
    in.statut = statut;
    in.totalIncome = income;
    in.members = members;
    in.aidBox = box;
    in.months = months;
    in.sumaL = Money::lei(sumaL);
    in.sumaE = Money::lei(sumaE);
    return in;
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveRuleTest,
    ::testing::Values(
        SaveCase{"Approved", save("APROBAT", 880, 2, true, 5, 20, 30), Money::lei(440), Money::lei(400),
                 Money::lei(2000), true, Money::lei(20), Money::lei(30)},
        SaveCase{"ModifiedWithFourDecimalIncome", save("MODIFICAT", 1000, 3, true, 3), Money::fromRaw(3333333),
                 Money::lei(400), Money::lei(1200), true, {}, {}},
        SaveCase{"IncomePerMemberRoundedToFourDecimals", save("APROBAT", 2000, 3, true, 1),
                 Money::fromRaw(6666667), Money::lei(300), Money::lei(300), true, {}, {}},
        SaveCase{"AidBoxNotTicked", save("APROBAT", 880, 2, false, 0, 20), Money::lei(440), {}, {}, false,
                 Money::lei(20), {}},
        SaveCase{"StoppedKeepsNoAmounts", save("INCETAT", 880, 2, true, 5, 20, 70), Money::lei(440), {}, {},
                 true, {}, {}},
        SaveCase{"RejectedKeepsNoAmounts", save("RESPINS", 100, 1, true, 2, 20, 30), Money::lei(100), {}, {},
                 true, {}, {}},
        SaveCase{"AmountOfOneLeuIsStored", save("APROBAT", 100, 1, true, 2), Money::lei(100), Money::lei(1),
                 Money::lei(2), true, {}, {}, withAmount(1, "1")},
        SaveCase{"MembersCutToWhole", save("APROBAT", 880, 2.7, true, 1), Money::fromDouble(880 / 2.7),
                 Money::lei(400), Money::lei(400), true, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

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

INSTANTIATE_TEST_SUITE_P(
    Copy, CopyRuleTest,
    ::testing::Values(CopyCase{"ThreeBecomeTwo", row("APROBAT", true, 400, 3), 2, true, Money::lei(800)},
                      CopyCase{"OneBecomesZeroAndLosesTheAid", row("APROBAT", true, 400, 1), 0, false, {}},
                      CopyCase{"ZeroStaysZero", row("APROBAT", true, 400, 0), 0, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one row of the batch recomputation ----

struct RecalcCase {
    const char* name;
    Amounts before;
    bool cuajut;
    Money cuantum, total, sumaL, sumaG, sumaT, sumaE;
    BracketTable table = BracketTable::defaults();
};
void PrintTo(const RecalcCase& c, std::ostream* os) { *os << c.name; }

Amounts stored(const char* statut, double income, qint64 members, qint64 months, bool cuajut, qint64 l, qint64 g,
               qint64 t, qint64 e) {
    Amounts a;
    a.statut = statut;
    a.tvenit = income;
    a.nrMembri = members;
    a.nrLuni = months;
    a.cuajut = cuajut;
    a.cuantum = Money::lei(123);
    a.total = Money::lei(999);
    a.venitm = Money::fromRaw(12345);
    a.sumaL = Money::lei(l);
    a.sumaG = Money::lei(g);
    a.sumaT = Money::lei(t);
    a.sumaE = Money::lei(e);
    return a;
}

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

BracketTable supplements(qint64 l, qint64 g, qint64 t, qint64 e, qint64 e2) {
    BracketTable b;
    b.indL = l;
    b.indG = g;
    b.indT = t;
    b.indE = e;
    b.indE2 = e2;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Recalc, RecalculateRowTest,
    ::testing::Values(
        RecalcCase{"ApprovedWithMonths", stored("APROBAT", 880, 2, 5, true, 0, 0, 0, 0), true, Money::lei(400),
                   Money::lei(2000), {}, {}, {}, {}},
        RecalcCase{"NoMonthsMeansNoAid", stored("APROBAT", 880, 2, 0, true, 0, 0, 0, 0), false, {}, {}, {}, {}, {},
                   {}},
        RecalcCase{"ClearedBoxIsTickedAgain", stored("MODIFICAT", 880, 2, 2, false, 0, 0, 0, 0), true,
                   Money::lei(400), Money::lei(800), {}, {}, {}, {}},
        RecalcCase{"StoppedGetsNoAid", stored("INCETAT", 880, 2, 5, true, 0, 0, 0, 0), false, {}, {}, {}, {}, {},
                   {}},
        RecalcCase{"OneLeuIsNoAid", stored("APROBAT", 100, 1, 3, true, 0, 0, 0, 0), false, {}, {}, {}, {}, {}, {},
                   withAmount(1, "1")},
        RecalcCase{"TwoLeiIsAid", stored("APROBAT", 100, 1, 3, true, 0, 0, 0, 0), true, Money::lei(2),
                   Money::lei(6), {}, {}, {}, {}, withAmount(1, "2")},
        RecalcCase{"ElectricOnlyGetsIndE2", stored("APROBAT", 880, 2, 1, true, 0, 0, 0, 30), true,
                   Money::lei(400), Money::lei(400), {}, {}, {}, Money::lei(70)},
        RecalcCase{"ElectricWithFuelGetsIndE", stored("APROBAT", 880, 2, 1, true, 5, 0, 0, 70), true,
                   Money::lei(400), Money::lei(400), Money::lei(20), {}, {}, Money::lei(30)},
        RecalcCase{"GrantedSupplementsTakeTheCurrentAmounts",
                   stored("RESPINS", 880, 2, 1, false, 1, 1, 1, 0), false, {}, {}, Money::lei(21),
                   Money::lei(11), Money::lei(12), {}, supplements(21, 11, 12, 31, 71)},
        RecalcCase{"SupplementsNotGrantedStayZero", stored("APROBAT", 880, 2, 1, true, 0, 0, 0, 0), true,
                   Money::lei(400), Money::lei(400), {}, {}, {}, {}, supplements(21, 11, 12, 31, 71)},
        RecalcCase{"ElectricWithGasAfterAChange", stored("APROBAT", 880, 2, 1, true, 0, 10, 0, 30), true,
                   Money::lei(400), Money::lei(400), {}, Money::lei(11), {}, Money::lei(31),
                   supplements(21, 11, 12, 31, 71)}),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(Money::fromText("12a", &ok).raw, 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Money::fromText("", &ok).raw, 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Money::fromText(".", &ok).raw, 0);
    EXPECT_FALSE(ok);
}

}  // namespace
