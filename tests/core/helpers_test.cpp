// The shared helpers: month keys and names, text cleaning, input checks, scratch space,
// moving a file by copy.
#include "core/Helpers.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::readFile;
using focuvia::test::writeFile;

namespace {

// Checks the helpers in two ways: tables of input and expected result drive the pure functions on
// text, months and numbers, while the Scratch fixture gives the file helpers real folders to work
// in. Each table row becomes a test of its own through the parameterised suites, so a new edge
// case needs only a new row. The file tests prepare a state on disk, call the helper, then look at
// both its result and what remains on disk, since a helper that loses a file could still return a
// plausible value.
struct MonthCase {
    const char* text;
    int key;
    const char* back;  // MonthText(key); nullptr when the text does not convert
};

class Months : public ::testing::TestWithParam<MonthCase> {};

TEST_P(Months, KeyAndTextAgree) {
    const MonthCase& c = GetParam();
    EXPECT_EQ(MonthKey(c.text), c.key) << c.text;
    // Rows that do not convert have no text to compare. The way back pads the month, so "3.2024"
    // returns as "03.2024".
    if (c.back) EXPECT_EQ(MonthText(c.key), QString(c.back));
}

INSTANTIATE_TEST_SUITE_P(Cases, Months,
                         ::testing::Values(MonthCase{"11.2023", 24286, "11.2023"},
                                           MonthCase{"3.2024", 24290, "03.2024"},
                                           MonthCase{"01.2024", 24288, "01.2024"},
                                           MonthCase{"12.2023", 24287, "12.2023"},
                                           MonthCase{"abc", 0, nullptr}, MonthCase{"11/2023", 0, nullptr},
                                           MonthCase{"11.", 0, nullptr}, MonthCase{".2023", 0, nullptr},
                                           MonthCase{"11.2023.5", 0, nullptr}, MonthCase{"", 0, nullptr}));

TEST(MonthNames, AllTwelveAndOutsideRange) {
    const char* names[] = {"ianuarie", "februarie", "martie", "aprilie", "mai", "iunie", "iulie",
                           "august", "septembrie", "octombrie", "noiembrie", "decembrie"};
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthName(m), QString(names[m - 1]));
    // Numbers just outside 1 to 12 give an empty name rather than an out-of-range read.
    EXPECT_EQ(MonthName(0), "");
    EXPECT_EQ(MonthName(13), "");
}

struct TextCase {
    const char* in;
    const char* out;
};

class Clean : public ::testing::TestWithParam<TextCase> {};
TEST_P(Clean, QuotesBecomeBlanksAndBlanksCollapse) {
    EXPECT_EQ(CleanText(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}
// Outer blanks are stripped, but a blank that comes from a quote at the edge stays: "abc" in
// quotes keeps one on each side. Inside the text, a quote next to a blank, or two quotes together,
// leave a single blank.
INSTANTIATE_TEST_SUITE_P(Cases, Clean,
                         ::testing::Values(TextCase{"  Ion   Popescu  ", "Ion Popescu"},
                                           TextCase{"Str. \"Unirii\" nr 5", "Str. Unirii nr 5"},
                                           TextCase{"\"abc\"", " abc "}, TextCase{"a\"\"b", "a b"},
                                           TextCase{"\t x \n", "x"}, TextCase{"", ""}));

struct ReplaceCase {
    const char* text;
    const char* search;
    const char* replacement;
    const char* result;
};

class Replace : public ::testing::TestWithParam<ReplaceCase> {};
TEST_P(Replace, FirstOccurrenceUntilNoneLeft) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), QString(c.result));
}
// Replacing goes on over its own result: "xxxx" becomes "xxx", "xx", then "x", where a single pass
// would stop at "xx". That could run forever when the replacement contains the search text, as
// with "\r" and "\r\n", so there each occurrence is replaced once. An empty search text changes
// nothing.
INSTANTIATE_TEST_SUITE_P(Cases, Replace,
                         ::testing::Values(ReplaceCase{"a.b.c", ".", ",", "a,b,c"},
                                           ReplaceCase{"aabb", "ab", "", ""},  // occurrences formed again
                                           ReplaceCase{"xxxx", "xx", "x", "x"},
                                           ReplaceCase{"abc", "", "z", "abc"},
                                           ReplaceCase{"abc", "d", "z", "abc"},
                                           ReplaceCase{"a\rb", "\r", "\r\n", "a\r\nb"},  // ends
                                           ReplaceCase{"[NUME] si [NUME]", "[NUME]", "Ion", "Ion si Ion"}));

