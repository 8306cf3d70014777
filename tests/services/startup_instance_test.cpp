// One copy per user: a second copy reaches the first, asks it to come to the front, and
// the first hears it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/Platform.h"
#include "services/startup/SingleInstance.h"
#include "support/Programs.h"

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
    ASSERT_EQ(first.start(), SingleInstance::Start::First);
    bool raised = false;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { raised = true; });

    SingleInstance::Start second = SingleInstance::Start::First;
    std::thread other([&] {
        SingleInstance copy(name);
        second = copy.start();
    });
    EXPECT_TRUE(waitFor(raised, 60000));
    other.join();
    EXPECT_EQ(second, SingleInstance::Start::OtherCopy);
}

TEST(SingleInstance, AStaleSocketDoesNotBlockTheNextStart) {
    const QString name = uniqueName();
    {
        SingleInstance gone(name);
        ASSERT_EQ(gone.start(), SingleInstance::Start::First);
    }
    SingleInstance next(name);
    EXPECT_EQ(next.start(), SingleInstance::Start::First);
}

TEST(SingleInstance, ANameThatCannotBeTakenSaysWhy) {
    FOCUVIA_LINUX_ONLY("a local socket in a missing folder cannot be made on Linux; Windows names pipes in no folder");
    // A socket path in a folder that does not exist can be neither reached nor created.
    SingleInstance blocked("/nonexistent-focuvia-folder/" + uniqueName());
    EXPECT_EQ(blocked.start(200), SingleInstance::Start::Unavailable);
    EXPECT_FALSE(blocked.errorString().isEmpty());
}

TEST(SingleInstance, TheDefaultNameIsPerUserEvenWithoutUSER) {
    const QByteArray user = qgetenv("USER"), forced = qgetenv("FOCUVIA_INSTANCE");
    qunsetenv("USER");
    qunsetenv("FOCUVIA_INSTANCE");
    const QString name = SingleInstance::defaultName();
    if (!user.isNull()) qputenv("USER", user);
    if (!forced.isNull()) qputenv("FOCUVIA_INSTANCE", forced);
#ifdef _WIN32
    // The user's security identifier and the login session: the same user in two sessions
    // of a terminal server runs two copies.
    EXPECT_TRUE(name.startsWith("focuvia-S-1-")) << name.toStdString();
    EXPECT_TRUE(name.endsWith("-" + focuvia::platform::sessionTag())) << name.toStdString();
#else
    EXPECT_EQ(name, "focuvia-" + QString::number(qulonglong(::geteuid())));
#endif
    EXPECT_NE(name, "focuvia-");
}

TEST(SingleInstance, TheProgramItselfEndsAtOnceWhenACopyRuns) {
    const QString program = focuvia::test::programPath();
    ASSERT_TRUE(focuvia::test::isBuilt(program));
    const QString name = uniqueName();
    SingleInstance first(name);
    ASSERT_EQ(first.start(), SingleInstance::Start::First);
    bool raised = false;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { raised = true; });

    // Should the copy not see the first one, it would start for real: on folders of the
    // test's own, never on the machine's.
    QTemporaryDir home;
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("FOCUVIA_INSTANCE", name);
    env.insert("FOCUVIA_HOME", home.filePath("program"));
    env.insert("FOCUVIA_MACHINE_DIR", home.filePath("machine"));
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForStarted(60000));
    // The copy ends by itself; the bound only keeps a broken copy from hanging the suite.
    QElapsedTimer t;
    t.start();
    while (second.state() != QProcess::NotRunning && t.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.waitForFinished(20);
    }
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished(10000);
        FAIL() << "the second copy did not end";
    }
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor(raised, 60000));
}

}  // namespace
