// One copy per user: a second copy reaches the first, asks it to come to the front, and
// the first hears it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <thread>

#include "services/startup/SingleInstance.h"

using focuvia::startup::SingleInstance;

namespace {

QString uniqueName() { return "focuvia-test-" + QUuid::createUuid().toString(QUuid::Id128); }

bool waitFor(const bool& flag, int ms) {
    QElapsedTimer t;
    t.start();
    while (!flag && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return flag;
}

TEST(SingleInstance, SecondCopyRaisesTheFirst) {
    const QString name = uniqueName();
    SingleInstance first(name);
    ASSERT_TRUE(first.start());
    bool raised = false;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { raised = true; });

    bool secondIsFirst = true;
    std::thread other([&] {
        SingleInstance second(name);
        secondIsFirst = second.start();
    });
    EXPECT_TRUE(waitFor(raised, 3000));
    other.join();
    EXPECT_FALSE(secondIsFirst);
}

TEST(SingleInstance, AStaleSocketDoesNotBlockTheNextStart) {
    const QString name = uniqueName();
    {
        SingleInstance gone(name);
        ASSERT_TRUE(gone.start());
    }
    SingleInstance next(name);
    EXPECT_TRUE(next.start());
}

TEST(SingleInstance, TheProgramItselfEndsAtOnceWhenACopyRuns) {
    const QString program = QStringLiteral(FOCUVIA_BINARY_DIR) + "/focuvia";
    if (!QFileInfo::exists(program)) GTEST_SKIP() << "focuvia not built";
    const QString name = uniqueName();
    qputenv("FOCUVIA_INSTANCE", name.toUtf8());
    SingleInstance first(name);
    ASSERT_TRUE(first.start());
    bool raised = false;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { raised = true; });

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("FOCUVIA_INSTANCE", name);
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    while (second.state() != QProcess::NotRunning && t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.waitForFinished(20);
    }
    qunsetenv("FOCUVIA_INSTANCE");
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor(raised, 2000));
}

}  // namespace
