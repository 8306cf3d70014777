// focuvia-tool's archive commands, run as the separate program they are.
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using focuvia::test::readFile;
using focuvia::test::TestFolders;
using focuvia::test::writeFile;

using focuvia::test::runTool;
using focuvia::test::ToolRun;

// The commands run in a chain: the archive that backup writes is what list and restore read, and a
// shortened copy of it then serves the refusals. A step that later ones depend on is an ASSERT, so
// a failed backup ends the test there.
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
    // The sizes are those of the unpacked files: 7 + 2 + 7 + 2 = 18 bytes for the settings, and
    // 100 lines of 9 bytes, 900, for Luni.lst.
    EXPECT_EQ(r.out, "Focuvia.set\t18\nLuni.lst\t900\n");

    const QString other = tf.path("other/Data");
    // A file that the archive lacks shows that restore replaces the folder's content and does not
    // merge into it: Vechi.txt must leave Data and turn up in the DataBAK beside it.
    ASSERT_TRUE(writeFile(other + "/Vechi.txt", "vechi"));
    r = runTool({"restore", other, archive});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(other).entryList(QDir::Files, QDir::Name), (QStringList{"Focuvia.set", "Luni.lst"}));
    EXPECT_EQ(readFile(other + "/Luni.lst"), readFile(data + "/Luni.lst"));
    EXPECT_EQ(readFile(tf.path("other/DataBAK/Vechi.txt")), "vechi");

    QByteArray bytes = readFile(archive);
    // Two bytes less are enough for a truncated archive. The good archive stays as it is, since
    // only this copy in memory is shortened.
    bytes.chop(2);
    ASSERT_TRUE(writeFile(tf.path("bad.VX3"), bytes));
    r = runTool({"restore", other, tf.path("bad.VX3")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Restaurare esuata!")) << r.err.toStdString();
    // The refused restore must leave the files of the earlier, successful one in place.
    EXPECT_EQ(QDir(other).entryList(QDir::Files, QDir::Name), (QStringList{"Focuvia.set", "Luni.lst"}));
    r = runTool({"list", tf.path("bad.VX3")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("trunchiata")) << r.err.toStdString();

    r = runTool({"import", data, tf.path("bad.VX3")});
    EXPECT_EQ(r.code, 2);  // the kind cannot be told from ".VX3"
    // The bytes are the same and only the extension differs, so the step from exit code 2 to 1
    // comes from the name: import now gets as far as reading the archive and finds it damaged.
    ASSERT_TRUE(writeFile(tf.path("bad.KP4"), bytes));
    r = runTool({"import", data, tf.path("bad.KP4")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Arhiva este defecta!")) << r.err.toStdString();
}

// "focuvia-tool init" on a folder whose Cereri holds rows while LOG and Oameni are missing:
// says so for each, creates nothing and exits 1; with --create-missing it creates them and
// the change log says why.
TEST(BackupTool, InitStopsAtAMissingTableBesideRows) {
    ASSERT_TRUE(focuvia::test::isBuilt(focuvia::test::toolPath()));
    TestFolders tf;
    const QString data = tf.workplace().dataFolder;
    ToolRun r = runTool({"init", data});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();  // a new folder: every table made at once
    // These two rows are what makes a missing table an error, and they are the 2 in the message
    // expected below.
    r = runTool({"sql", data, "INSERT INTO Cereri (NRCRT, LUNACRT) VALUES (1, 24287), (2, 24287)"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_TRUE(QFile::remove(data + "/Oameni.dbf"));
    ASSERT_TRUE(QFile::remove(data + "/LOG.DBF"));
    // Taken after the two removals, so the comparison below fails if init makes even one file
    // before it refuses.
    const QStringList before = QDir(data).entryList(QDir::Files, QDir::Name);

    r = runTool({"init", data});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Tabela Oameni lipseste, desi folderul de date are inregistrari (Cereri.dbf: 2)."))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Tabela LOG lipseste")) << r.err.toStdString();
    EXPECT_EQ(QDir(data).entryList(QDir::Files, QDir::Name), before);

    r = runTool({"init", "--create-missing", data});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // LOG needs no such check, because the SELECT that follows has to read it.
    EXPECT_TRUE(QFile::exists(data + "/Oameni.dbf"));
    r = runTool({"sql", data, "SELECT ACTIUNE FROM LOG WHERE ACTIUNE LIKE 'Tabela % lipseste%' ORDER BY ACTIUNE"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.size(), 3) << r.out.toStdString();
}

// A restore killed right after its intent record: the next tool command that opens the
// folder finishes it (the new files in place, the old ones in DataBAK, nothing left).
TEST(BackupTool, AnyFolderCommandFinishesAnInterruptedRestore) {
    ASSERT_TRUE(focuvia::test::isBuilt(focuvia::test::toolPath()));
    TestFolders tf;
    const QString data = tf.workplace().dataFolder;
    ASSERT_TRUE(writeFile(data + "/Luni.lst", "11.2023\r\n"));
    const QString archive = tf.path("out/Copie.VX3");
    QDir().mkpath(tf.path("out"));
    ASSERT_EQ(runTool({"backup", data, archive}).code, 0);
    // The archive now holds 11.2023 and the folder 12.2023, so each read below tells which of the
    // two sides it came from.
    ASSERT_TRUE(writeFile(data + "/Luni.lst", "12.2023\r\n"));
    for (const char* command : {"check", "next-id"}) {
        SCOPED_TRACE(command);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The fault goes only into this child's copy of the environment. The command run
        // afterwards must not get it, as it has to finish the restore.
        env.insert("FOCUVIA_RESTORE_FAULT", "jurnal");
        p.setProcessEnvironment(env);
        p.start(focuvia::test::toolPath(), {"restore", data, archive});
        ASSERT_TRUE(p.waitForFinished(60000));
        // exitCode() means nothing for a process that was killed, so 137 (128 + signal 9, as
        // shells report it) takes its place. Whichever way the tool stops, it must not look like a
        // success.
        EXPECT_NE(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 137, 0);
        EXPECT_EQ(readFile(data + "/Luni.lst"), "12.2023\r\n");  // not switched yet
        const QStringList args = QString(command) == "check" ? QStringList{"check", data}
                                                             : QStringList{"next-id", data, "NRCRT"};
        const ToolRun r = runTool(args);
        EXPECT_TRUE(r.err.contains("O restaurare intrerupta a fost terminata")) << r.err.toStdString();
        EXPECT_EQ(readFile(data + "/Luni.lst"), "11.2023\r\n");
        EXPECT_EQ(readFile(tf.path("DataBAK/Luni.lst")), "12.2023\r\n");
        // The name starts with a dot, so without QDir::Hidden the listing would skip a leftover
        // folder and the check would pass for nothing.
        EXPECT_TRUE(QDir(tf.root()).entryList({".Data.restaurare*"}, QDir::Dirs | QDir::Hidden).isEmpty());
        // Puts the folder back to 12.2023 for the next command; otherwise its check before the
        // switch would already find the archive's 11.2023.
        ASSERT_TRUE(writeFile(data + "/Luni.lst", "12.2023\r\n"));
    }
}
