// The whole-table rewrites killed at random moments: the pack and the restructuring of a
// table of about 30 MB run in a child process that is sent SIGKILL after a random delay
// within the length of an uninterrupted run. After each trial the table is byte-identical
// to the old or to the new one, never missing.
#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfFile.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace focuvia;
using focuvia::test::TestFolders;
using focuvia::test::writeFile;

namespace {

// One CHAR column of `width`; every third row from `deletedFrom` on carries the deleted flag.
QByteArray tableWithDeletedRows(int rows, int width, int deletedFrom = 0) {
    QByteArray h(32, 0);
    h[0] = 0x03;
    h[1] = 124;
    h[2] = 12;
    h[3] = 20;
    const int headerLength = 65, recordLength = 1 + width;
    for (int i = 0; i < 4; ++i) h[4 + i] = char((quint32(rows) >> (8 * i)) & 0xFF);
    h[8] = char(headerLength);
    h[10] = char(recordLength & 0xFF);
    h[11] = char(recordLength >> 8);
    h[29] = char(0xC8);
    QByteArray f(32, 0);
    f.replace(0, 4, "NAME");
    f[11] = 'C';
    f[16] = char(width);
    QByteArray out = h + f + "\r";
    out.reserve(headerLength + rows * recordLength + 1);
    QRandomGenerator rng(7);
    QByteArray rec(recordLength, ' ');
    for (int r = 0; r < rows; ++r) {
        rec[0] = r >= deletedFrom && r % 3 == 0 ? '*' : ' ';
        for (int i = 1; i < recordLength; ++i) rec[i] = char('A' + rng.bounded(20));
        out += rec;
    }
    return out + "\x1A";
}

QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result();
}

