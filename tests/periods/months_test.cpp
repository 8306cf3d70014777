// The month list, the working month, the month window's operations and the pickers' rules.
#include "core/Helpers.h"
#include "core/Settings.h"
#include "periods/months/Months.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

using namespace focuvia;
using namespace focuvia::months;
using focuvia::test::FakeOperator;

namespace {

// ---- month keys as the month list and the picker use them ----

struct KeyCase {
    const char* text;
    int key;
};
// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside
// KeyCase. With it a failing case is named by its month text and not by raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class MonthKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MonthKeyTest, KeyOfText) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(MonthKey(c.text), c.key) << c.text;
    // The picker leaves out the working month, so 09.1999 is a month that none of the cases uses;
    // otherwise the list would come back empty.
    const auto entries = pickerEntries({c.text}, "09.1999", false);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].key, c.key);
    // Key 0 is the answer for text that is no month, so it cannot be turned back into the text.
    // Keys 1 and 2 have their own test below.
    if (c.key > 2) EXPECT_EQ(MonthText(c.key), QString::fromLatin1(c.text));
}

// The key is year * 12 + month - 1: 11.2023 gives 24276 + 10 = 24286, and January 2024 follows
// December 2023 without a gap. In year 0 the formula gives 1 for month 2 and 2 for month 3. Text
// without a dot, or with letters on either side of it, gives 0.
INSTANTIATE_TEST_SUITE_P(Keys, MonthKeyTest,
                         ::testing::Values(KeyCase{"11.2023", 24286}, KeyCase{"12.2023", 24287},
                                           KeyCase{"01.2024", 24288}, KeyCase{"02.0", 1}, KeyCase{"03.0", 2},
                                           KeyCase{"", 0}, KeyCase{"2023", 0}, KeyCase{"ab.2023", 0},
                                           KeyCase{"11.ab", 0}));

// Keys 1 and 2 fall in year 0, which no real month can have, so imported applications never mix
// with those of a working month.
TEST(MonthText, ImportKeysNeverLookLikeARealMonth) {
    EXPECT_EQ(MonthText(1), "02.0");
    EXPECT_EQ(MonthText(2), "03.0");
}

// ---- the add-month dialog's rule ----

struct NewMonthCase {
    int month;
    const char* year;
    const char* expected;  // nullptr: refused
};
void PrintTo(const NewMonthCase& c, std::ostream* os) { *os << c.month << "." << c.year; }

class NewMonthTest : public ::testing::TestWithParam<NewMonthCase> {};

TEST_P(NewMonthTest, YearBounds) {
    const NewMonthCase& c = GetParam();
    // The current year is passed in as 2025, so the expected limits do not move with the clock.
    const auto text = newMonthText(c.month, c.year, 2025);
    if (!c.expected) {
        EXPECT_FALSE(text.has_value()) << c.year;
    } else {
        ASSERT_TRUE(text.has_value()) << c.year;
        EXPECT_EQ(*text, QString::fromLatin1(c.expected));
    }
}

// With 2025 as the current year, 2006 and 2026 are the outermost years accepted, 2005 and 2027 the
// nearest refused. A one-digit month gets a leading zero, and month 13 is refused even in a good
// year.
INSTANTIATE_TEST_SUITE_P(Years, NewMonthTest,
                         ::testing::Values(NewMonthCase{11, "2023", "11.2023"}, NewMonthCase{1, "2026", "01.2026"},
                                           NewMonthCase{12, "2006", "12.2006"}, NewMonthCase{5, "2027", nullptr},
                                           NewMonthCase{5, "2005", nullptr}, NewMonthCase{5, "", nullptr},
                                           NewMonthCase{5, "20x5", nullptr}, NewMonthCase{13, "2024", nullptr}));

// ---- the payment-month chooser's rules ----

TEST(PaymentMonth, HeatingSeasonAndAllMonths) {
    // The chooser works with positions from 0. In the season list position 2 is January, so the
    // number is 01; in the full list it is simply position + 1. Position 5 lies past the season's
    // five months and gives an empty text.
    EXPECT_EQ(heatingSeasonMonths(), QStringList({"Noiembrie", "Decembrie", "Ianuarie", "Februarie", "Martie"}));
    EXPECT_EQ(paymentMonthNumber(0, false), "11");
    EXPECT_EQ(paymentMonthNumber(1, false), "12");
    EXPECT_EQ(paymentMonthNumber(2, false), "01");
    EXPECT_EQ(paymentMonthNumber(4, false), "03");
    EXPECT_EQ(paymentMonthNumber(5, false), "");
    EXPECT_EQ(allMonthNames().size(), 12);
    EXPECT_EQ(paymentMonthNumber(0, true), "01");
    EXPECT_EQ(paymentMonthNumber(10, true), "11");
    EXPECT_TRUE(paymentYearAllowed(2010, 2025));
    EXPECT_TRUE(paymentYearAllowed(2025, 2025));
    EXPECT_FALSE(paymentYearAllowed(2009, 2025));
    EXPECT_FALSE(paymentYearAllowed(2026, 2025));
}

