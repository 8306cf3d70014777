// The batch recomputation of the working month over real tables, and the bracket table
// loaded from and stored to the settings.
#include "applications/aid/Aid.h"
#include "core/Settings.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::aid;
using focuvia::test::FakeOperator;

namespace {

// Runs the recomputation of a month against real tables in a test folder and checks the rows, the
// messages, the progress and the log it leaves. The fixture creates the tables, insert() writes
// rows with stale amounts, and row() reads them back. Some tests call recalculateMonth() whole;
// others call readMonthForRecalc() and recalculateRows() apart, to change the table between the
// two. The last tests check how a bracket table is loaded from the settings and stored there. Rows
// with this month number are the ones picked for "11.2023".
constexpr int kNov2023 = 24286;

class RecalculateTest : public ::testing::Test {
protected:
    void SetUp() override { CreateMissingTables(db, w()); }
    const Workplace& w() const { return folders.workplace(); }
    QString cereri() const { return Database::table(w().table("Cereri")); }

    // CUANTUM 123 and TOTAL 999 are stale on purpose: a row that still shows them was not
    // recomputed. With 0 members VENITM is written as 0 instead of dividing by zero.
    void insert(qint64 nrcrt, int month, const char* statut, double income, qint64 members, qint64 months,
                const char* cuajut, double l = 0, double g = 0, double t = 0, double e = 0) {
        db.exec("INSERT INTO " + cereri() +
                    " (NRCRT, LUNACRT, STATUT, TVENIT, NR_MEMBRI, VENITM, NR_LUNI, CUAJUT, CUANTUM, TOTAL,"
                    " SUMAL, SUMAG, SUMAT, SUMAE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 123, 999, ?, ?, ?, ?)",
                {nrcrt, month, statut, income, members, members ? income / members : 0.0, months,
                 QString::fromLatin1(cuajut), l, g, t, e});
    }
    // A deleted row gives an empty result, which the pack test checks through rowCount().
    ResultSet row(qint64 nrcrt) {
        return db.query("SELECT * FROM " + cereri() + " WHERE NRCRT = ?", {nrcrt});
    }

    // Members are destroyed in reverse order, so the database goes before the folders that hold
    // its files.
    test::TestFolders folders;
    Database db;
    FakeOperator op;
};

TEST_F(RecalculateTest, RecomputesTheWorkingMonthOnly) {
    insert(1, kNov2023, "APROBAT", 880, 2, 5, "");          // box cleared in the editor
    insert(2, kNov2023, "APROBAT", 880, 2, 0, "X");         // no months
    insert(3, kNov2023, "RESPINS", 100, 1, 3, "X", 0, 0, 0, 30);
    insert(4, kNov2023, "MODIFICAT", 300, 1, 2, "X", 5, 0, 0, 70);
    insert(5, kNov2023 - 1, "APROBAT", 880, 2, 5, "");      // another month
    BracketTable t;
    // 410 differs from the default 400, which proves that the table passed in is used: 880 / 2 =
    // 440 falls in row 3, and 5 months make 2050.
    t.setAmountText(3, "410");

    // The count covers all four rows of the month, also those that end without aid; row 5 belongs
    // to the month before.
    EXPECT_EQ(recalculateMonth(db, w(), op, t, "11.2023"), 4);

    auto r = row(1);
    EXPECT_EQ(r.text(0, "CUAJUT"), "X");
    EXPECT_DOUBLE_EQ(r.number(0, "CUANTUM"), 410);
    EXPECT_DOUBLE_EQ(r.number(0, "TOTAL"), 2050);
    EXPECT_DOUBLE_EQ(r.number(0, "VENITM"), 440);
    EXPECT_EQ(r.integer(0, "NR_LUNI"), 5);
    r = row(2);
    EXPECT_EQ(r.text(0, "CUAJUT"), "");
    EXPECT_DOUBLE_EQ(r.number(0, "CUANTUM"), 0);
    EXPECT_DOUBLE_EQ(r.number(0, "TOTAL"), 0);
    r = row(3);
    EXPECT_EQ(r.text(0, "CUAJUT"), "");
    EXPECT_DOUBLE_EQ(r.number(0, "CUANTUM"), 0);
    // The rejected row gets no aid, yet its electricity supplement is still brought up to date,
    // from 30 to 70.
    EXPECT_DOUBLE_EQ(r.number(0, "SUMAE"), 70);  // electric energy alone
    EXPECT_EQ(r.text(0, "STATUT"), "RESPINS");
    r = row(4);
    // An income of 300 for one member gives 450, and 2 months make 900.
    EXPECT_DOUBLE_EQ(r.number(0, "CUANTUM"), 450);
    EXPECT_DOUBLE_EQ(r.number(0, "TOTAL"), 900);
    EXPECT_DOUBLE_EQ(r.number(0, "SUMAL"), 20);
    EXPECT_DOUBLE_EQ(r.number(0, "SUMAE"), 30);  // with another supplement
    r = row(5);
    // Still the value insert() wrote, so the other month was not touched.
    EXPECT_DOUBLE_EQ(r.number(0, "CUANTUM"), 123);
    EXPECT_EQ(r.text(0, "CUAJUT"), "");

    // ASSERT stops the test when the count is wrong, since messages[0] would then be read out of
    // range.
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Recalculare cereri");
    EXPECT_EQ(op.messages[0].text,
              "Recalcularea s-a incheiat cu succes!\rCereri recalculate: 4, dintre care refacute dupa o modificare "
              "facuta intre timp: 0.");
    EXPECT_EQ(op.messages[0].kind, KindInfo);
    EXPECT_EQ(op.progressTexts, QStringList({"Recalculez cererile..."}));
    EXPECT_FALSE(op.progressVisible);
    const auto log = db.query("SELECT ACTIUNE FROM " + Database::table(w().table("Log")));
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.text(0, "ACTIUNE"), "Recalculare cereri.");
}

