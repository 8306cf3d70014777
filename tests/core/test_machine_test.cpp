// Every test of the suite runs as on a computer of its own (support/TestMachine.h): the
// per-machine settings, the home folder and the single-instance name are the test's.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "core/Workplace.h"
#include "support/TestMachine.h"

namespace {

TEST(TestMachine, MachineHomeAndInstanceAreTheTestsOwn) {
    const QString root = focuvia::test::testMachineRoot();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_TRUE(root.startsWith(QDir::tempPath() + "/")) << root.toStdString();
    for (const char* name : {"FOCUVIA_MACHINE_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString v = qEnvironmentVariable(name);
        EXPECT_TRUE(v.startsWith(root + "/")) << name << "=" << v.toStdString();
        EXPECT_TRUE(QFileInfo(v).isDir()) << name;
    }
#ifndef _WIN32
    // Windows gives the home folder from the user's profile, not from the environment: the
    // program keeps nothing there (its per-machine files are in the machine folder).
    EXPECT_EQ(QDir::homePath(), root + "/home");
#endif
    EXPECT_EQ(focuvia::machineSettingsCandidates(), QStringList{root + "/machine"});
    EXPECT_TRUE(qEnvironmentVariable("FOCUVIA_INSTANCE").startsWith("focuvia-test-"));
#ifndef _WIN32
    // Qt's own settings (the file dialogs' history) too. Windows keeps them in the
    // registry, which no folder of a test holds.
    QSettings qt(QSettings::UserScope, "QtProject");
    EXPECT_TRUE(qt.fileName().startsWith(root + "/home/.config/")) << qt.fileName().toStdString();
#endif
}

// Every test gets other folders and another name than the tests before it, the folders
// of a test that ended are gone, and it starts in the folder and with the environment the
// one before started with.
class TestMachineSequence : public ::testing::TestWithParam<int> {};

TEST_P(TestMachineSequence, EachTestGetsAFreshOne) {
    static QStringList roots, instances;
    const QString root = focuvia::test::testMachineRoot();
    const QString instance = qEnvironmentVariable("FOCUVIA_INSTANCE");
    EXPECT_FALSE(roots.contains(root));
    EXPECT_FALSE(instances.contains(instance));
    for (const QString& earlier : roots) EXPECT_FALSE(QFileInfo::exists(earlier)) << earlier.toStdString();
    roots << root;
    instances << instance;
#ifndef _WIN32  // Windows: Qt's own settings are in the registry
    {
        // Qt's settings written in one test are not in the next one's folder, and do not
        // bring back the folder of the one before.
        QSettings qt(QSettings::UserScope, "QtProject");
        EXPECT_TRUE(qt.fileName().startsWith(root + "/")) << qt.fileName().toStdString();
        EXPECT_FALSE(qt.contains("FocuviaTest/left"));
        qt.setValue("FocuviaTest/left", 1);
    }
#endif
    // A variable a test set, or one it removed, is as before the test in the next one.
    static QByteArray path;
    if (path.isEmpty()) path = qgetenv("PATH");
    EXPECT_EQ(qgetenv("PATH"), path);
    EXPECT_FALSE(qEnvironmentVariableIsSet("FOCUVIA_TEST_LEFT_BEHIND"));
    qputenv("FOCUVIA_TEST_LEFT_BEHIND", "1");
    qunsetenv("PATH");
    // The folder a test moved into is left when it ends.
    static QString cwd;
    if (cwd.isEmpty()) cwd = QDir::currentPath();
    EXPECT_EQ(QDir::currentPath(), cwd);
    ASSERT_TRUE(QDir::setCurrent(root));
}

INSTANTIATE_TEST_SUITE_P(ThreeInARow, TestMachineSequence, ::testing::Values(1, 2, 3));

}  // namespace
