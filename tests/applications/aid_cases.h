// The cases of the aid rules: the bracket lookup, the editor's save and the batch
// recomputation of one row. The rule tests check each against its expected amounts; the
// calculation sheet's test checks that the sheet tells the same amounts for every one.
#pragma once

#include "applications/aid/Aid.h"

#include <initializer_list>
#include <ostream>
#include <vector>

namespace focuvia::aid::cases {

// Supplies the inputs and expected results of the aid rules as lists of named cases, one list each
// for the bracket lookup, the save and the recomputation. Small builders make the inputs: some
// return a bracket table that differs from the default in a few rows, others a filled SaveInput or
// Amounts. The case structs are filled by position, so the order of their fields is part of every
// list. A case that names no table runs on BracketTable::defaults().
inline BracketTable withAmount(int row, const QString& text) {
    BracketTable t;
    t.setAmountText(row, text);
    return t;
}

// Fills the limits from row 1 on and leaves the later rows as they are: three texts replace rows 1
// to 3, and row 4 keeps its default.
inline BracketTable withLimits(std::initializer_list<QString> limits) {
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
    // The income of the whole family, not of one member: 1320 with 3 members is looked up as 440.
    double income;
    qint64 expected;
    BracketTable table = BracketTable::defaults();
};
// GoogleTest finds this by argument lookup and prints the case name in a failure instead of the
// raw bytes of the struct.
inline void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.name; }

struct SaveCase {
    const char* name;
    SaveInput in;
    // From here on the fields are expected results; only in and table are inputs.
    Money venitm, cuantum, total;
    bool cuajut;
    Money sumaL, sumaE;
    BracketTable table = BracketTable::defaults();
};
inline void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// members is a double, so that a case can pass a fraction such as 2.7. The two supplements are
// given in whole lei.
inline SaveInput save(const char* statut, double income, double members, bool box, qint64 months, qint64 sumaL = 0,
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

struct RecalcCase {
    const char* name;
    // The row as stored before the recomputation; the fields after it, up to table, are what must
    // come out.
    Amounts before;
    bool cuajut;
    Money cuantum, total, sumaL, sumaG, sumaT, sumaE;
    BracketTable table = BracketTable::defaults();
};
inline void PrintTo(const RecalcCase& c, std::ostream* os) { *os << c.name; }

inline Amounts stored(const char* statut, double income, qint64 members, qint64 months, bool cuajut, qint64 l, qint64 g,
               qint64 t, qint64 e) {
    Amounts a;
    a.statut = statut;
    a.tvenit = income;
    a.nrMembri = members;
    a.nrLuni = months;
    a.cuajut = cuajut;
    // No case expects 123 or 999, so an amount that the recomputation leaves untouched makes the
    // test fail.
    a.cuantum = Money::lei(123);
    a.total = Money::lei(999);
    a.venitm = Money::fromRaw(12345);
    a.sumaL = Money::lei(l);
    a.sumaG = Money::lei(g);
    a.sumaT = Money::lei(t);
    a.sumaE = Money::lei(e);
    return a;
}

// The callers pass five different amounts, so a supplement taken from the wrong field shows up.
inline BracketTable supplements(qint64 l, qint64 g, qint64 t, qint64 e, qint64 e2) {
    BracketTable b;
    b.indL = l;
    b.indG = g;
    b.indT = t;
    b.indE = e;
    b.indE2 = e2;
    return b;
}

// A limit belongs to its own row: 440 gives 400 and 440.01 gives 350. Row 11 serves only a person
// living alone: 1387 for one member gets its amount, while 2774 for two, also 1387 each, gets 0.
inline std::vector<AmountCase> amountCases() {
    // The lookup takes the first row in order whose limit is not below the income. With limits
    // 100, 120, 1000, 300 an income of 250 stops at row 3 and gets 400, although row 4 would also
    // hold it. A limit that is not a number counts as 0, so it takes an income of 0 and lets 10
    // pass to row 2.
    return {AmountCase{"ExactLimitFallsInItsRow", 1, true, 440.0, 400},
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
        AmountCase{"FractionalLimitFromTheSettings", 1, true, 200.5, 500, withLimits({"200.5"})}};
}


// Approved traces as 880 / 2 = 440 per member, 400 a month, and 5 months make 2000. A stopped or
// rejected application keeps its income per member and its ticked box, but loses the aid and the
// supplements.
inline std::vector<SaveCase> saveCases() {
    // Raw money counts ten-thousandths: 1000 / 3 is 333.3333, written as 3333333. The last case
    // divides by the uncut 2.7 for venitm.
    return {SaveCase{"Approved", save("APROBAT", 880, 2, true, 5, 20, 30), Money::lei(440), Money::lei(400),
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
                 Money::lei(400), Money::lei(400), true, {}, {}}};
}


// Unlike the save, the recomputation sets the box itself and treats an amount of 1 leu as no aid;
// 2 lei over 3 months give 6.
inline std::vector<RecalcCase> recalcCases() {
    // A supplement that is not zero is replaced by the current amount of the table, even on a
    // rejected row, and a zero one stays zero. Electricity depends on the others: alone, 30
    // becomes 70, and with a fuel supplement beside it 70 becomes 30.
    return {RecalcCase{"ApprovedWithMonths", stored("APROBAT", 880, 2, 5, true, 0, 0, 0, 0), true, Money::lei(400),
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
                   supplements(21, 11, 12, 31, 71)}};
}

}  // namespace focuvia::aid::cases
