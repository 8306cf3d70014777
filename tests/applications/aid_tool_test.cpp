// focuvia-tool recalc: the working month recomputed from the command line.
#include "core/Settings.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace focuvia;

using focuvia::test::runTool;
using focuvia::test::ToolRun;

namespace {

// Runs the recalc command as a separate process on a test data folder and checks its exit code,
// its output and the stored rows. SetUp writes two applications that differ in their month; a test
// then stores the settings the tool is to read, starts it and reads the rows back from the
// database.
class RecalcToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(focuvia::test::isBuilt(focuvia::test::toolPath()));
        Database db;
        CreateMissingTables(db, w());
        // LUNACRT holds year * 12 + month - 1: 24286 is 2023 * 12 + 10, November 2023, and 24285
        // is October, so only the first row belongs to the working month.
        db.exec("INSERT INTO " + Database::table(w().table("Cereri")) +
                " (NRCRT, LUNACRT, STATUT, TVENIT, NR_MEMBRI, NR_LUNI, CUAJUT, CUANTUM, TOTAL, SUMAE)"
                " VALUES (1, 24286, 'APROBAT', 880, 2, 3, 'X', 0, 0, 30), (2, 24285, 'APROBAT', 880, 2, 3, 'X', 0, 0, 30)");
    }
    const Workplace& w() const { return folders.workplace(); }
    ResultSet rows() {
        Database db;
        return db.query("SELECT NRCRT, CUANTUM, TOTAL, SUMAE FROM " + Database::table(w().table("Cereri")) +
                        " ORDER BY NRCRT");
    }

    test::TestFolders folders;
    // Built from folders, so it has to stay declared after it.
    Settings settings{folders.workplace()};
};

TEST_F(RecalcToolTest, RecomputesTheWorkingMonthWithTheStoredTable) {
    settings.write("VARIABILE", "LUNA_LUCRU", "11.2023");
    settings.write("SETARI", "Cu3", "420");
    settings.write("SETARI", "IndE2", "75");
    const ToolRun r = runTool({"recalc", w().dataFolder});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "1");
    EXPECT_TRUE(r.err.contains("Recalcularea s-a incheiat cu succes!"));
    const ResultSet rs = rows();
    ASSERT_EQ(rs.rowCount(), 2);
    EXPECT_DOUBLE_EQ(rs.number(0, "CUANTUM"), 420);
    // The stored amount of 420 times the 3 months of the row.
    EXPECT_DOUBLE_EQ(rs.number(0, "TOTAL"), 1260);
    EXPECT_DOUBLE_EQ(rs.number(0, "SUMAE"), 75);
    EXPECT_DOUBLE_EQ(rs.number(1, "CUANTUM"), 0);  // another month
}

TEST_F(RecalcToolTest, WithoutAWorkingMonthItFails) {
    const ToolRun r = runTool({"recalc", w().dataFolder});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Alegeti mai intai o luna de la butonul Perioada!"));
    EXPECT_DOUBLE_EQ(rows().number(0, "CUANTUM"), 0);
    // A call without a data folder ends with 2, apart from the 1 for a missing working month.
    EXPECT_EQ(runTool({"recalc"}).code, 2);
}

}  // namespace