TEST_F(RecalculateTest, OneLeuIsNoAidHere) {
    insert(1, kNov2023, "APROBAT", 100, 1, 3, "X");
    BracketTable t;
    t.setAmountText(1, "1");
    ASSERT_EQ(recalculateMonth(db, w(), op, t, "11.2023"), 1);
    const auto r = row(1);
    EXPECT_EQ(r.text(0, "CUAJUT"), "");
    EXPECT_DOUBLE_EQ(r.number(0, "CUANTUM"), 0);
}

TEST_F(RecalculateTest, ProgressStepsEveryHundredRows) {
    // The remainders spread the rows over incomes from 0 to 2900, 1 to 4 members and 0 to 5
    // months, so rows with and without aid both occur.
    for (int i = 1; i <= 250; ++i) insert(i, kNov2023, "APROBAT", 100.0 * (i % 30), 1 + i % 4, i % 6, "X");
    ASSERT_EQ(recalculateMonth(db, w(), op, BracketTable{}, "11.2023"), 250);
    // 250 rows make two full hundreds; the remaining 50 add no step.
    EXPECT_EQ(op.progressMaximum, 2);
    EXPECT_EQ(op.progressSteps, 2);
    EXPECT_EQ(op.progressShows, 1);
    // Every row carries what the pure rule computes.
    const auto rows = db.query("SELECT * FROM " + cereri());
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Only the inputs are copied from the table. The aid fields must come out of
        // recalculateRow(), so the table is compared with a separate computation.
        Amounts a;
        a.statut = rows.text(r, "STATUT");
        a.tvenit = rows.number(r, "TVENIT");
        a.nrMembri = rows.integer(r, "NR_MEMBRI");
        a.nrLuni = rows.integer(r, "NR_LUNI");
        recalculateRow(a, BracketTable{});
        EXPECT_DOUBLE_EQ(rows.number(r, "CUANTUM"), a.cuantum.toDouble()) << r;
        EXPECT_DOUBLE_EQ(rows.number(r, "TOTAL"), a.total.toDouble()) << r;
        EXPECT_EQ(rows.text(r, "CUAJUT") == "X", a.cuajut) << r;
    }
}

