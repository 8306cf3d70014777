// A temporary computer for every test.
#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>
#include <vector>

namespace focuvia::test {

namespace {

// The variables a test gets of its own, each a folder under the test's machine except
// the instance name.
struct Moved {
    const char* name;
    const char* folder;  // nullptr: not a folder
};
constexpr Moved kMoved[] = {
    {"FOCUVIA_MACHINE_DIR", "machine"},
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_DATA_HOME", "home/.local/share"},
    {"FOCUVIA_INSTANCE", nullptr},
};

QString g_root;

class TestMachine : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        saved_.clear();
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/focuvia-machine-XXXXXX");
        if (!dir_->isValid()) {
            ADD_FAILURE() << "cannot make a temporary machine folder in " << QDir::tempPath().toStdString();
            return;
        }
        g_root = dir_->path();
        for (const Moved& m : kMoved) {
            saved_.push_back({qEnvironmentVariableIsSet(m.name), qgetenv(m.name)});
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
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first)
                qputenv(kMoved[i].name, saved_[i].second);
            else
                qunsetenv(kMoved[i].name);
        }
        saved_.clear();
        dir_.reset();
        g_root.clear();
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::vector<std::pair<bool, QByteArray>> saved_;
};

}  // namespace

void installTestMachine() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestMachine);
}

QString testMachineRoot() { return g_root; }

}  // namespace focuvia::test
