// Temporary folders for tests.
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace focuvia::test {

TestFolders::TestFolders() {
    QDir root(dir_.path());
    root.mkpath("Data");
    root.mkpath("Temp");
    workplace_ = workplaceForDataFolder(dir_.path() + "/Data");
    workplace_.operatorText = QStringLiteral("TESTPC - tester");
    workplace_.homeFolder = dir_.path() + "/home";
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace focuvia::test