// Runs the rewrite in a child process; killAfterMs < 0 lets it finish. The child's exit
// status (0 done) or -1 when it was killed.
int runChild(const std::function<void()>& rewrite, int killAfterMs) {
    const pid_t child = fork();
    if (child == 0) {
        try {
            rewrite();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    if (killAfterMs >= 0) {
        usleep(useconds_t(killAfterMs) * 1000);
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(RewriteCrashMatrix, PackAndRestructureLeaveTheOldOrTheNewTable) {
    TestFolders tf;
    const QString pristine = tf.path("pristine.dbf");
    ASSERT_TRUE(writeFile(pristine, tableWithDeletedRows(150000, 200)));  // 30 MB
    const QString table = tf.workplace().dataFolder + "/Extra.dbf";
    const QByteArray oldDigest = digest(pristine);
    auto reset = [&] {
        QDir(tf.workplace().dataFolder).removeRecursively();
        QDir().mkpath(tf.workplace().dataFolder);
        ASSERT_TRUE(QFile::copy(pristine, table));
    };
    struct Rewrite {
        const char* name;
        std::function<void()> run;
    };
    auto pack = [&] { Database().packTable(table); };
    auto restructure = [&] { Database().exec("ALTER TABLE " + Database::table(table) + " ADD COLUMN EXTRA CHAR(10)"); };
    // The way round of a share that cannot rename over an open file: the table is moved
    // aside, the new one written and renamed into the free name.
    auto wayRound = [](const std::function<void()>& run) {
        return [run] {
            qputenv("FOCUVIA_RENAME_OPEN", "refused");
            run();
        };
    };
    const Rewrite rewrites[] = {
        {"pack", pack},
        {"restructure", restructure},
        {"pack, moved aside", wayRound(pack)},
        {"restructure, moved aside", wayRound(restructure)},
    };
    const int trialsEach = 25;
    QRandomGenerator rng(20261221);
    for (const Rewrite& w : rewrites) {
        SCOPED_TRACE(w.name);
        reset();
        QElapsedTimer timer;
        timer.start();
        ASSERT_EQ(runChild(w.run, -1), 0);
        const qint64 wholeMs = std::max<qint64>(timer.elapsed(), 5);
        const QByteArray newDigest = digest(table);
        ASSERT_NE(newDigest, oldDigest);
        int outcomeOld = 0, outcomeNew = 0, missing = 0, torn = 0, leftovers = 0;
        for (int t = 0; t < trialsEach; ++t) {
            reset();
            const int delay = int(rng.bounded(quint32(wholeMs + wholeMs / 10)));
            runChild(w.run, delay);
            // As the next user finds it: one left aside by a killed rewriter is put back.
            Database().query("SELECT COUNT(*) FROM " + Database::table(table));
            const QByteArray now = digest(table);
            if (now.isEmpty()) ++missing;
            else if (now == oldDigest) ++outcomeOld;
            else if (now == newDigest) ++outcomeNew;
            else ++torn;
            const QStringList others =
                QDir(tf.workplace().dataFolder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^(?!Extra\\.dbf$)"));
            if (!others.isEmpty()) ++leftovers;
        }
        std::cout << w.name << " crash matrix: " << trialsEach << " kills over " << wholeMs << " ms; old "
                  << outcomeOld << ", new " << outcomeNew << ", missing " << missing << ", torn " << torn
                  << ", trials leaving a scratch file " << leftovers << "\n";
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(torn, 0);
        EXPECT_EQ(outcomeOld + outcomeNew, trialsEach);
    }
}

// The way round, killed at each of its steps: the next user finds the old table (put back
// from where it was moved aside) or the new one, whole, with its live rows.
TEST(RewriteCrashMatrix, TheWayRoundKilledAtEachStep) {
    TestFolders tf;
    const QString table = tf.workplace().dataFolder + "/Extra.dbf";
    const QByteArray pristine = tableWithDeletedRows(3000, 40);
    const QByteArray oldDigest = QCryptographicHash::hash(pristine, QCryptographicHash::Sha1);
    struct Step {
        const char* step;  // "" runs the pack to its end
        bool newTable;     // the pack took effect
    };
    const Step steps[] = {{"", true}, {"aside", false}, {"written", false}, {"placed", true}};
    QByteArray newDigest;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.step);
        QDir(tf.workplace().dataFolder).removeRecursively();
        QDir().mkpath(tf.workplace().dataFolder);
        ASSERT_TRUE(writeFile(table, pristine));
        const int status = runChild(
            [&] {
                qputenv("FOCUVIA_RENAME_OPEN", "refused");
                qputenv("FOCUVIA_DBF_CRASH_AT", s.step);
                Database().packTable(table);
            },
            -1);
        EXPECT_EQ(status, *s.step ? -1 : 0);
        const ResultSet r = Database().query("SELECT COUNT(*) FROM " + Database::table(table));
        EXPECT_EQ(r.integer(0, r.columns()[0]), 2000);  // the rows not deleted, in either
        if (!*s.step) newDigest = digest(table);
        EXPECT_EQ(digest(table), s.newTable ? newDigest : oldDigest);
        if (!s.newTable) EXPECT_FALSE(QFileInfo::exists(table + ".old")) << "the old table was not put back";
    }
    ASSERT_NE(newDigest, oldDigest);
    // The old file a rewriter killed after the swap left behind goes at the next rewrite.
    ASSERT_TRUE(QFileInfo::exists(table + ".old"));
    Database().exec("DELETE FROM " + Database::table(table) + " WHERE rowid = 1");
    ASSERT_EQ(runChild([&] { qputenv("FOCUVIA_RENAME_OPEN", "refused"); Database().packTable(table); }, -1), 0);
    EXPECT_FALSE(QFileInfo::exists(table + ".old"));
}

// A pack whose deleted rows lie in the table's last part moves the rows up in place: killed
// in its journaled move (after some row writes), after the move or in the cut, the next
// user reads the same live rows in the same order, the table checks clean, and the next
// pack leaves the same file as an uninterrupted one.
TEST(RewriteCrashMatrix, ThePackInPlaceKilledAtEachStep) {
    TestFolders tf;
    const QString table = tf.workplace().dataFolder + "/Extra.dbf";
    const QByteArray pristine = tableWithDeletedRows(6000, 40, 4500);  // 500 deleted in the last quarter
    const QString t = Database::table(table);
    auto liveRows = [&] {
        QStringList names;
        Database().forEach("SELECT NAME FROM " + t, {}, [&](const QStringList&, const QVariantList& row) {
            names << row.value(0).toString();
            return true;
        });
        return names;
    };
    auto reset = [&] {
        QDir(tf.workplace().dataFolder).removeRecursively();
        QDir().mkpath(tf.workplace().dataFolder);
        return writeFile(table, pristine);
    };
    ASSERT_TRUE(reset());
    const QStringList live = liveRows();
    ASSERT_EQ(live.size(), 5500);
    ASSERT_EQ(runChild([&] { ASSERT_TRUE(Database().packTable(table)); }, -1), 0);
    const QByteArray packed = digest(table);
    EXPECT_EQ(QFileInfo(table).size(), 65 + 5500 * 41 + 1);
    EXPECT_EQ(liveRows(), live);
    struct Kill {
        const char* name;
        const char* variable;
        const char* value;
    };
    const Kill kills[] = {
        {"first row write", "FOCUVIA_DBF_CRASH_AFTER_WRITES", "1"},
        {"half the rows", "FOCUVIA_DBF_CRASH_AFTER_WRITES", "700"},
        // 1,000 rows moved up and 334 freed ones marked: then the header, before the journal goes
        {"header of the move", "FOCUVIA_DBF_CRASH_AFTER_WRITES", "1335"},
        {"after the move", "FOCUVIA_DBF_CRASH_AT", "moved"},
        {"in the cut", "FOCUVIA_DBF_CRASH_AT", "counted"},
    };
    for (const Kill& k : kills) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(reset());
        EXPECT_EQ(runChild(
                      [&] {
                          qputenv(k.variable, k.value);
                          Database().packTable(table);
                      },
                      -1),
                  -1);
        EXPECT_EQ(liveRows(), live);
        EXPECT_TRUE(dbf::checkTable(table).problems.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dbf::DbfFile::journalPath(table)));
        Database().packTable(table);
        EXPECT_EQ(digest(table), packed);
    }
}

