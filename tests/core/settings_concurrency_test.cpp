// Several processes writing the shared settings file at the same moment lose nothing,
// and a reader meanwhile always sees a whole file.
#include "core/Settings.h"
#include "support/Programs.h"
#include "support/TestFolders.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <thread>
#include <gtest/gtest.h>

using namespace focuvia;

namespace {

TEST(SettingsConcurrency, EightWritersOfDifferentKeysLoseNone) {
    const QString tool = focuvia::test::toolPath();
    ASSERT_TRUE(focuvia::test::isBuilt(tool));
    test::TestFolders dirs;
    const Settings settings(dirs.workplace());
    ASSERT_TRUE(settings.write("SETARI", "PRIMARIA", "Vaslui"));
    constexpr int kProcesses = 8, kKeys = 15;
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int p = 0; p < kProcesses; ++p) {
        // One shell per writer, each running the tool once per key, all at the same time.
        auto proc = std::make_unique<QProcess>();
#ifdef _WIN32
        // No sh on Windows: the test starts each writer's next key itself (below).
        proc->start(tool, {"settings", dirs.workplace().dataFolder, "set", QString("W%1").arg(p), "K1",
                           QString("V%1_1").arg(p)});
#else
        const QString script = QStringLiteral("for i in $(seq 1 %1); do \"$0\" settings \"$1\" set W%2 K$i V%2_$i || exit 1; done")
                                   .arg(kKeys).arg(p);
        proc->start("/bin/sh", {"-c", script, tool, dirs.workplace().dataFolder});
#endif
        procs.push_back(std::move(proc));
    }
#ifdef _WIN32
    std::vector<int> keyOf(kProcesses, 1);
#endif
    // A reader running meanwhile never sees the file without its first key.
    bool allRunning = true;
    int reads = 0;
    while (allRunning) {
        allRunning = false;
#ifdef _WIN32
        for (int p = 0; p < kProcesses; ++p) {
            QProcess& proc = *procs[size_t(p)];
            if (proc.state() == QProcess::NotRunning && proc.exitStatus() == QProcess::NormalExit &&
                proc.exitCode() == 0 && keyOf[size_t(p)] < kKeys) {
                const int k = ++keyOf[size_t(p)];
                proc.start(tool, {"settings", dirs.workplace().dataFolder, "set", QString("W%1").arg(p),
                                  QString("K%1").arg(k), QString("V%1_%2").arg(p).arg(k)});
            }
        }
#endif
        for (auto& proc : procs) allRunning |= proc->state() != QProcess::NotRunning;
        ASSERT_EQ(settings.read("SETARI", "PRIMARIA"), "Vaslui") << "after " << reads << " reads";
        ++reads;
        for (auto& proc : procs) proc->waitForFinished(5);
    }
    for (auto& proc : procs) {
        if (proc->state() != QProcess::NotRunning) {
            ASSERT_TRUE(proc->waitForFinished(60000));
        }
        ASSERT_EQ(proc->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(proc->exitCode(), 0) << proc->readAllStandardError().toStdString();
    }
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 1; i <= kKeys; ++i)
            EXPECT_EQ(settings.read(QString("W%1").arg(p), QString("K%1").arg(i)), QString("V%1_%2").arg(p).arg(i));
}

// On a share the replace of the settings file can show it missing for a moment: a reader
// waits for it instead of taking every value as unset.
TEST(SettingsConcurrency, AReaderWaitsForAFileBeingReplacedOnAShare) {
    test::TestFolders dirs;
    const QString file = dirs.path("Focuvia.set");
    ASSERT_TRUE(ini::write(file, "VARIABILE", "LUNA_LUCRU", "11.2024"));
    ASSERT_TRUE(QFile::exists(file + ".lock"));
    ASSERT_TRUE(QFile::rename(file, file + ".moving"));
    std::thread back([&] {
        QThread::msleep(150);
        QFile::rename(file + ".moving", file);
    });
    EXPECT_EQ(ini::read(file, "VARIABILE", "LUNA_LUCRU"), "11.2024");
    back.join();
    // A file that never was written here is missing, and says so at once.
    EXPECT_EQ(ini::read(dirs.path("Alt.set"), "VARIABILE", "LUNA_LUCRU", "implicit"), "implicit");
}

}  // namespace