TEST_F(RecalculateTest, NoWorkingMonthChangesNothing) {
    insert(1, kNov2023, "APROBAT", 880, 2, 5, "");
    // None of these has the form "11.2023": each must give -1 and one error message, with no row
    // changed, no progress shown and no log entry.
    for (const char* month : {"", "1.2023", "2023"}) {
        op.messages.clear();
        EXPECT_EQ(recalculateMonth(db, w(), op, BracketTable{}, month), -1);
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].text, "Alegeti mai intai o luna de la butonul Perioada!");
        EXPECT_EQ(op.messages[0].kind, KindError);
    }
    EXPECT_DOUBLE_EQ(row(1).number(0, "CUANTUM"), 123);
    EXPECT_EQ(op.progressShows, 0);
    EXPECT_EQ(db.query("SELECT * FROM " + Database::table(w().table("Log"))).rowCount(), 0);
}

TEST_F(RecalculateTest, MissingTableIsReportedAndEndsTheOperation) {
    // SetUp() has created the table, so it is dropped here; the storage error must reach the
    // operator as a message and not leave the call as an exception.
    db.dropTable(w().table("Cereri"));
    EXPECT_EQ(recalculateMonth(db, w(), op, BracketTable{}, "11.2023"), -1);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].kind, KindError);
    EXPECT_FALSE(op.messages[0].text.isEmpty());
    EXPECT_FALSE(op.progressVisible);
}

TEST_F(RecalculateTest, RowsMovedByAPackInBetweenAreStillWritten) {
    insert(1, kNov2023 - 1, "APROBAT", 880, 2, 5, "");  // another month, first in the table
    insert(2, kNov2023, "APROBAT", 880, 2, 5, "");
    insert(3, kNov2023, "APROBAT", 300, 1, 2, "");
    insert(4, kNov2023, "APROBAT", 300, 1, 2, "");
    // The result keeps three rows, while the pack and the second delete below change which rows
    // exist and where they stand.
    const ResultSet read = readMonthForRecalc(db, w(), kNov2023);
    ASSERT_EQ(read.rowCount(), 3);
    // Another workstation deletes the first row and the table is packed: every row moves up.
    db.exec("DELETE FROM " + cereri() + " WHERE NRCRT = 1");
    db.packTable(w().table("Cereri"));
    db.exec("DELETE FROM " + cereri() + " WHERE NRCRT = 4");  // and one row of the month goes
    int steps = 0;
    // The count is 3 because it follows the rows read, including the one deleted since. That row
    // must not come back, so two rows remain in the table. Three rows are too few for a progress
    // step.
    EXPECT_EQ(recalculateRows(db, w(), BracketTable{}, kNov2023, read, [&] { ++steps; }), 3);
    EXPECT_EQ(steps, 0);
    EXPECT_DOUBLE_EQ(row(2).number(0, "TOTAL"), 2000);
    EXPECT_DOUBLE_EQ(row(3).number(0, "TOTAL"), 900);
    EXPECT_EQ(row(3).text(0, "CUAJUT"), "X");
    EXPECT_EQ(row(4).rowCount(), 0);
    EXPECT_EQ(db.query("SELECT * FROM " + cereri()).rowCount(), 2);
}

