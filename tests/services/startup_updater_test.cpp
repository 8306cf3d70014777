// The updater program: with no update address on this computer it ends at once and
// writes nothing; an address that is not HTTPS is refused. The computer's settings folder
// is the test's own (FOCUVIA_MACHINE_DIR), whatever the machine running the test holds.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/Programs.h"

namespace {

int runUpdater(const QString& machine, const QString& folder) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FOCUVIA_MACHINE_DIR", machine);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(focuvia::test::updaterPath(), {"95", "1.0046", "-1", "nespecificata"});
    if (!p.waitForFinished(120000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(Updater, EndsAtOnceWithoutASourceAndRefusesPlainHttp) {
    ASSERT_TRUE(focuvia::test::isBuilt(focuvia::test::updaterPath()));
    QTemporaryDir dir;
    const QString program = dir.path() + "/prog";
    const QString machine = dir.path() + "/machine";
    QDir().mkpath(program);
    QDir().mkpath(machine);
    EXPECT_EQ(runUpdater(machine, program), 0);
    EXPECT_TRUE(QDir(program).entryList(QDir::Files).isEmpty());

    QFile ini(machine + "/DOD.dII");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[95]\r\nUPDATEURL=http://update.example/focuvia\r\n");
    ini.close();
    EXPECT_EQ(runUpdater(machine, program), 1);
    EXPECT_TRUE(QDir(program).entryList(QDir::Files).isEmpty());
}

}  // namespace