TEST(MonthPickerEntries, WithoutTheWorkingMonthAndWithTheImports) {
    const QStringList list{"12.2023", "11.2023", "10.2023"};
    // The working month 11.2023 is missing from the answer, so 10.2023 moves up to index 1, with
    // key 24276 + 9 = 24285.
    auto e = pickerEntries(list, "11.2023", false);
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].text, "12.2023");
    EXPECT_EQ(e[1].key, 24285);
    // The two import entries come after the real months, so the positions of the months do not
    // change: 2 + 2 = 4 entries.
    e = pickerEntries(list, "11.2023", true);
    ASSERT_EQ(e.size(), 4);
    EXPECT_EQ(e[2].text, "Import VMG");
    EXPECT_EQ(e[2].key, kImportVmgKey);
    EXPECT_EQ(e[3].text, "Import ASF");
    EXPECT_EQ(e[3].key, kImportAsfKey);
}

// ---- the month list file and the month window ----

class MonthWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A member knows its application by NRCRT, and just the application knows its month by
        // LUNACRT. Deleting a month therefore has to find its members through its applications.
        db.createTable(w().table("Cereri"), {ColumnDef::number("NRCRT", 12), ColumnDef::number("LUNACRT", 10),
                                             ColumnDef::text("SUBSEMN", 32)});
        db.createTable(w().table("Oameni"), {ColumnDef::number("NROM", 12), ColumnDef::number("NRCRT", 12),
                                             ColumnDef::text("NUME", 32)});
        // Two applications in 11.2023 (one member each), one in 10.2023 with two members.
        db.exec("INSERT INTO " + Database::table(w().table("Cereri")) +
                " (NRCRT, LUNACRT, SUBSEMN) VALUES (1, 24286, 'A'), (2, 24286, 'B'), (3, 24285, 'C')");
        db.exec("INSERT INTO " + Database::table(w().table("Oameni")) +
                " (NROM, NRCRT, NUME) VALUES (1, 1, 'a'), (2, 2, 'b'), (3, 3, 'c'), (4, 3, 'd')");
    }
    const Workplace& w() const { return folders.workplace(); }
    QString listFile() const { return w().dataFile("Luni.lst"); }
    int count(const char* table) {
        return int(db.scalar("SELECT COUNT(*) FROM " + Database::table(w().table(table))).toLongLong());
    }

    // Stands before settings because members are built in this order and settings needs the
    // workplace.
    test::TestFolders folders;
    Settings settings{folders.workplace()};
    Database db;
    FakeOperator op;
};

TEST_F(MonthWindowTest, ListFileRoundTripAndEmptyListIsNoFile) {
    EXPECT_TRUE(readMonthList(w()).isEmpty());
    ASSERT_TRUE(writeMonthList(w(), {"12.2023", "11.2023"}));
    EXPECT_EQ(test::readFile(listFile()), QByteArray("12.2023\r\n11.2023\r\n"));
    EXPECT_EQ(readMonthList(w()), QStringList({"12.2023", "11.2023"}));
    // An empty list removes the file, and reading without a file gives an empty list, as the first
    // check shows, so both states mean the same.
    ASSERT_TRUE(writeMonthList(w(), {}));
    EXPECT_FALSE(QFile::exists(listFile()));
}

TEST_F(MonthWindowTest, OpenSelectsTheWorkingMonth) {
    writeMonthList(w(), {"12.2023", "11.2023"});
    setWorkingMonth(settings, "11.2023");
    MonthWindowModel m(w(), settings, db, op);
    m.open();
    EXPECT_EQ(m.selected(), 1);
    setWorkingMonth(settings, "01.2020");
    // Opening again works out the selection anew. A working month that is not in the list gives -1
    // and not the earlier row.
    m.open();
    EXPECT_EQ(m.selected(), -1);
}