struct CheckCase {
    const char* text;
    bool valid;
};

class Phone : public ::testing::TestWithParam<CheckCase> {};
TEST_P(Phone, TenDigitsWithKnownPrefix) { EXPECT_EQ(IsValidPhone(GetParam().text), GetParam().valid) << GetParam().text; }
// Dashes and dots do not count as digits, so "0235-311.222" has ten. The accepted numbers start
// with 01, 02 or 07; 08 is refused despite its ten digits, and so is the international form with
// +40.
INSTANTIATE_TEST_SUITE_P(Cases, Phone,
                         ::testing::Values(CheckCase{"0745123456", true}, CheckCase{"0235-311.222", true},
                                           CheckCase{"0123456789", true}, CheckCase{"0212345678", true},
                                           CheckCase{"0845123456", false}, CheckCase{"074512345", false},
                                           CheckCase{"07451234567", false}, CheckCase{"", false},
                                           CheckCase{"+40745123456", false}));

class Email : public ::testing::TestWithParam<CheckCase> {};
TEST_P(Email, ShapeOfTheAddress) { EXPECT_EQ(IsValidEmail(GetParam().text), GetParam().valid) << GetParam().text; }
// The refused rows mostly break one rule each. "a+b" is long enough before the "@", so it is the
// plus that fails; "mail.r" and "mail.info" fail on endings of one and four letters, while two and
// three pass.
INSTANTIATE_TEST_SUITE_P(Cases, Email,
                         ::testing::Values(CheckCase{"primaria@vaslui.ro", true}, CheckCase{"abc@mail.com", true},
                                           CheckCase{"ab@mail.ro", false},      // two before "@"
                                           CheckCase{"abc@a.ro", false},        // four after "@"
                                           CheckCase{"abc@mail.r", false}, CheckCase{"abc@mail.info", false},
                                           CheckCase{"abc@mail.co.uk", false},  // five after the first "."
                                           CheckCase{"a+b@mail.ro", false}, CheckCase{"abc@ma@il.ro", false},
                                           CheckCase{"abcmail.ro", false}, CheckCase{"a.b_c-d@x-y.ro", true}));

TEST(RoundHalfUp, AddsHalfAndTruncates) {
    // Truncation is towards zero, which shows below zero: -1.7 + 0.5 = -1.2 gives -1, not -2. For
    // 2.49 the sum 2.99 gives 2.
    const std::pair<double, qint64> cases[] = {{2.5, 3}, {2.49, 2}, {0, 0}, {1386.5, 1387}, {-0.4, 0}, {-1.7, -1}};
    for (auto [in, out] : cases) EXPECT_EQ(RoundHalfUp(in), out) << in;
}

TEST(SelectByText, IgnoresCase) {
    const QStringList list = {"APROBAT", "Modificat", "INCETAT"};
    EXPECT_EQ(SelectByText(list, "modificat"), 1);
    EXPECT_EQ(SelectByText(list, "RESPINS"), -1);
    // An empty list answers -1, the same as a text that is not found.
    EXPECT_EQ(SelectByText({}, "x"), -1);
}

class Scratch : public ::testing::Test {
protected:
    test::TestFolders dirs;
    const Workplace& w() const { return dirs.workplace(); }
};

TEST_F(Scratch, TempFileNameSkipsFilesThatCannotBeDeleted) {
    const QString first = TempFileName(w(), "Raport", ".xlsx");
    EXPECT_EQ(first, w().tempFolder + "/TmpFocuvia/Raport0.xlsx");
    // Only the name is handed out; the caller creates the file.
    EXPECT_FALSE(QFileInfo::exists(first));
    ASSERT_TRUE(writeFile(first, "x"));
    EXPECT_EQ(TempFileName(w(), "Raport", ".xlsx"), first);  // deletable: reused
    // Asking for the name deleted the old file, so a caller must be done with the first file
    // before asking again with the same prefix.
    EXPECT_FALSE(QFileInfo::exists(first));
    QDir().mkpath(first);  // a folder of that name cannot be deleted as a file
    EXPECT_EQ(TempFileName(w(), "Raport", ".xlsx"), w().tempFolder + "/TmpFocuvia/Raport1.xlsx");
}

