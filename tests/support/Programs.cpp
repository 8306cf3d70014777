// The programs of this build, for the tests that start them.
#include "support/Programs.h"

#include "core/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace focuvia::test {

namespace {

// A build folder is recognised by its CMake cache.
bool isBuildFolder(const QString& folder) { return QFileInfo::exists(folder + "/CMakeCache.txt"); }

QString fromEnvironment(const char* name, const QString& fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

}  // namespace

QString buildFolder() {
    if (QCoreApplication::instance()) {
        const QString mine = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..");
        if (isBuildFolder(mine)) return mine;
    }
    return QDir::cleanPath(QStringLiteral(FOCUVIA_BINARY_DIR));
}

::testing::AssertionResult isBuilt(const QString& program) {
    if (QFileInfo(program).isExecutable()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << program.toStdString() << " is not built (cmake --build " << buildFolder().toStdString() << ")";
}

// The Windows build's programs end in ".exe".
QString programPath() { return buildFolder() + "/" + platform::executableName("focuvia"); }
QString updaterPath() { return buildFolder() + "/" + platform::executableName("focuvia-updater"); }
QString toolPath() { return fromEnvironment("FOCUVIA_TOOL", buildFolder() + "/tools/" + platform::executableName("focuvia-tool")); }
QString backupServerPath() {
    return fromEnvironment("FOCUVIA_BACKUP_SERVER",
                           buildFolder() + "/tools/backup-server/focuvia-backup-server");
}

}  // namespace focuvia::test