TEST_F(MonthWindowTest, AddPutsTheMonthOnTopAndMakesItWorkingAtOnce) {
    writeMonthList(w(), {"11.2023"});
    MonthWindowModel m(w(), settings, db, op);
    QStringList told;
    // The callback collects the months it is told, so the check below also shows that it ran
    // exactly once.
    m.onWorkingMonth = [&](const QString& month) { told << month; };
    m.open();
    ASSERT_TRUE(m.addMonth("12.2023"));
    EXPECT_EQ(m.list(), QStringList({"12.2023", "11.2023"}));
    EXPECT_EQ(m.selected(), 0);
    EXPECT_EQ(workingMonth(settings), "12.2023");
    EXPECT_EQ(told, QStringList({"12.2023"}));
    EXPECT_EQ(readMonthList(w()), QStringList({"11.2023"}));  // the list file waits for the save

    // A duplicate is refused with a hint, and the list keeps its two entries.
    EXPECT_FALSE(m.addMonth("11.2023"));
    EXPECT_EQ(op.lastHint(), "Luna aleasa exista deja!");
    EXPECT_EQ(m.list().size(), 2);

    // Selecting row 1 and saving does two things: the list goes to the file and the selected month
    // becomes the working one, in place of the month just added.
    m.select(1);
    ASSERT_TRUE(m.saveAndClose());
    EXPECT_EQ(readMonthList(w()), QStringList({"12.2023", "11.2023"}));
    EXPECT_EQ(workingMonth(settings), "11.2023");
}

TEST_F(MonthWindowTest, DeleteAsksTwiceThenRemovesTheMonthWithItsApplicationsAndMembers) {
    writeMonthList(w(), {"12.2023", "11.2023", "10.2023"});
    setWorkingMonth(settings, "11.2023");
    MonthWindowModel m(w(), settings, db, op);
    m.open();

    // Yes to the first question and no to the second: the refusal must leave tables and list as
    // they were.
    op.answers = {ResultDa, ResultNu};
    EXPECT_FALSE(m.deleteSelected());
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(op.messages[0].title, "Stergere luna");
    EXPECT_EQ(op.messages[0].text, "Doriti sa sterg luna 11.2023\rcu toate cererile aferente?");
    EXPECT_EQ(op.messages[1].text, "Daca aveti cereri pe luna aceasta,\rLE STERG DE TOT DE TOT !!!\rStergem totusi ?");
    EXPECT_EQ(op.messages[1].buttons, BtnDa | BtnNu);
    EXPECT_EQ(op.messages[1].kind, KindWarning);
    EXPECT_EQ(count("Cereri"), 3);
    EXPECT_EQ(m.list().size(), 3);

    op.answers = {ResultDa, ResultDa};
    ASSERT_TRUE(m.deleteSelected());
    EXPECT_EQ(m.list(), QStringList({"12.2023", "10.2023"}));
    // Unlike adding, deleting writes the list file at once, without waiting for saveAndClose.
    EXPECT_EQ(readMonthList(w()), m.list());
    // The deleted month was the working one, so another takes its place: 12.2023 from the top of
    // the list, not 10.2023, which moved into the freed row.
    EXPECT_EQ(workingMonth(settings), "12.2023");
    // Two of the three applications were in 11.2023, with one member each: 3 - 2 = 1 application
    // and 4 - 2 = 2 members remain.
    EXPECT_EQ(count("Cereri"), 1);
    EXPECT_EQ(count("Oameni"), 2);  // the members of 10.2023 stay
}

TEST_F(MonthWindowTest, DeletingTheLastMonthDeletesTheFileAndClearsTheWorkingMonth) {
    writeMonthList(w(), {"10.2023"});
    setWorkingMonth(settings, "10.2023");
    MonthWindowModel m(w(), settings, db, op);
    m.open();
    op.answers = {ResultDa, ResultDa};
    ASSERT_TRUE(m.deleteSelected());
    EXPECT_FALSE(QFile::exists(listFile()));
    EXPECT_EQ(workingMonth(settings), "");
    // Just application 3 with its two members goes. Rows of 11.2023 stay, although that month is
    // not in the list here.
    EXPECT_EQ(count("Cereri"), 2);
    EXPECT_EQ(count("Oameni"), 2);

    EXPECT_FALSE(m.deleteSelected(nullptr));
    EXPECT_EQ(op.lastHint(), "Nu mai aveti ce sterge!");
}

TEST_F(MonthWindowTest, AListThatCannotBeWrittenIsSaidAndNothingIsLost) {
    // A folder where the list file should be: the file cannot be written.
    ASSERT_TRUE(QDir().mkpath(listFile()));
    MonthWindowModel m(w(), settings, db, op);
    m.open();
    // Adding succeeds because it does not touch the list file; the obstacle shows up at the save.
    ASSERT_TRUE(m.addMonth("12.2023"));
    EXPECT_FALSE(m.saveAndClose());
    ASSERT_FALSE(op.messages.empty());
    EXPECT_EQ(op.messages.back().title, "Perioada in lucru");
    EXPECT_EQ(op.messages.back().text, "\rNu pot scrie lista lunilor in " + listFile() + " !");
    EXPECT_EQ(op.messages.back().kind, KindError);
    // The month added before the failed save is still in the window's list.
    EXPECT_EQ(m.list(), QStringList({"12.2023"}));
}

}  // namespace
