// One copy per user: a second copy reaches the first, asks it to come to the front, and
// the first hears it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <thread>
#include <unistd.h>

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
    ASSERT_EQ(first.start(), SingleInstance::Start::First);
    bool raised = false;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { raised = true; });

    SingleInstance::Start second = SingleInstance::Start::First;
    std::thread other([&] {
        SingleInstance copy(name);
        second = copy.start();
    });
    EXPECT_TRUE(waitFor(raised, 3000));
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
    EXPECT_EQ(name, "focuvia-" + QString::number(qulonglong(::geteuid())));
    EXPECT_NE(name, "focuvia-");
}

TEST(SingleInstance, TheProgramItselfEndsAtOnceWhenACopyRuns) {
    const QString program = QStringLiteral(FOCUVIA_BINARY_DIR) + "/focuvia";
    if (!QFileInfo::exists(program)) GTEST_SKIP() << "focuvia not built";
    const QString name = uniqueName();
    qputenv("FOCUVIA_INSTANCE", name.toUtf8());
    SingleInstance first(name);
    ASSERT_EQ(first.start(), SingleInstance::Start::First);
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
