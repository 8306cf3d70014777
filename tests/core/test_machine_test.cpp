// Every test of the suite runs as on a computer of its own (support/TestMachine.h): the
// per-machine settings, the home folder and the single-instance name are the test's.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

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
    EXPECT_EQ(QDir::homePath(), root + "/home");
    EXPECT_EQ(focuvia::machineSettingsCandidates(), QStringList{root + "/machine"});
    EXPECT_TRUE(qEnvironmentVariable("FOCUVIA_INSTANCE").startsWith("focuvia-test-"));
}

// Every test gets other folders and another name than the tests before it, and the
// folders of a test that ended are gone.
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
}

INSTANTIATE_TEST_SUITE_P(ThreeInARow, TestMachineSequence, ::testing::Values(1, 2, 3));

}  // namespace
