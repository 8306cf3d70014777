// On a network share the removal of a spent journal can be refused (the server still holds
// the file open for a moment after it was closed). A journal left behind must never undo
// the change it belonged to, nor a later one.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "storage/dbf/DbfFile.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"

namespace focuvia {
namespace {

TEST(RefusedJournalRemoval, LeavesEveryCommittedChangeInPlace) {
    test::TestFolders folders;
    const QString path = folders.path("Cereri.dbf");
    const QString t = Database::table(path);
    Database db;
    db.exec("CREATE TABLE " + t + " (NRCRT DECIMAL(10,0), TVENIT DECIMAL(10,2))");
    db.exec("INSERT INTO " + t + " VALUES (1, 100), (2, 200)");
    qputenv("FOCUVIA_DBF_JOURNAL_STAYS", "1");
    struct Restore {
        ~Restore() { qunsetenv("FOCUVIA_DBF_JOURNAL_STAYS"); }
    } restore;
    const struct {
        const char* sql;
        double one, two;
    } steps[] = {
        {"UPDATE %1 SET TVENIT = 160 WHERE NRCRT = 1", 160, 200},
        {"DELETE FROM %1 WHERE NRCRT = 2", 160, -1},
        {"UPDATE %1 SET TVENIT = TVENIT + 1", 161, -1},
    };
    for (const auto& step : steps) {
        db.exec(QString(step.sql).arg(t));
        EXPECT_TRUE(QFileInfo::exists(dbf::DbfFile::journalPath(path))) << "the removal was not refused";
        Database other;  // another workstation opens the table, finding the journal left behind
        for (Database* d : {&other, &db}) {
            EXPECT_DOUBLE_EQ(d->scalar("SELECT TVENIT FROM " + t + " WHERE NRCRT = 1").toDouble(), step.one) << step.sql;
            const QVariant two = d->scalar("SELECT TVENIT FROM " + t + " WHERE NRCRT = 2");
            EXPECT_DOUBLE_EQ(two.isValid() ? two.toDouble() : -1, step.two) << step.sql;
        }
    }
    // a change undone: its journal is left too, then rows are only appended (no journal)
    db.exec("BEGIN");
    db.exec("UPDATE " + t + " SET TVENIT = 999");
    EXPECT_DOUBLE_EQ(db.scalar("SELECT SUM(TVENIT) FROM " + t).toDouble(), 999);  // written, journaled
    db.exec("ROLLBACK");
    db.exec("INSERT INTO " + t + " VALUES (3, 300)");
    Database other;
    EXPECT_EQ(other.scalar("SELECT group_concat(NRCRT || '=' || TVENIT) FROM " + t).toString(), "1=161.0,3=300.0");
}

}  // namespace
}  // namespace focuvia
