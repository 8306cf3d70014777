// focuvia-tool init, settings and next-id on a data folder, as scripts use them.
#include "storage/Tables.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace focuvia;

using focuvia::test::runTool;
using focuvia::test::ToolRun;

namespace {

// Runs the tool's commands on a test folder and checks exit code, printed text and error text, the
// things a script can rely on. State passes from one run to the next only through the folder: init
// creates the tables and settings, and later runs read or advance what it left there.
class ToolOnDataFolder : public ::testing::Test {
protected:
    test::TestFolders dirs;
    QString data() const { return dirs.workplace().dataFolder; }
};

TEST_F(ToolOnDataFolder, InitPreparesAFolderAndSeedsTheCounters) {
    const QString folder = dirs.path("Noua");
    ToolRun r = runTool({"init", folder});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("creat: LOG.DBF\ncreat: Cereri.dbf\ncreat: Oameni.dbf\n")) << r.out.toStdString();
    for (const char* f : {"LOG.DBF", "Cereri.dbf", "Oameni.dbf", "Focuvia.set"})
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + f)) << f;
    // Section and key are asked for in lower case, so the lookup must ignore case.
    EXPECT_EQ(runTool({"settings", folder, "get", "server", "versiune"}).out, "1.0046\n");

    {
        // The block destroys the Database before the tool opens the same table. These rows bypass
        // next-id, so the counter knows nothing of them until init runs again.
        Database db;
        for (qint64 id : {3, 57})
            db.exec("INSERT INTO " + Database::table(folder + "/Cereri.dbf") + " (NRCRT) VALUES (?)", {id});
    }
    r = runTool({"init", folder});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("creat:"));
    EXPECT_EQ(runTool({"next-id", folder, "NRCRT"}).out, "58\n");
    // The count asks for three identifiers, one per line, going on after the 58 just handed out.
    EXPECT_EQ(runTool({"next-id", folder, "NRCRT", "3"}).out, "59\n60\n61\n");
}

TEST_F(ToolOnDataFolder, SettingsGetAndSet) {
    // Quotes, a semicolon and brackets can have a meaning in settings files, so they must come
    // back unchanged.
    EXPECT_EQ(runTool({"settings", data(), "set", "SETARI", "PRIMARIA", "Comuna \"Noua\" ; [x]"}).code, 0);
    EXPECT_EQ(runTool({"settings", data(), "get", "setari", "primaria"}).out, "Comuna \"Noua\" ; [x]\n");
    // A missing key prints an empty line.
    EXPECT_EQ(runTool({"settings", data(), "get", "SETARI", "LIPSA"}).out, "\n");
}

struct UsageCase {
    QStringList args;
    int code;
};

TEST_F(ToolOnDataFolder, WrongUsageAndUnwritableFolder) {
    // Code 2 stands for wrong arguments, such as an unknown verb or a count that is no number;
    // code 1 for a well-formed command whose folder cannot be used.
    const UsageCase cases[] = {
        {{"settings", data(), "get", "S"}, 2},
        {{"settings", data(), "put", "S", "K", "V"}, 2},
        {{"next-id", data()}, 2},
        {{"next-id", data(), "NRCRT", "zero"}, 2},
        {{"init"}, 2},
        {{"settings", dirs.path("lipsa"), "set", "S", "K", "V"}, 1},
        {{"next-id", dirs.path("lipsa"), "NRCRT"}, 1},
    };
    for (const UsageCase& c : cases) {
        const ToolRun r = runTool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        // Both kinds of failure must explain themselves on the error output.
        EXPECT_FALSE(r.err.isEmpty()) << c.args.join(' ').toStdString();
    }
}

}  // namespace
