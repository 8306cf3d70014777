// The restore's own change-log entry, written into the restored log after the switch, and
// the replaced log's newer entries kept in the yearly archive: a restore loses no record.
#include "core/Settings.h"
#include "safety/backup/Backup.h"
#include "safety/backup/RestoreLog.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <QDate>

using namespace focuvia;
using test::readFile;

namespace {

QStringList rows(const QString& table) {
    QStringList out;
    if (!Database::tableExists(table)) return out;
    Database db;
    const ResultSet rs = db.query("SELECT IDLOG, ACTIUNE FROM " + Database::table(table) + " ORDER BY IDLOG");
    for (int r = 0; r < rs.rowCount(); ++r) out << QString::number(rs.integer(r, "IDLOG")) + " " + rs.text(r, "ACTIUNE");
    return out;
}

}  // namespace

TEST(RestoreLog, EntryAfterTheSwitchAndNewerEntriesKeptInTheYearsArchive) {
    test::TestFolders f;
    const Workplace& w = f.workplace();
    const int year = QDate::currentDate().year();
    {
        Database db;
        CreateMissingTables(db, w);
        for (int i = 1; i <= 5; ++i) AddLog(db, w, "inainte " + QString::number(i));
    }
    test::FakeOperator op;
    const QString archive = f.path("a.VX3");
    ASSERT_TRUE(backup::SaveDataTo(w, op, archive));
    const QByteArray cereri = readFile(w.table("Cereri"));
    // After the archive: two entries already moved by a trim into this year's archive,
    // two still in the log.
    {
        Database db;
        for (int i = 6; i <= 9; ++i) AddLog(db, w, "dupa " + QString::number(i));
        db.createTable(LogArchivePath(w, year), logColumns());
        db.exec("INSERT INTO " + Database::table(LogArchivePath(w, year)) +
                " SELECT * FROM " + Database::table(w.table("Log")) + " WHERE IDLOG IN (6, 7)");
        db.exec("DELETE FROM " + Database::table(w.table("Log")) + " WHERE IDLOG IN (6, 7)");
    }
    ASSERT_EQ(rows(w.table("Log")).size(), 7);

    ASSERT_TRUE(backup::RestoreFromArchive(w, op, archive)) << op.lastText().toStdString();
    const QStringList before{"1 inainte 1", "2 inainte 2", "3 inainte 3", "4 inainte 4", "5 inainte 5"};
    EXPECT_EQ(rows(w.table("Log")), before + QStringList{"10 " + backup::RestoreLogText("a.VX3")});
    EXPECT_EQ(rows(LogArchivePath(w, year)), (QStringList{"6 dupa 6", "7 dupa 7", "8 dupa 8", "9 dupa 9"}));
    EXPECT_EQ(readFile(w.table("Cereri")), cereri) << "the rest is the archive's, byte for byte";
    EXPECT_EQ(PeekCounter(Settings(w), "IDLOG"), 11);

    // Restored again: the first restore's entry is kept too, nothing twice.
    ASSERT_TRUE(backup::RestoreFromArchive(w, op, archive, "din nou"));
    EXPECT_EQ(rows(w.table("Log")), before + QStringList{"11 " + backup::RestoreLogText("din nou")});
    EXPECT_EQ(rows(LogArchivePath(w, year)), (QStringList{"6 dupa 6", "7 dupa 7", "8 dupa 8", "9 dupa 9",
                                                          "10 " + backup::RestoreLogText("a.VX3")}));
}

// A restore stopped after its switch, at each point up to its entry, is finished by
// "focuvia-tool check" with the same log as a whole restore: the replaced log's newer
// entries in the year's archive and the restore's entry once, in the name of the one who
// restored; a second check changes nothing.
TEST(RestoreLog, ARestoreFinishedAfterACrashWritesItsEntryOnce) {
    ASSERT_TRUE(test::isBuilt(test::toolPath()));
    const int year = QDate::currentDate().year();
    for (const char* step : {"nou", "databak", "intrare-1", "intrare"}) {
        SCOPED_TRACE(step);
        test::TestFolders f;
        const Workplace& w = f.workplace();
        {
            Database db;
            CreateMissingTables(db, w);
            for (int i = 1; i <= 5; ++i) AddLog(db, w, "inainte " + QString::number(i));
        }
        test::FakeOperator op;
        const QString archive = f.path("a.VX3");
        ASSERT_TRUE(backup::SaveDataTo(w, op, archive));
        {
            Database db;
            for (int i = 6; i <= 9; ++i) AddLog(db, w, "dupa " + QString::number(i));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FOCUVIA_RESTORE_FAULT", step);
        p.setProcessEnvironment(env);
        p.start(test::toolPath(), {"restore", w.dataFolder, archive});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_NE(p.exitCode(), 0) << "the restore was to stop at " << step;

        const test::ToolRun check = test::runTool({"check", w.dataFolder});
        EXPECT_TRUE(check.err.contains("O restaurare intrerupta a fost terminata")) << check.err.toStdString();
        const QStringList before{"1 inainte 1", "2 inainte 2", "3 inainte 3", "4 inainte 4", "5 inainte 5"};
        const QStringList expected = before + QStringList{"10 " + backup::RestoreLogText("a.VX3")};
        EXPECT_EQ(rows(w.table("Log")), expected);
        EXPECT_EQ(rows(LogArchivePath(w, year)), (QStringList{"6 dupa 6", "7 dupa 7", "8 dupa 8", "9 dupa 9"}));
        {
            Database db;
            const QString who = db.scalar("SELECT UTILIZATOR FROM " + Database::table(w.table("Log")) +
                                          " WHERE IDLOG=10")
                                    .toString()
                                    .trimmed();
            EXPECT_TRUE(who.startsWith("focuvia-tool")) << who.toStdString();
        }
        EXPECT_EQ(PeekCounter(Settings(w), "IDLOG"), 11);

        const test::ToolRun again = test::runTool({"check", w.dataFolder});
        EXPECT_FALSE(again.err.contains("restaurare")) << again.err.toStdString();
        EXPECT_EQ(rows(w.table("Log")), expected);
        EXPECT_EQ(rows(LogArchivePath(w, year)).size(), 4);
    }
}

TEST(RestoreLog, FolderWithoutLogGetsNone) {
    test::TestFolders f;
    const Workplace& w = f.workplace();
    ASSERT_TRUE(test::writeFile(w.dataFolder + "/Luni.lst", "11.2023\r\n"));
    test::FakeOperator op;
    ASSERT_TRUE(backup::SaveDataTo(w, op, f.path("a.VX3")));
    ASSERT_TRUE(backup::RestoreFromArchive(w, op, f.path("a.VX3")));
    EXPECT_FALSE(HasChangeLog(w));
    EXPECT_TRUE(LogArchiveYears(w).isEmpty());
}
