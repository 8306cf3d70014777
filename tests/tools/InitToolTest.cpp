// focuvia-tool init touches only the data folder it is given: nothing (not the archive
// icon, not a Temp folder, not a settings file) appears beside it.
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

using focuvia::test::runTool;
using focuvia::test::ToolRun;

namespace {

// Hidden and system entries are listed too, so a stray dot file also counts. The iterator promises
// no order, hence the sort.
QStringList everythingUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

TEST(InitTool, WritesOnlyInsideTheDataFolder) {
    if (!QFileInfo(focuvia::test::toolPath()).isExecutable()) GTEST_SKIP() << "focuvia-tool not built";
    focuvia::test::TestFolders folders;
    // The data folder sits one level down in a folder that holds nothing else, so whatever init
    // drops beside it shows up in the listing of the parent.
    const QString parent = folders.root() + "/birou";
    const QString data = parent + "/Date";
    ASSERT_TRUE(QDir().mkpath(data));
    const ToolRun init = runTool({"init", data});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    EXPECT_TRUE(init.out.contains("creat: Cereri.dbf")) << init.out.toStdString();
    // Only "Date" itself and paths under "Date/" are allowed; the slash makes a neighbour such as
    // "Date2" count as outside.
    QStringList outside;
    for (const QString& p : everythingUnder(parent))
        if (p != "Date" && !p.startsWith("Date/")) outside << p;
    EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(parent + "/ico1.svg"));
    EXPECT_TRUE(QFileInfo::exists(data + "/Cereri.dbf"));
}

}  // namespace
