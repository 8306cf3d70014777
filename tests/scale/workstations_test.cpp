// Several workstations on one data folder: six processes of the register's own rules add,
// change and delete applications with members and take counters at the same time; then
// nothing is lost or doubled and every table is sound. The same with the processes killed
// (SIGKILL) at random moments in the middle of their writes.
//
// FOCUVIA_SOAK_OPS sets the operations of each workstation (default 25, a few seconds);
// the long soak is e.g. FOCUVIA_SOAK_OPS=3000 test_scale --gtest_filter='Workstations.*'.
// FOCUVIA_SCALE_DIR puts the data folder under another folder, e.g. a mounted network
// share (scripts/soak-share.sh).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <iostream>
#include <gtest/gtest.h>

#include "SoakJournal.h"
#include "core/Settings.h"
#include "storage/Counters.h"
#include "storage/sql/Database.h"
#include "support/Programs.h"
#include "support/TestFolders.h"

using namespace focuvia;
using namespace focuvia::test;

namespace {

constexpr int kStations = 6;

int soakOps() {
    const int n = qEnvironmentVariableIntValue("FOCUVIA_SOAK_OPS");
    return n > 0 ? n : 25;
}

class Workstations : public ::testing::Test {
protected:
    TestFolders folders;
    // With FOCUVIA_SCALE_DIR the data folder lives there (e.g. on a mounted network share)
    // and Data is a link to it, as a mapped network folder: the stations' program and
    // Temp folders and their journals stay on the local disk, as on real workstations.
    std::unique_ptr<QTemporaryDir> shared;
    QString data;

    void SetUp() override {
        ASSERT_TRUE(isBuilt(toolPath()));
        data = folders.workplace().dataFolder;
        if (const QString under = qEnvironmentVariable("FOCUVIA_SCALE_DIR"); !under.isEmpty()) {
            shared = std::make_unique<QTemporaryDir>(under + "/focuvia-XXXXXX");
            ASSERT_TRUE(shared->isValid()) << "cannot make a folder in " << under.toStdString();
            ASSERT_TRUE(QDir(data).removeRecursively());
            ASSERT_TRUE(QFile::link(shared->path(), data));
        }
        QProcess init;
        init.start(toolPath(), {"init", data});
        ASSERT_TRUE(init.waitForFinished(60000));
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
        Settings(folders.workplace()).write("VARIABILE", "LUNA_LUCRU", "11.2024");
    }

    // A failed run over a share keeps its data folder, with the journals copied in.
    void TearDown() override {
        if (!shared || !HasFailure()) return;
        shared->setAutoRemove(false);
        for (int k = 1; k <= kStations; ++k) QFile::copy(journal(k), shared->filePath(QFileInfo(journal(k)).fileName()));
        std::cerr << "the data folder of this run is kept in " << shared->path().toStdString() << "\n";
    }

    QString journal(int k) const { return folders.path(QString("post%1.jnl").arg(k)); }

    std::unique_ptr<QProcess> start(int k, int ops) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Killing a process keeps what it wrote in the page cache: no need to wait for the disk.
        env.insert("FOCUVIA_DBF_NOSYNC", "1");
        env.insert("FOCUVIA_LOCK_TIMEOUT_MS", "30000");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(toolPath(), {"soak", data, QString::number(k), QString::number(ops), journal(k),
                              QString::number(1000 + k)});
        EXPECT_TRUE(p->waitForStarted(60000));
        return p;
    }

    std::vector<SoakJournal> journals() const {
        std::vector<SoakJournal> js;
        for (int k = 1; k <= kStations; ++k) js.push_back(SoakJournal::read(journal(k)));
        return js;
    }

    void sixAtOnce();

    void expectSound() {
        const auto [code, out] = runCheck(data);
        EXPECT_EQ(code, 0) << out.toStdString();
    }
};

TEST_F(Workstations, SixAtOnceLoseAndDoubleNothing) { sixAtOnce(); }

// Registers large enough that every workstation keeps lookups of the filtered columns in
// memory: each must notice the changes of the others before it trusts them again.
TEST_F(Workstations, SixAtOnceOnLargeRegistersLoseAndDoubleNothing) {
    const Workplace w = folders.workplace();
    {
        Database db;
        db.exec("BEGIN");
        for (int i = 1; i <= 5000; ++i) {
            db.exec("INSERT INTO " + Database::table(w.table("Cereri")) + " (NRCRT, LUNACRT, SUBSEMN) VALUES (?, ?, ?)",
                    {i, 24000 + i % 7, QString("ARHIVA %1").arg(i)});
            db.exec("INSERT INTO " + Database::table(w.table("Oameni")) + " (NROM, NRCRT) VALUES (?, ?)", {i, i});
        }
        db.exec("COMMIT");
        SeedCounters(db, w);  // as the program's start does
    }
    sixAtOnce();
    Database db;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Database::table(w.table("Cereri")) + " WHERE SUBSEMN LIKE 'ARHIVA %'")
                  .toInt(),
              5000);
}

void Workstations::sixAtOnce() {
    std::vector<std::unique_ptr<QProcess>> ps;
    for (int k = 1; k <= kStations; ++k) ps.push_back(start(k, soakOps()));
    for (auto& p : ps) {
        ASSERT_TRUE(p->waitForFinished(std::max(600000, soakOps() * 1000)));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    const std::vector<SoakJournal> js = journals();
    qint64 taken = 0, live = 0;
    for (const SoakJournal& j : js) {
        EXPECT_EQ(j.uncertainAdds + j.uncertainCounters, 0);
        taken += j.counters.size();
        for (const SoakApplication& a : j.apps) {
            live += a.alive;
            EXPECT_FALSE(a.incomeUncertain || a.maybeDeleted);
        }
    }
    expectFolderMatches(data, js);
    // Every value of the shared counter went to exactly one workstation, with no gap.
    EXPECT_EQ(PeekCounter(Settings(folders.workplace()), "SOAK"), taken + 1);
    EXPECT_GT(live, 0);
    expectSound();
}

TEST_F(Workstations, KilledInTheMiddleOfWritesLeaveSoundTables) {
    QRandomGenerator rng(20241120);
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<QProcess>> ps;
        for (int k = 1; k <= kStations; ++k) ps.push_back(start(k, 100000));
        QElapsedTimer t;
        t.start();
        std::vector<int> at;
        // A share is slower: the stations get longer before the first kill there.
        const int later = shared ? 4 : 1;
        for (int k = 0; k < kStations; ++k) at.push_back(later * (300 + int(rng.bounded(1500))));
        for (int done = 0; done < kStations;) {
            QThread::msleep(5);
            for (int k = 0; k < kStations; ++k)
                if (at[k] >= 0 && t.elapsed() >= at[k]) {
                    ps[k]->kill();  // SIGKILL; TerminateProcess on Windows
                    at[k] = -1;
                    ++done;
                }
        }
        for (auto& p : ps) p->waitForFinished(10000);
        int finished = 0;
        for (const SoakJournal& j : journals()) finished += int(j.apps.size() + j.counters.size());
        EXPECT_GT(finished, kStations) << "the stations were killed before they wrote anything";
        expectFolderMatches(data, journals());
        expectSound();
        // The stations start again on their journals: the next one to open a table rolls
        // back what a killed one left half done, and the work carries on.
        std::vector<std::unique_ptr<QProcess>> after;
        for (int k = 1; k <= kStations; ++k) after.push_back(start(k, 5));
        for (auto& p : after) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
        }
        expectFolderMatches(data, journals());
    }
    expectSound();
}

}  // namespace
