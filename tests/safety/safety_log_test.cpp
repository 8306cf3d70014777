// The change-log entries of the safety operations: a backup saved on demand or at
// closing names the applications it holds and the archive; a change or removal of the
// administrator password is recorded without the password.
#include "safety/admin/Password.h"
#include "safety/backup/Backup.h"
#include "storage/ChangeLog.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::FakeOperator;
using focuvia::test::TestFolders;

namespace {

// A data folder with every table and three applications.
void fillRegister(Database& db, const Workplace& w) {
    QDir().mkpath(w.dataFolder);
    QDir().mkpath(w.tempFolder);
    CreateMissingTables(db, w);
    // The rows go in through plain SQL, which adds nothing to the change log; the password test
    // relies on this when it expects an empty log after filling.
    for (int n = 1; n <= 3; ++n)
        db.exec("INSERT INTO " + Database::table(w.table("Cereri")) + " (NRCRT, LUNACRT, SUBSEMN) VALUES (?, ?, ?)",
                {qint64(n), 24287, QString("TITULAR %1").arg(n)});
    db.reset();
}

// Opens its own Database on each call, so the entries come from the table and not from a
// connection the test kept open. Sorting by IDLOG lets callers take last() as the newest entry.
QStringList logEntries(const Workplace& w) {
    Database db;
    QStringList out;
    const ResultSet rs = db.query("SELECT ACTIUNE FROM " + Database::table(w.table("Log")) + " ORDER BY IDLOG");
    for (int r = 0; r < rs.rowCount(); ++r) out << rs.text(r, "ACTIUNE");
    return out;
}

TEST(SafetyLog, BackupOnDemandNamesTheArchiveAndItsApplications) {
    TestFolders tf;
    {
        // The inner block destroys this Database before the backup starts, so the test holds no
        // connection of its own to the tables being archived.
        Database db;
        fillRegister(db, tf.workplace());
    }
    FakeOperator op;
    const QString target = tf.path("saves/a.VX3");
    QDir().mkpath(tf.path("saves"));
    op.saveFiles = {target};
    op.answers = {ResultOK, ResultNu};
    // Counting before and after pins the save to exactly one new entry, whatever the log held
    // earlier.
    const QStringList before = logEntries(tf.workplace());
    ASSERT_TRUE(backup::SaveOnDemand(tf.workplace(), op));
    const QStringList after = logEntries(tf.workplace());
    ASSERT_EQ(after.size(), before.size() + 1);
    // The count 3 comes from the three rows of fillRegister, and the path is expected with the
    // separators of the platform.
    EXPECT_EQ(after.last(), "Export salvare date: 3 cereri -> " + QDir::toNativeSeparators(target));
}

TEST(SafetyLog, BackupAtClosingNamesTheDatedArchive) {
    TestFolders tf;
    {
        Database db;
        fillRegister(db, tf.workplace());
    }
    FakeOperator op;
    op.answers = {ResultNu};
    const QString folder = tf.path("auto");
    // The day is passed in, so the archive name does not depend on the clock: 5 March 2024 gives
    // 05032024, and _0 marks the first archive of that day in the folder.
    const QDate day(2024, 3, 5);
    const QStringList before = logEntries(tf.workplace());
    ASSERT_TRUE(backup::SaveAtClosing(tf.workplace(), op, backup::ClosingSave::AutomaticFolder, folder, {}, day));
    const QStringList after = logEntries(tf.workplace());
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.last(),
              "Export salvare automata: 3 cereri -> " + QDir::toNativeSeparators(folder + "/05032024_0.VX3"));
}

TEST(SafetyLog, PasswordChangeAndRemovalWithoutThePassword) {
    TestFolders tf;
    {
        Database db;
        fillRegister(db, tf.workplace());
    }
    Settings settings{tf.workplace()};
    FakeOperator op;
    EXPECT_FALSE(admin::changeAdminPassword(settings, op, "Secret1", "Secret2"));
    EXPECT_TRUE(logEntries(tf.workplace()).isEmpty());  // a mismatch changes nothing
    ASSERT_TRUE(admin::changeAdminPassword(settings, op, "Secret1", "Secret1"));
    QStringList entries = logEntries(tf.workplace());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.last(), "Schimbare parola administrator");
    // Two empty entries ask for removal, which the operator confirms with ResultDa; the log then
    // holds two entries, the change and the removal.
    op.answers = {ResultDa};
    admin::changeAdminPassword(settings, op, "", "");
    entries = logEntries(tf.workplace());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.last(), "Dezactivare parola administrator");
    for (const QString& e : entries) EXPECT_FALSE(e.contains("Secret1"));
}

}  // namespace
