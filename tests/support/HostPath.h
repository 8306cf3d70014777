// The path of a file as the Linux programs that read our files back see it. Under Wine
// (the Windows build's tests) drive Z: is the Linux root and drive C: lies in the Wine
// prefix; elsewhere a path is already the host's.
#pragma once

#include <QDir>
#include <QString>

namespace focuvia::test {

inline QString hostPath(const QString& path) {
#ifdef _WIN32
    const QString p = QDir::fromNativeSeparators(path);
    if (p.size() >= 2 && p.at(1) == u':') {
        const QChar drive = p.at(0).toUpper();
        if (drive == u'Z') return p.mid(2);
        const QString prefix = qEnvironmentVariable("WINEPREFIX");
        if (!prefix.isEmpty()) return prefix + "/dosdevices/" + QString(drive).toLower() + ":" + p.mid(2);
    }
    return p;
#else
    return path;
#endif
}

}  // namespace focuvia::test