TEST_F(Scratch, TempFolderIsFreshAndEmpty) {
    const QString f = TempFolder(w(), "SAV");
    EXPECT_EQ(f, w().tempFolder + "/SAV0");
    // The leftover sits in a subfolder, so emptying the folder has to go deeper than its top
    // level.
    ASSERT_TRUE(writeFile(f + "/Data/Cereri.dbf", "old"));
    EXPECT_EQ(TempFolder(w(), "SAV"), f);
    EXPECT_TRUE(QDir(f).isEmpty());
}

TEST_F(Scratch, DeleteFolderRefusesEmptyPathAndRoot) {
    ASSERT_TRUE(writeFile(dirs.path("x/y/z.txt"), "z"));
    EXPECT_TRUE(DeleteFolder(dirs.path("x")));
    EXPECT_FALSE(QFileInfo::exists(dirs.path("x")));
    // Deletion takes whole trees, as the nested file above shows, so an empty path or the root
    // must be turned away before anything is removed.
    EXPECT_FALSE(DeleteFolder(""));
    EXPECT_FALSE(DeleteFolder("/"));
}

TEST_F(Scratch, MoveFileByCopyReplacesDestinationAndRemovesSource) {
    QByteArray big(300000, '\0');
    // Multiplying by 7 runs through all 256 byte values before repeating, so zero bytes and line
    // ends must survive the copy as well.
    for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    ASSERT_TRUE(writeFile(dirs.path("a/src.VX3"), big));
    ASSERT_TRUE(writeFile(dirs.path("b/dst.VX3"), "old archive"));
    ASSERT_TRUE(MoveFileByCopy(dirs.path("a/src.VX3"), dirs.path("b/dst.VX3")));
    EXPECT_EQ(readFile(dirs.path("b/dst.VX3")), big);
    EXPECT_FALSE(QFileInfo::exists(dirs.path("a/src.VX3")));
    // The destination folder holds just the one file, so no working copy is left beside it.
    EXPECT_EQ(QDir(dirs.path("b")).entryList(QDir::Files), QStringList{"dst.VX3"});
}

TEST_F(Scratch, MoveFileByCopyKeepsEverythingOnFailure) {
    ASSERT_TRUE(writeFile(dirs.path("a/src.VX3"), "new"));
    ASSERT_TRUE(writeFile(dirs.path("b/dst.VX3"), "old"));
    // Missing source, missing destination folder, a read-only destination folder.
    EXPECT_FALSE(MoveFileByCopy(dirs.path("a/none.VX3"), dirs.path("b/dst.VX3")));
    EXPECT_FALSE(MoveFileByCopy(dirs.path("a/src.VX3"), dirs.path("nofolder/dst.VX3")));
    QFile::setPermissions(dirs.path("b"), QFile::ReadOwner | QFile::ExeOwner);
    // Permission bits do not bind root, so the failure cannot be provoked there; the probe tells
    // whether the next check means anything.
    const bool canStillWrite = writeFile(dirs.path("b/probe"), "p");  // running as root
    if (!canStillWrite) EXPECT_FALSE(MoveFileByCopy(dirs.path("a/src.VX3"), dirs.path("b/dst.VX3")));
    // Write permission has to come back so that files in the folder can be removed again. The
    // check above is an EXPECT, so this line is reached even when it fails.
    QFile::setPermissions(dirs.path("b"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readFile(dirs.path("a/src.VX3")), "new");
    if (!canStillWrite) EXPECT_EQ(readFile(dirs.path("b/dst.VX3")), "old");
    // Onto itself: nothing lost.
    EXPECT_TRUE(MoveFileByCopy(dirs.path("a/src.VX3"), dirs.path("a/../a/src.VX3")));
    EXPECT_EQ(readFile(dirs.path("a/src.VX3")), "new");
}

}  // namespace
