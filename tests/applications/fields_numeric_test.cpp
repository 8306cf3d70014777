// The numeric fields: value, shape rule, typing key by key, Intact.
#include "applications/fields/NumericRules.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace focuvia::fields;
using focuvia::aid::Money;

namespace {

// The last three values are the caret, the start of the selection and its length. Length 0 means
// nothing is selected; a case that needs a selection builds its FieldState itself, as with 4, 0, 4
// for the whole of "2025".
FieldState at(const char* text, int caret) { return FieldState{text, caret, caret, 0}; }

// Masks of the program's fields.
const NumericFMask kVenitTotal{10, 2, 10};
// The values are whole digits, decimals and the longest text. With 4, 0, 4 a fifth digit is
// refused, and so is a separator.
const NumericFMask kNrMembri{4, 0, 4};
const NumericFMask kNrLuni{2, 0, 2};
const NumericFMask kNrLuniE{1, 0, 1};
// Zeros for both digit counts lift the digit limits, so only the longest text of 10 stops the
// typing. This is also the kind of mask that takes a minus; kNrMembri refuses it.
const NumericFMask kNrDisp{0, 0, 10};
const NumericFMask kVenit{7, 2, 10};
// The first value is a pattern whose number of digits sets the limit: 9999 allows four. Its sign
// matters too, since a positive pattern refuses a minus.
const NumericEditMask kAnulL{Money::lei(9999), 4};
const NumericEditMask kNrDispozitie{Money::lei(1111111111), 10};

// ---- NumericF ----

TEST(NumericFValue, ReadsTheText) {
    EXPECT_DOUBLE_EQ(numericFValue("1234.56"), 1234.56);
    EXPECT_DOUBLE_EQ(numericFValue(".5"), 0.5);
    EXPECT_DOUBLE_EQ(numericFValue("-.5"), -0.5);
    EXPECT_DOUBLE_EQ(numericFValue("-12"), -12.0);
    EXPECT_DOUBLE_EQ(numericFValue("7."), 7.0);
    // Empty text and a lone minus are states the user passes through while typing, so they must
    // read as 0.
    EXPECT_DOUBLE_EQ(numericFValue(""), 0.0);
    EXPECT_DOUBLE_EQ(numericFValue("-"), 0.0);
    EXPECT_DOUBLE_EQ(numericFValue("abc"), 0.0);
    // The comma is no separator here, and the readable start is not used: the result is 0, not 12.
    EXPECT_DOUBLE_EQ(numericFValue("12,5"), 0.0);
    EXPECT_DOUBLE_EQ(numericFValue("inf"), 0.0);
}

struct ShapeCase {
    const char* text;
    int maskInt, maskZec;
    bool allowed;
};
// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.text << " " << c.maskInt << "/" << c.maskZec; }

class NumericFShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(NumericFShapeTest, Allowed) {
    const ShapeCase& c = GetParam();
    EXPECT_EQ(numericFShapeAllowed(c.text, c.maskInt, c.maskZec), c.allowed) << c.text;
}

// The minus does not count as a digit, so "-1234" fits four. "12." passes with two whole digits
// because nothing follows the point yet, while "123." already has three. With both masks 0 even
// "x-y" passes, but two leading zeros are refused still, also behind a minus.
INSTANTIATE_TEST_SUITE_P(Shapes, NumericFShapeTest,
                         ::testing::Values(ShapeCase{"", 4, 0, true}, ShapeCase{"1234.56", 10, 2, true},
                                           ShapeCase{"1234.567", 10, 2, false}, ShapeCase{"12.", 2, 2, true},
                                           ShapeCase{"123.", 2, 2, false}, ShapeCase{"1.5", 4, 0, false},
                                           ShapeCase{"1234", 4, 0, true}, ShapeCase{"12345", 4, 0, false},
                                           ShapeCase{"-1234", 4, 0, true}, ShapeCase{"00", 4, 0, false},
                                           ShapeCase{"-00", 0, 0, false}, ShapeCase{"0.5", 1, 2, true},
                                           ShapeCase{"x-y", 0, 0, true}, ShapeCase{"--5", 0, 0, true}));

struct FTypingCase {
    const char* name;
    NumericFMask mask;
    FieldState start;
    const char* keys;
    const char* text;
    // Applies to the last key only; beeps of earlier keys are not checked.
    bool lastBeep;
};
void PrintTo(const FTypingCase& c, std::ostream* os) { *os << c.name; }

class NumericFTypingTest : public ::testing::TestWithParam<FTypingCase> {};

TEST_P(NumericFTypingTest, KeyByKey) {
    const FTypingCase& c = GetParam();
    FieldState s = c.start;
    bool beep = false;
    for (QChar ch : QString::fromLatin1(c.keys)) {
        // The key strings hold plain characters, so backspace and delete are written as \b and
        // \x7f and turned into their own keys here.
        const FieldKey k = ch == '\b' ? FieldKey::backspace() : ch == QChar(0x7f) ? FieldKey::del() : FieldKey::character(ch);
        const KeyOutcome out = numericFKey(s, k, c.mask);
        // Each key works on the state the one before it left. A refused key leaves the text as it
        // was, so "12345" in a four-digit field ends as "1234".
        s = out.state;
        beep = out.beep;
    }
    EXPECT_EQ(s.text, QString::fromLatin1(c.text));
    EXPECT_EQ(beep, c.lastBeep);
}

// Text from numericFEntered is replaced by the first digit: "17" then 4 gives "4". Erasing the
// last digit leaves "0" and beeps, and that zero gives way to the next digit, so "25" with two
// backspaces and 7 ends as "7". A backspace must also leave an allowed shape: without its point
// "12.34" becomes "1234", which is too long for two whole digits but fits the seven of kVenit.
INSTANTIATE_TEST_SUITE_P(
    Keys, NumericFTypingTest,
    ::testing::Values(
        FTypingCase{"IncomeWithTwoDecimals", kVenitTotal, numericFEntered("0"), "1234.56", "1234.56", false},
        FTypingCase{"ThirdDecimalRefused", kVenitTotal, numericFEntered("0"), "1234.567", "1234.56", true},
        FTypingCase{"SecondSeparatorRefused", kVenit, numericFEntered("0"), "1.5.", "1.5", true},
        FTypingCase{"NoSeparatorInAWholeField", kNrMembri, numericFEntered("0"), "3.", "3", true},
        FTypingCase{"FifthDigitOfFourRefused", kNrMembri, numericFEntered("0"), "12345", "1234", true},
        FTypingCase{"DigitReplacesTheZero", kNrMembri, at("0", 1), "5", "5", false},
        FTypingCase{"EnteredTextIsReplaced", kNrMembri, numericFEntered("17"), "4", "4", false},
        FTypingCase{"LastDigitErasedLeavesZero", kNrMembri, at("5", 1), "\b", "0", true},
        FTypingCase{"EraseToZeroThenType", kNrMembri, at("25", 2), "\b\b7", "7", false},
        FTypingCase{"ZeroInFrontOfADigitRefused", kNrLuni, at("3", 0), "0", "3", true},
        FTypingCase{"ZeroAfterTheSeparatorAllowed", kVenit, at("1.5", 2), "0", "1.05", false},
        FTypingCase{"LettersRefused", kVenit, at("12", 2), "a", "12", true},
        FTypingCase{"DeleteIgnored", kVenit, at("12", 0), "\x7f", "12", false},
        FTypingCase{"MinusRefusedWithWholeDigits", kNrMembri, at("0", 1), "-", "0", true},
        FTypingCase{"MinusOnZeroInDisposition", kNrDisp, at("0", 1), "-", "-", false},
        FTypingCase{"MinusThenDigits", kNrDisp, at("0", 1), "-15", "-15", false},
        FTypingCase{"MinusOnlyOnce", kNrDisp, at("0", 1), "-1-", "-1", true},
        FTypingCase{"MinusOnlyAtTheStart", kNrDisp, at("12", 1), "-", "12", true},
        FTypingCase{"MinusAtTheStartOfANumber", kNrDisp, at("12", 0), "-", "-12", false},
        FTypingCase{"NothingInFrontOfAMinus", kNrDisp, at("-5", 0), "1", "-5", true},
        FTypingCase{"TwoLeadingZerosRefused", kNrDisp, at("0", 1), "-00", "-0", true},
        FTypingCase{"ZeroInFrontAfterAMinusRefused", kNrDisp, at("-5", 1), "0", "-5", true},
        FTypingCase{"AnyLengthWithoutMasksUpToTheMaximum", kNrDisp, at("0", 1), "12345678901", "1234567890",
                    true},
        FTypingCase{"BackspaceRefusedByTheShape", NumericFMask{2, 2, 5}, at("12.34", 3), "\b", "12.34", true},
        FTypingCase{"BackspaceOfTheSeparator", kVenit, at("12.34", 3), "\b", "1234", false},
        FTypingCase{"BackspaceLeavingTwoZerosRefused", kVenit, at("1005", 1), "\b", "1005", true},
        FTypingCase{"OneDigitField", kNrLuniE, numericFEntered("0"), "35", "3", true},
        FTypingCase{"SeparatorFirst", kVenit, at("0", 1), ".5", "0.5", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- NumericEdit ----

TEST(NumericEditValue, FixedPoint) {
    EXPECT_EQ(numericEditValue("2024"), Money::lei(2024));
    EXPECT_EQ(numericEditValue("-12"), Money::lei(-12));
    EXPECT_EQ(numericEditValue(""), Money{});
    EXPECT_EQ(numericEditValue("-"), Money{});
    // One unreadable character makes the whole text zero; the 12 in front of it is not kept.
    EXPECT_EQ(numericEditValue("12x"), Money{});
}

TEST(NumericEditIntact, InitialTextOrEmptyZero) {
    EXPECT_TRUE(numericEditIntact("0", "0"));
    // An emptied field counts as untouched only when it started from "0".
    EXPECT_TRUE(numericEditIntact("", "0"));
    EXPECT_TRUE(numericEditIntact("17", "17"));
    EXPECT_FALSE(numericEditIntact("", "17"));
    EXPECT_FALSE(numericEditIntact("18", "17"));
    // The rule works one way: a zero typed into a field that started empty is a change.
    EXPECT_FALSE(numericEditIntact("0", ""));
}

struct EditShapeCase {
    const char* text;
    // In lei. The digits give the limit, a negative value lets a minus in, and 0 means no rule at
    // all.
    qint64 pattern;
    bool allowed;
};
void PrintTo(const EditShapeCase& c, std::ostream* os) { *os << c.text << " " << c.pattern; }

class NumericEditShapeTest : public ::testing::TestWithParam<EditShapeCase> {};

TEST_P(NumericEditShapeTest, Allowed) {
    const EditShapeCase& c = GetParam();
    EXPECT_EQ(numericEditShapeAllowed(c.text, Money::lei(c.pattern)), c.allowed) << c.text;
}

// "20245" has five digits against the four of 9999. A pattern of -999 takes "-" and "-12" but not
// "-1234", whose four digits exceed three. A point at the end is accepted, yet a digit after it is
// not.
INSTANTIATE_TEST_SUITE_P(Shapes, NumericEditShapeTest,
                         ::testing::Values(EditShapeCase{"", 9999, true}, EditShapeCase{"2024", 9999, true},
                                           EditShapeCase{"20245", 9999, false}, EditShapeCase{"-1", 9999, false},
                                           EditShapeCase{"-", 9999, false}, EditShapeCase{"12.", 9999, true},
                                           EditShapeCase{"12.5", 9999, false}, EditShapeCase{"-", -999, true},
                                           EditShapeCase{"-12", -999, true}, EditShapeCase{"-1234", -999, false},
                                           EditShapeCase{"anything-.5", 0, true}));

struct ETypingCase {
    const char* name;
    NumericEditMask mask;
    FieldState start;
    const char* keys;
    const char* text;
    // The caret is checked in place of a beep, as a key that changes nothing must also leave the
    // caret where it was.
    int caret;
};
void PrintTo(const ETypingCase& c, std::ostream* os) { *os << c.name; }

class NumericEditTypingTest : public ::testing::TestWithParam<ETypingCase> {};

TEST_P(NumericEditTypingTest, KeyByKey) {
    const ETypingCase& c = GetParam();
    // typeKeys carries the state from key to key; the lambda only adds the mask of the case, which
    // numericEditKey needs.
    const FieldState s = typeKeys(c.start, QString::fromLatin1(c.keys), [&](const FieldState& st, const FieldKey& k) {
        return numericEditKey(st, k, c.mask);
    });
    EXPECT_EQ(s.text, QString::fromLatin1(c.text));
    EXPECT_EQ(s.caret, c.caret);
}

// A minus on "0" empties the field here, where NumericF would show "-". In BackspaceAndDelete the
// caret stands after "20": backspace gives "225" with the caret at 1, then delete takes the 2
// behind it and leaves "25". A minus without a pattern goes in front of "12" and moves the caret
// to 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, NumericEditTypingTest,
    ::testing::Values(ETypingCase{"YearTyped", kAnulL, at("0", 1), "2025", "2025", 4},
                      ETypingCase{"FifthDigitRefused", kAnulL, at("2025", 4), "6", "2025", 4},
                      ETypingCase{"MinusRefused", kAnulL, at("2025", 0), "-", "2025", 0},
                      ETypingCase{"MinusOnZeroEmpties", kAnulL, at("0", 1), "-", "", 0},
                      ETypingCase{"MinusNotAtTheStartDoesNothing", kAnulL, at("2025", 2), "-", "2025", 2},
                      ETypingCase{"DecimalKeyDoesNothing", kAnulL, at("20", 2), ".,", "20", 2},
                      ETypingCase{"LettersIgnored", kAnulL, at("20", 2), "ab", "20", 2},
                      ETypingCase{"SelectionReplaced", kAnulL, FieldState{"2025", 4, 0, 4}, "19", "19", 2},
                      ETypingCase{"BackspaceAndDelete", kAnulL, at("2025", 2), "\b\x7f", "25", 1},
                      ETypingCase{"NumberOfTenDigits", kNrDispozitie, at("0", 1), "12345678901", "1234567890",
                                  10},
                      ETypingCase{"MinusWithoutPattern", NumericEditMask{Money{}, 10}, at("12", 0), "-", "-12", 1},
                      ETypingCase{"NegativePatternTakesAMinus", NumericEditMask{Money::lei(-999), 4}, at("", 0),
                                  "-12", "-12", 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
