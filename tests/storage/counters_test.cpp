// Identifier counters of the shared settings file: values taken, peeked and set, and
// taken by several processes at once on one file.
#include "core/Settings.h"
#include "storage/Counters.h"
#include "storage/sql/Database.h"
#include "support/Programs.h"
#include "support/TestFolders.h"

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
