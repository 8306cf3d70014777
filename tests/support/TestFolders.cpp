// Temporary folders for tests.
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <QCoreApplication>
#ifdef _WIN32
#include "core/Platform.h"
#else
#include <sys/stat.h>
#endif

namespace focuvia::test {

// Gives a test its own folder tree, plus helpers that write and read files and wait for the file
// clock. Data and Temp are made before the workplace is derived from the Data path, while home is
// only named. The wait rewrites a probe file through writeFile and compares its stamp with the
// target's.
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
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

namespace {

// The later of a file's modified and changed times, in nanoseconds; -1 when missing.
int64_t latestStamp(const QString& path) {
#ifdef _WIN32
    platform::File f;
    if (!f.open(path, platform::File::ReadOnly)) return -1;
    const platform::File::Stamp s = f.stamp();
    return s.modifiedNs > s.changedNs ? s.modifiedNs : s.changedNs;
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    const int64_t m = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const int64_t c = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return m > c ? m : c;
#endif
}

}  // namespace

bool waitPastFileTime(const QString& path, int timeoutMs) {
    const int64_t stamp = latestStamp(path);
    // The probe lies in path's own folder so that both get stamps from the same file system; the
    // process id keeps test programs running side by side off each other's probe.
    const QString probe = QFileInfo(path).absolutePath() + QString("/.clock-probe-%1").arg(QCoreApplication::applicationPid());
    QElapsedTimer t;
    t.start();
    bool past = false;
    while (!past && t.elapsed() < timeoutMs) {
        if (!writeFile(probe, "x")) break;
        // Must be strictly later: an equal stamp means a write now could still repeat path's. A
        // missing path has stamp -1, so the first probe already passes.
        past = latestStamp(probe) > stamp;
        if (!past) QThread::msleep(2);
    }
    QFile::remove(probe);
    return past;
}

QString firstUseSaveFolder(const QString& homeFolder) {
#ifdef _WIN32
    (void)homeFolder;
    for (const char* drive : {"D:/", "E:/", "F:/", "G:/"})
        if (QDir(drive).exists()) return QString(drive) + "Salvari_Date";
    return QStringLiteral("-");
#else
    return homeFolder + "/Salvari_Date";
#endif
}

}  // namespace focuvia::test
