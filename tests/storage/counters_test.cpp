// Identifier counters of the shared settings file: values taken, peeked and set, and
// taken by several processes at once on one file.
#include "core/Settings.h"
#include "storage/Counters.h"
#include "storage/sql/Database.h"
#include "storage/Tables.h"
#include "storage/dbf/DbfFile.h"
#include "support/Programs.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

using namespace focuvia;

namespace {

class Counters : public ::testing::Test {
protected:
    test::TestFolders dirs;
    Settings settings{dirs.workplace()};
};

struct TakeCase {
    const char* stored;  // nullptr: key missing
    qint64 taken;
    const char* after;
};

class Take : public Counters, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(Take, ReturnsStoredValueAndLeavesNext) {
    const TakeCase& c = GetParam();
    if (c.stored) ASSERT_TRUE(settings.write("INDEX", "NRCRT", c.stored));
    EXPECT_EQ(PeekCounter(settings, "NRCRT"), c.taken);
    EXPECT_EQ(TakeCounter(settings, "NRCRT"), c.taken);
    EXPECT_EQ(settings.read("INDEX", "NRCRT"), QString(c.after));
    EXPECT_EQ(NextId(settings, "NRCRT"), QString::number(c.taken + 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, Take,
                         ::testing::Values(TakeCase{nullptr, 1, "2"}, TakeCase{"0", 1, "2"}, TakeCase{"", 1, "2"},
                                           TakeCase{"abc", 1, "2"}, TakeCase{"-5", 1, "2"},
                                           TakeCase{"100", 100, "101"}, TakeCase{"57.0", 57, "58"},
                                           TakeCase{"123456789012", 123456789012, "123456789013"}));

// A damaged counter of a row identifier counts as missing, and no take hands out a value
// its table holds: with Cereri, Oameni and the log holding identifiers up to 400, the next
// take of each is 401, whatever the settings file says below that.
struct DamagedCounterCase {
    const char* name;
    QByteArray stored;  // the value's bytes in Focuvia.set
    qint64 taken;
};

class DamagedCounter : public Counters, public ::testing::WithParamInterface<DamagedCounterCase> {
protected:
    void SetUp() override {
        QDir().mkpath(dirs.workplace().dataFolder);
        Database db;
        CreateMissingTables(db, dirs.workplace());
        const Workplace& w = dirs.workplace();
        for (const auto& [table, column] : {std::pair{"Cereri", "NRCRT"}, {"Oameni", "NROM"}, {"Log", "IDLOG"}}) {
            db.exec(QString("DELETE FROM %1").arg(Database::table(w.table(table))));
            // 1..400 out of order, one of them deleted (its value was handed out all the same)
            for (int i : {7, 400, 1, 399, 12})
                db.exec(QString("INSERT INTO %1 (%2) VALUES (?)").arg(Database::table(w.table(table)), column), {i});
            db.exec(QString("DELETE FROM %1 WHERE %2 = 400").arg(Database::table(w.table(table)), column));
        }
    }
};

TEST_P(DamagedCounter, NextTakeIsAboveTheTable) {
    const DamagedCounterCase& c = GetParam();
    for (const char* key : {"NRCRT", "NROM", "IDLOG"}) {
        ASSERT_TRUE(test::writeFile(dirs.workplace().sharedSettingsPath(),
                                    QByteArray("[INDEX]\r\n") + key + "=" + c.stored + "\r\n"));
        EXPECT_EQ(PeekCounter(settings, key), c.taken) << key;
        EXPECT_EQ(TakeCounter(settings, key), c.taken) << key;
        EXPECT_EQ(settings.read("INDEX", key), QString::number(c.taken + 1)) << key;
    }
    // the editor's step and the tool take the same way
    ASSERT_TRUE(test::writeFile(dirs.workplace().sharedSettingsPath(),
                                QByteArray("[INDEX]\r\nNRCRT=") + c.stored + "\r\nIDLOG=" + c.stored + "\r\n"));
    EXPECT_EQ(UpdateCounters(settings, {{"NRCRT", 1}, {"IDLOG", 1}}), (std::vector<qint64>{c.taken, c.taken}));
    ASSERT_TRUE(test::writeFile(dirs.workplace().sharedSettingsPath(), QByteArray("[INDEX]\r\nNRCRT=") + c.stored));
    const test::ToolRun r = test::runTool({"next-id", dirs.workplace().dataFolder, "NRCRT", "2"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines, QStringList({QString::number(c.taken), QString::number(c.taken + 1)}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCounter,
    ::testing::Values(DamagedCounterCase{"Text", "abc", 401}, DamagedCounterCase{"Negative", "-1", 401},
                      DamagedCounterCase{"Negative401", "-401", 401},
                      DamagedCounterCase{"TwentyDigits", "12345678901234567890", 401},
                      DamagedCounterCase{"Empty", "", 401}, DamagedCounterCase{"Nul", QByteArray("\0", 1), 401},
                      DamagedCounterCase{"Fraction", "450.5", 401}, DamagedCounterCase{"Lower", "250", 401},
                      DamagedCounterCase{"Higher", "900", 900}, DamagedCounterCase{"HigherWithDecimals", "900.0000", 900}),
    [](const auto& info) { return std::string(info.param.name); });

// The column's largest value is kept between takes and follows what others write: an
// append, and a row rewritten in place, on a table large enough to count its changes.
TEST_F(Counters, ColumnMaximumFollowsChangesOfOtherWorkstations) {
    QDir().mkpath(dirs.workplace().dataFolder);
    const QString cereri = dirs.workplace().table("Cereri");
    Database db;
    CreateMissingTables(db, dirs.workplace());
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) INSERT INTO " +
            Database::table(cereri) + " (NRCRT) SELECT i FROM n");
    EXPECT_EQ(TableColumnMax(cereri, "NRCRT"), 5000);
    EXPECT_EQ(TakeCounter(settings, "NRCRT"), 5001);
    Database other;  // another workstation, writing without the counter
    other.exec("INSERT INTO " + Database::table(cereri) + " (NRCRT) VALUES (7000)");
    EXPECT_EQ(TakeCounter(settings, "NRCRT"), 7001);
    other.exec("UPDATE " + Database::table(cereri) + " SET NRCRT = 9000 WHERE NRCRT = 10");
    EXPECT_EQ(TakeCounter(settings, "NRCRT"), 9001);
    // within the times' resolution of a coarse share, the mark still tells the change
    struct CoarseTimes {
        CoarseTimes() { dbf::DbfFile::timesTrusted() = false; }
        ~CoarseTimes() { dbf::DbfFile::timesTrusted() = true; }
    } coarse;
    other.exec("UPDATE " + Database::table(cereri) + " SET NRCRT = 12000 WHERE NRCRT = 11");
    EXPECT_EQ(TakeCounter(settings, "NRCRT"), 12001);
    EXPECT_EQ(TableColumnMax(dirs.path("missing.dbf"), "NRCRT"), 0);
}

TEST_F(Counters, PeekWritesNothingAndSetStoresAsGiven) {
    EXPECT_EQ(PeekCounterText(settings, "NR_CERE"), "1");
    EXPECT_FALSE(QFile::exists(dirs.workplace().sharedSettingsPath()));
    SetCounter(settings, "NR_CERE", 40);
    SetCounter(settings, "ACTUALIZARE", 2);
    EXPECT_EQ(PeekCounterText(settings, "nr_cere"), "40");
    SetCounter(settings, "NR_CERE", 12);  // the numbering dialog may set it lower
    EXPECT_EQ(TakeCounter(settings, "NR_CERE"), 12);
    EXPECT_EQ(settings.read("INDEX", "ACTUALIZARE"), "2");
}

TEST_F(Counters, RaiseOnlyGrows) {
    ASSERT_TRUE(settings.write("INDEX", "NROM", "90"));
    EXPECT_EQ(RaiseCounter(settings, "NROM", 58), 90);
    EXPECT_EQ(RaiseCounter(settings, "NROM", 120), 120);
    EXPECT_EQ(RaiseCounter(settings, "IDLOG", 1), 1);
    EXPECT_EQ(settings.read("INDEX", "NROM"), "120");
    EXPECT_EQ(settings.read("INDEX", "IDLOG"), "1");
}

TEST_F(Counters, UnwritableSettingsThrowInsteadOfHandingOutAValue) {
    Workplace w = dirs.workplace();
    w.dataFolder = dirs.path("missing-folder");
    const Settings broken(w);
    EXPECT_THROW(TakeCounter(broken, "NRCRT"), StorageError);
    EXPECT_THROW(SetCounter(broken, "NRCRT", 5), StorageError);
    EXPECT_THROW(UpdateCounters(broken, {{"NRCRT", 1}}, {{"NR_CERE", 5}}), StorageError);
}

// One step of the settings file for several counters: the stored values first, then the
// blocks taken, each from its own counter.
TEST_F(Counters, SeveralCountersAndBlocksInOneStep) {
    ASSERT_TRUE(settings.write("INDEX", "NRCRT", "77"));
    ASSERT_TRUE(settings.write("INDEX", "NROM", "500"));
    const std::vector<qint64> first =
        UpdateCounters(settings, {{"NRCRT", 1}, {"NROM", 5}, {"IDLOG", 1}, {"NR_CERE", 1}}, {{"NR_CERE", 41}});
    EXPECT_EQ(first, (std::vector<qint64>{77, 500, 1, 41}));
    EXPECT_EQ(PeekCounter(settings, "NRCRT"), 78);
    EXPECT_EQ(PeekCounter(settings, "NROM"), 505);
    EXPECT_EQ(PeekCounter(settings, "IDLOG"), 2);
    EXPECT_EQ(PeekCounter(settings, "NR_CERE"), 42);
    EXPECT_EQ(TakeCounterBlock(settings, "NROM", 3), 505);
    EXPECT_EQ(TakeCounterBlock(settings, "NROM", 0), 508);  // below 1 counts as 1
    EXPECT_EQ(settings.read("INDEX", "NROM"), "509");
}

// Several workstations taking the same counter at once never get the same value, and no
// value is skipped.
TEST_F(Counters, EightProcessesTakeDistinctValues) {
    const QString tool = focuvia::test::toolPath();
    ASSERT_TRUE(focuvia::test::isBuilt(tool));
    constexpr int kProcesses = 8, kEach = 1000;
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int p = 0; p < kProcesses; ++p) {
        auto proc = std::make_unique<QProcess>();
        proc->start(tool, {"next-id", dirs.workplace().dataFolder, "NRCRT", QString::number(kEach)});
        procs.push_back(std::move(proc));
    }
    QSet<qint64> seen;
    for (auto& proc : procs) {
        ASSERT_TRUE(proc->waitForFinished(120000));
        ASSERT_EQ(proc->exitCode(), 0) << proc->readAllStandardError().toStdString();
        const QList<QByteArray> lines = proc->readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(lines.size(), kEach);
        for (const QByteArray& l : lines) seen.insert(l.trimmed().toLongLong());
    }
    EXPECT_EQ(seen.size(), kProcesses * kEach);
    for (qint64 v = 1; v <= kProcesses * kEach; ++v) ASSERT_TRUE(seen.contains(v)) << v;
    EXPECT_EQ(PeekCounter(settings, "NRCRT"), kProcesses * kEach + 1);
}

}  // namespace