// Another workstation saves rows of the month while the recomputation runs: between the
// read and the write, a second process rejects one application and lowers the income of
// another (rows deleted in between are the pack test's). Each changed row ends with the
// values computed from the change, never with those computed from what was read before it.
TEST_F(RecalculateTest, ASaveMadeInBetweenIsNeverOverwritten) {
    insert(1, kNov2023, "APROBAT", 880, 2, 5, "");
    insert(2, kNov2023, "APROBAT", 880, 2, 5, "");
    insert(3, kNov2023, "APROBAT", 880, 2, 5, "");
    insert(4, kNov2023, "APROBAT", 300, 1, 2, "");
    const ResultSet read = readMonthForRecalc(db, w(), kNov2023);
    ASSERT_EQ(read.rowCount(), 4);
    const QString data = w().dataFolder;
    for (const QString& sql :
         {QString("UPDATE Cereri SET STATUT = 'RESPINS', MOTIVR = 'VENIT' WHERE NRCRT = 2"),
          QString("UPDATE Cereri SET TVENIT = 300, NR_MEMBRI = 1, VENITM = 300, NR_LUNI = 2 WHERE NRCRT = 3")}) {
        // The SQL runs in a separate process, so the change arrives as it would from another
        // workstation and not through db.
        const test::ToolRun r = test::runTool({"sql", data, sql});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    // Starts at -1, so a count that is never written cannot pass for a real one.
    int redone = -1;
    // All four rows are counted, and the two changed since the read are reported as redone. The
    // step callback may be empty.
    EXPECT_EQ(recalculateRows(db, w(), BracketTable{}, kNov2023, read, {}, &redone), 4);
    EXPECT_EQ(redone, 2);
    auto r = row(1);  // untouched by anybody: computed from what was read
    EXPECT_EQ(r.text(0, "CUAJUT"), "X");
    EXPECT_DOUBLE_EQ(r.number(0, "TOTAL"), 2000);
    r = row(2);  // rejected in between: no aid, the rejection kept
    EXPECT_EQ(r.text(0, "STATUT"), "RESPINS");
    EXPECT_EQ(r.text(0, "CUAJUT"), "");
    EXPECT_DOUBLE_EQ(r.number(0, "CUANTUM"), 0);
    EXPECT_DOUBLE_EQ(r.number(0, "TOTAL"), 0);
    // The new values give 450 for 2 months, that is 900; those read before the change would have
    // given 400 for 5 months, that is 2000.
    r = row(3);  // computed from the new income and months
    EXPECT_EQ(r.text(0, "CUAJUT"), "X");
    EXPECT_DOUBLE_EQ(r.number(0, "CUANTUM"), 450);
    EXPECT_DOUBLE_EQ(r.number(0, "TOTAL"), 900);
    EXPECT_DOUBLE_EQ(r.number(0, "TVENIT"), 300);
    r = row(4);  // untouched, computed from what was read
    EXPECT_DOUBLE_EQ(r.number(0, "TOTAL"), 900);
}

// ---- the bracket table in the settings ----

class BracketSettingsTest : public ::testing::Test {
protected:
    test::TestFolders folders;
    // Built from the workplace of folders, so it must be declared after it.
    Settings settings{folders.workplace()};
};

TEST_F(BracketSettingsTest, AbsentKeysKeepTheFieldsPresentOnesAreTakenAsText) {
    settings.write("SETARI", "Lim3", "450.5");
    settings.write("SETARI", "Cu3", "abc");
    settings.write("SETARI", "Lim4", "");
    settings.write("SETARI", "IndL", "25.9");
    settings.write("SETARI", "IndG", "x");
    BracketTable t;
    t.setLimitText(1, "111");  // no key: stays
    t.indG = 15;               // not a number: stays
    // An amount and a supplement treat bad text differently: Cu3 with "abc" is taken over and
    // counts as 0, while IndG with "x" leaves the 15 already in the field.
    loadBracketTable(settings, t);
    EXPECT_EQ(t.limitText(1), "111");
    EXPECT_EQ(t.limitText(3), "450.5");
    EXPECT_DOUBLE_EQ(t.limit(3), 450.5);
    EXPECT_EQ(t.amount(3), 0);
    EXPECT_DOUBLE_EQ(t.limit(4), 0);
    // Cu2 has no key, so the default amount stays.
    EXPECT_EQ(t.amount(2), 450);
    EXPECT_EQ(t.indL, 25);  // cut to whole lei
    EXPECT_EQ(t.indG, 15);
    EXPECT_EQ(t.indE2, 70);
}

TEST_F(BracketSettingsTest, SaveThenLoadGivesTheSameTable) {
    BracketTable t;
    t.setLimitText(10, "1400");
    t.setAmountText(11, "60");
    t.indE2 = 75;
    ASSERT_TRUE(saveBracketTable(settings, t));
    EXPECT_EQ(settings.read("SETARI", "Lim10"), "1400");
    EXPECT_EQ(settings.read("SETARI", "Cu11"), "60");
    EXPECT_EQ(settings.read("SETARI", "IndE2"), "75");
    BracketTable back;
    // A value unlike the saved one, so the comparison below passes only if the load really
    // overwrites the field.
    back.setLimitText(10, "1");
    loadBracketTable(settings, back);
    EXPECT_EQ(back, t);
}

}  // namespace
