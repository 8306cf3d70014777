// focuvia-tool's archive commands, run as the separate program they are.
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QDir>

#include <gtest/gtest.h>

using focuvia::test::readFile;
using focuvia::test::TestFolders;
using focuvia::test::writeFile;

using focuvia::test::runTool;
using focuvia::test::ToolRun;

TEST(BackupTool, BackupListRestoreAndRefusals) {
    ASSERT_TRUE(focuvia::test::isBuilt(focuvia::test::toolPath()));
    TestFolders tf;
    const QString data = tf.workplace().dataFolder;
    ASSERT_TRUE(writeFile(data + "/Focuvia.set", "[INDEX]\r\nNRCRT=3\r\n"));
    ASSERT_TRUE(writeFile(data + "/Luni.lst", QByteArray("11.2023\r\n").repeated(100)));
    const QString archive = tf.path("out/Copie.VX3");
    QDir().mkpath(tf.path("out"));

    ToolRun r = runTool({"backup", data, archive});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = runTool({"list", archive});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Focuvia.set\t18\nLuni.lst\t900\n");

    const QString other = tf.path("other/Data");
    ASSERT_TRUE(writeFile(other + "/Vechi.txt", "vechi"));
    r = runTool({"restore", other, archive});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(other).entryList(QDir::Files, QDir::Name), (QStringList{"Focuvia.set", "Luni.lst"}));
    EXPECT_EQ(readFile(other + "/Luni.lst"), readFile(data + "/Luni.lst"));
    EXPECT_EQ(readFile(tf.path("other/DataBAK/Vechi.txt")), "vechi");

    QByteArray bytes = readFile(archive);
    bytes.chop(2);
    ASSERT_TRUE(writeFile(tf.path("bad.VX3"), bytes));
    r = runTool({"restore", other, tf.path("bad.VX3")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Restaurare esuata!")) << r.err.toStdString();
    EXPECT_EQ(QDir(other).entryList(QDir::Files, QDir::Name), (QStringList{"Focuvia.set", "Luni.lst"}));
    r = runTool({"list", tf.path("bad.VX3")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("trunchiata")) << r.err.toStdString();

    r = runTool({"import", data, tf.path("bad.VX3")});
    EXPECT_EQ(r.code, 2);  // the kind cannot be told from ".VX3"
    ASSERT_TRUE(writeFile(tf.path("bad.KP4"), bytes));
    r = runTool({"import", data, tf.path("bad.KP4")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Arhiva este defecta!")) << r.err.toStdString();
}
