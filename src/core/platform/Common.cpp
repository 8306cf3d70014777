// The parts of core/Platform.h that are the same on every system.
#include "core/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>

namespace focuvia::platform {

QByteArray readWholeFile(const QString& path, bool* ok) {
    File f;
    if (!f.open(path, File::ReadOnly)) {
        if (ok) *ok = !QFileInfo::exists(path);
        return {};
    }
    QByteArray bytes;
    int64_t size = f.size();
    for (;;) {
        // The size is a hint: a file that grows meanwhile is read to its end.
        bytes.resize(qsizetype(std::max<int64_t>(size, 0) + 4096));
        const int64_t n = f.readAt(0, bytes.data(), size_t(bytes.size()));
        if (n < 0) {
            if (ok) *ok = false;
            return {};
        }
        if (n < bytes.size()) {
            bytes.resize(qsizetype(n));
            break;
        }
        size = n * 2;
    }
    if (ok) *ok = true;
    return bytes;
}

bool writeFileReplacing(const QString& path, const QByteArray& bytes) {
    static std::atomic<unsigned> counter{0};
    const QString tmp = QStringLiteral("%1.%2-%3.tmp").arg(path).arg(processId()).arg(++counter);
    File f;
    if (!f.open(tmp, File::CreateNew)) return false;
    const bool written = f.writeAt(0, bytes.constData(), size_t(bytes.size())) && f.sync();
    f.close();
    if (!written || !replaceFile(tmp, path)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

QStringList asideNames(const QString& path) {
    // A few, so that an old file still open somewhere (it goes when its last reader lets
    // go of it) does not hold up the next rewrite; few enough to look them all up quickly.
    QStringList names{path + QStringLiteral(".old")};
    for (int i = 1; i < 8; ++i) names << path + QStringLiteral(".old%1").arg(i);
    return names;
}

bool portableFileName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20) return false;
        switch (u) {
            case u'<': case u'>': case u':': case u'"': case u'/': case u'\\': case u'|':
            case u'?': case u'*':
                return false;
            default:
                break;
        }
    }
    if (name.endsWith(u'.') || name.endsWith(u' ')) return false;
    // Device names are reserved whatever follows a dot, and with blanks before it.
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (devices.contains(stem)) return false;
    if (stem.size() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT"))) {
        const QChar d = stem.at(3);
        // COM0 and LPT0 too, and the superscript digits Windows also reserves.
        if ((d >= u'0' && d <= u'9') || d == QChar(0x00B9) || d == QChar(0x00B2) || d == QChar(0x00B3))
            return false;
    }
    return true;
}

}  // namespace focuvia::platform
