// The personal numeric code: validity, birth date, sex and the typing rule key by key.
#include "applications/fields/Cnp.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace focuvia::fields;

namespace {

// Checks the functions for the personal numeric code with tables of cases: validity, control
// digit, birth date, sex and the filter for single keys. Birth date and sex are read without a
// validity check, so some of their codes would be refused as a whole. Typing is replayed key by
// key from a start state, and the text and caret at the end show the effect of the whole sequence.
struct ValidityCase {
    const char* name;
    const char* text;
    bool acceptEmpty;
    bool valid;
};
void PrintTo(const ValidityCase& c, std::ostream* os) { *os << c.name; }

class CnpValidityTest : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(CnpValidityTest, Corect) {
    const ValidityCase& c = GetParam();
    EXPECT_EQ(cnpValid(QString::fromLatin1(c.text), c.acceptEmpty), c.valid);
}

// The codes refused for their first digit, month, day or leap day carry a correct control digit,
// so the refusal can come only from the rule they are named for. 1813011221147, for instance, has
// the weighted sum 150, and 150 modulo 11 is 7. A new case of this kind needs its digit worked out
// the same way.
INSTANTIATE_TEST_SUITE_P(
    Codes, CnpValidityTest,
    ::testing::Values(ValidityCase{"Valid", "1800101221144", false, true},
                      ValidityCase{"WrongControlDigit", "1800101221145", false, false},
                      ValidityCase{"RemainderTenNeedsOne", "1800101221111", false, true},
                      ValidityCase{"RemainderTenRefusesZero", "1800101221110", false, false},
                      ValidityCase{"FirstDigitZero", "0800101221142", false, false},
                      ValidityCase{"FirstDigitThree", "3800101221148", false, false},
                      ValidityCase{"FirstDigitFour", "4800101221141", false, false},
                      ValidityCase{"MonthThirteen", "1813011221147", false, false},
                      ValidityCase{"DayThirtyTwo", "1800132221143", false, false},
                      ValidityCase{"LeapDay2000", "5000229123453", false, true},
                      ValidityCase{"LeapDay2000Woman", "6000229123455", false, true},
                      ValidityCase{"NoLeapDay1900", "1000229123456", false, false},
                      ValidityCase{"NoLeapDay1900Woman", "2000229123458", false, false},
                      ValidityCase{"SevenCountsFrom1900", "7000229123457", false, false},
                      ValidityCase{"ForeignCitizen", "9001011234565", false, true},
                      ValidityCase{"WomanBorn1980", "2800101221146", false, true},
                      ValidityCase{"EmptyRefused", "", false, false},
                      ValidityCase{"EmptyAcceptedWhenAsked", "", true, true},
                      ValidityCase{"TwelveDigits", "180010122114", false, false},
                      ValidityCase{"FourteenDigits", "18001012211440", false, false},
                      ValidityCase{"LetterInside", "18001012211a4", false, false},
                      ValidityCase{"BlankInside", "1800101 21144", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The weights are 2 7 9 1 4 6 3 5 8 2 7 9: 180010122114 sums to 136, and 136 modulo 11 is 4. With
// 1 as the last digit the sum is 109 and the remainder 10, which is no single digit and becomes 1.
// Eleven digits or a letter give -1, which no digit can equal.
TEST(CnpControlDigit, WeightsAndRemainderTen) {
    EXPECT_EQ(cnpControlDigit("180010122114"), 4);
    EXPECT_EQ(cnpControlDigit("180010122111"), 1);  // remainder 10
    EXPECT_EQ(cnpControlDigit("18001012211"), -1);
    EXPECT_EQ(cnpControlDigit("18001012211x"), -1);
}

struct BirthCase {
    const char* name;
    const char* text;
    QDate expected;
};
void PrintTo(const BirthCase& c, std::ostream* os) { *os << c.name; }

class CnpBirthDateTest : public ::testing::TestWithParam<BirthCase> {};

TEST_P(CnpBirthDateTest, NascutLa) {
    const BirthCase& c = GetParam();
    EXPECT_EQ(cnpBirthDate(QString::fromLatin1(c.text)), c.expected);
}

// 5 and 6 lead to the 2000s, the other first digits tried here to the 1900s. Text that is too
// short or has a letter in the date gives 1899-12-30, while digits that form no calendar day, such
// as month 13 or 29 February 1900, give 1900-01-01.
INSTANTIATE_TEST_SUITE_P(
    Dates, CnpBirthDateTest,
    ::testing::Values(BirthCase{"Born2015", "6150307123456", QDate(2015, 3, 7)},
                      BirthCase{"Born1915", "2150307123456", QDate(1915, 3, 7)},
                      BirthCase{"FiveIs2000s", "5991231", QDate(2099, 12, 31)},
                      BirthCase{"SevenIs1900s", "7150307", QDate(1915, 3, 7)},
                      BirthCase{"NineIs1900s", "9150307", QDate(1915, 3, 7)},
                      BirthCase{"ThreeIs1900s", "3150307", QDate(1915, 3, 7)},
                      BirthCase{"SevenCharactersAreEnough", "6150307", QDate(2015, 3, 7)},
                      BirthCase{"SixCharactersGiveTheDateZero", "615030", QDate(1899, 12, 30)},
                      BirthCase{"LetterInTheDateGivesTheDateZero", "61a0307", QDate(1899, 12, 30)},
                      BirthCase{"NotARealDate", "6151307", QDate(1900, 1, 1)},
                      BirthCase{"NoLeapDay", "1000229", QDate(1900, 1, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

// 1 and 7 count as male, 2 and 6 as female. 9 does not tell the sex, and empty text has no first
// digit, so both end as Unknown.
TEST(CnpSex, FirstDigit) {
    EXPECT_EQ(cnpSex("1800101221144"), CnpSex::Male);
    EXPECT_EQ(cnpSex("7800101221144"), CnpSex::Male);
    EXPECT_EQ(cnpSex("2800101221146"), CnpSex::Female);
    EXPECT_EQ(cnpSex("6000229123455"), CnpSex::Female);
    EXPECT_EQ(cnpSex("9001011234565"), CnpSex::Unknown);
    EXPECT_EQ(cnpSex(""), CnpSex::Unknown);
}

// Typing: the start state, the keys ('\b' Backspace, '\x7f' Delete), the text and caret after.
struct TypingCase {
    const char* name;
    FieldState start;
    // A digit or a letter from a to f directly after \x7f would be read as part of the escape, so
    // such a sequence needs the literal split in two.
    const char* keys;
    const char* text;
    int caret;
};
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class CnpTypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(CnpTypingTest, KeyByKey) {
    const TypingCase& c = GetParam();
    const FieldState s =
        typeKeys(c.start, QString::fromLatin1(c.keys), [](const FieldState& st, const FieldKey& k) {
            return cnpKey(st, k);
        });
    EXPECT_EQ(s.text, QString::fromLatin1(c.text));
    EXPECT_EQ(s.caret, c.caret);
}

// No selection: its start sits at the caret and its length is 0.
FieldState at(const char* text, int caret) { return FieldState{text, caret, caret, 0}; }
FieldState selected(const char* text, int start, int length) {
    // The caret stands at the end of the selection, as after selecting from left to right.
    return FieldState{text, start + length, start, length};
}

// Thirteen characters are the limit unless a selection makes room, so 2 typed over the whole
// selected code leaves just 2. Selecting 23 in 123456 and typing 9 gives 19456 with the caret at
// 2, behind the new digit. A lone 0 gives way to the next digit. Backspace at the start and Delete
// at the end change nothing, so the third Backspace on 12 has no effect and 45 follows normally.
INSTANTIATE_TEST_SUITE_P(
    Keys, CnpTypingTest,
    ::testing::Values(TypingCase{"ThirteenDigits", at("", 0), "1800101221144", "1800101221144", 13},
                      TypingCase{"FourteenthDigitIgnored", at("1800101221144", 13), "5", "1800101221144", 13},
                      TypingCase{"LettersAndSignsIgnored", at("", 0), "1a-.2 b3", "123", 3},
                      TypingCase{"ZeroIsClearedFirst", at("0", 1), "5", "5", 1},
                      TypingCase{"InsertAtTheCaret", at("1244", 2), "3", "12344", 3},
                      TypingCase{"NothingInFrontOfAMinus", at("12-3", 2), "9", "12-3", 2},
                      TypingCase{"SelectionReplaced", selected("123456", 1, 2), "9", "19456", 2},
                      TypingCase{"FullFieldTakesADigitOverASelection", selected("1800101221144", 0, 13), "2",
                                 "2", 1},
                      TypingCase{"BackspaceBeforeTheCaret", at("123", 2), "\b", "13", 1},
                      TypingCase{"BackspaceAtTheStart", at("123", 0), "\b", "123", 0},
                      TypingCase{"BackspaceTheSelection", selected("123456", 2, 3), "\b", "126", 2},
                      TypingCase{"DeleteAfterTheCaret", at("123", 1), "\x7f", "13", 1},
                      TypingCase{"DeleteAtTheEnd", at("123", 3), "\x7f", "123", 3},
                      TypingCase{"DeleteTheSelection", selected("123456", 0, 5), "\x7f", "6", 0},
                      TypingCase{"EraseAllThenType", at("12", 2), "\b\b\b45", "45", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
