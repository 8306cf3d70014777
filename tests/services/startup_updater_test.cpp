// The updater program: with no update address on this computer it ends at once and
// writes nothing; an address that is not HTTPS is refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

int runUpdater(const QString& config, const QString& folder) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(FOCUVIA_BINARY_DIR) + "/focuvia-updater", {"95", "1.0046", "-1", "nespecificata"});
    if (!p.waitForFinished(5000)) return -1;
    return p.exitCode();
}

TEST(Updater, EndsAtOnceWithoutASourceAndRefusesPlainHttp) {
    if (!QFileInfo::exists(QStringLiteral(FOCUVIA_BINARY_DIR) + "/focuvia-updater"))
        GTEST_SKIP() << "focuvia-updater not built";
    if (QFileInfo::exists("/etc/focuvia/DOD.dII")) GTEST_SKIP() << "this computer has its own settings";
    QTemporaryDir dir;
    const QString program = dir.path() + "/prog";
    QDir().mkpath(program);
    EXPECT_EQ(runUpdater(dir.path() + "/config", program), 0);
    EXPECT_TRUE(QDir(program).entryList(QDir::Files).isEmpty());

    QDir().mkpath(dir.path() + "/config/focuvia");
    QFile ini(dir.path() + "/config/focuvia/DOD.dII");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[95]\r\nUPDATEURL=http://update.example/focuvia\r\n");
    ini.close();
    EXPECT_EQ(runUpdater(dir.path() + "/config", program), 1);
    EXPECT_TRUE(QDir(program).entryList(QDir::Files).isEmpty());
}

}  // namespace
