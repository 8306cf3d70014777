// A temporary computer for every test.
#include "support/TestMachine.h"

#include <gtest/gtest.h>
#include <unistd.h>  // environ

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <map>
#include <memory>

namespace focuvia::test {

namespace {

// The variables a test gets of its own, each a folder under the test's machine except
// the instance name.
struct Moved {
    const char* name;
    const char* folder;  // nullptr: not a folder
};
constexpr Moved kMoved[] = {
    {"FOCUVIA_MACHINE_DIR", "machine"},  {"HOME", "home"},
    {"XDG_CONFIG_HOME", "home/.config"}, {"XDG_DATA_HOME", "home/.local/share"},
    {"FOCUVIA_INSTANCE", nullptr},
};

QString g_root;

// The whole environment, name -> value.
std::map<QByteArray, QByteArray> environment() {
    std::map<QByteArray, QByteArray> env;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0) env[entry.left(eq)] = entry.mid(eq + 1);
    }
    return env;
}

void setSettingsFolder(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

class TestMachine : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        before_ = environment();
        cwd_ = QDir::currentPath();
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/focuvia-machine-XXXXXX");
        if (!dir_->isValid()) {
            ADD_FAILURE() << "cannot make a temporary machine folder in " << QDir::tempPath().toStdString();
            return;
        }
        g_root = dir_->path();
        for (const Moved& m : kMoved) {
            QByteArray value;
            if (m.folder) {
                const QString folder = dir_->filePath(QString::fromLatin1(m.folder));
                QDir().mkpath(folder);
                value = QFile::encodeName(folder);
            } else {
                value = "focuvia-test-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
            }
            qputenv(m.name, value);
        }
        // Qt keeps the user's settings folder from its first use (the file dialogs keep
        // their history there): it follows the test's folder too.
        setSettingsFolder(dir_->filePath("home/.config"));
    }

    // Everything goes back as it was before the test: the moved variables and any other
    // the test set or removed (a test that stopped at a failed assertion never got to put
    // its own back), and the current folder (the backup mode moves into its copy).
    void OnTestEnd(const ::testing::TestInfo&) override {
        const auto now = environment();
        for (const auto& [name, value] : now)
            if (!before_.count(name)) qunsetenv(name.constData());
        for (const auto& [name, value] : before_) {
            const auto it = now.find(name);
            if (it == now.end() || it->second != value) qputenv(name.constData(), value);
        }
        before_.clear();
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        setSettingsFolder(config.isEmpty() ? QDir::homePath() + "/.config" : config);
        if (QDir::currentPath() != cwd_) QDir::setCurrent(cwd_);
        dir_.reset();
        g_root.clear();
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::map<QByteArray, QByteArray> before_;
    QString cwd_;
};

}  // namespace

void installTestMachine() {
#ifdef _WIN32
    // Qt keeps settings in the registry on Windows, which no folder of a test can hold:
    // the tests keep them in files in the test's folder instead.
    QSettings::setDefaultFormat(QSettings::IniFormat);
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestMachine);
}

QString testMachineRoot() { return g_root; }

}  // namespace focuvia::test
