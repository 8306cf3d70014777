// The settings files: reading and writing single values of an INI file, without a cache.
//
// A write locks "<file>.lock" (a byte-range lock on a file beside the settings file, which
// workstations on a shared folder respect too), reads the file, changes the one line, writes the
// whole text to a temporary file of the same folder and renames it over the old one.
// Readers take no lock: on a local disk they always see either the old or the new file. On
// a network share the rename can show the file missing for a moment, or the share can
// refuse to open it while it is being replaced: a reader then tries again for a while.
#include "core/Settings.h"

#include "core/IniFile.h"
#include "core/Platform.h"

#include <QFile>
#include <QLocale>
#include <QDateTime>
#include <QMutex>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <map>

namespace focuvia {
namespace ini {
namespace {

constexpr int kLockWaitMs = 30000;   // how long a writer waits for the lock

// The file's bytes; a missing file is empty. ok is false when the file exists but cannot
// be read, so that a write never replaces a file it could not read.
QByteArray readBytes(const QString& file, bool* ok = nullptr) { return platform::readWholeFile(file, ok); }

// The lock of one settings file: an exclusive byte-range lock on "<file>.lock", which the
// system drops by itself when the process ends, so a crash never leaves a stale lock.
class FileLock {
public:
    explicit FileLock(const QString& file) {
        const QString path = file + ".lock";
        if (!file_.open(path, platform::File::ReadWrite) && !file_.open(path, platform::File::CreateOrTruncate))
            return;
        locked_ = file_.lock(0, 1, platform::File::Exclusive, kLockWaitMs);
    }
    ~FileLock() {
        if (locked_) file_.unlock(0, 1);
    }
    bool locked() const { return locked_; }

private:
    platform::File file_;
    bool locked_ = false;
};

bool saveBytes(const QString& file, const QByteArray& bytes) {
    // A replace can fail for a moment where another process holds the file open
    // (Windows shares refuse to rename over a file a reader has open): retried a while.
    for (int attempt = 0; attempt < 40; ++attempt) {
        // A write that fails (a full disk) fails before the rename, and the old file stays.
        if (platform::writeFileReplacing(file, bytes)) return true;
        QThread::msleep(std::min(5 * (attempt + 1), 50));
    }
    return false;
}

// The bytes for a reader. A file that is missing although a writer has been here (its
// lock file exists), or that exists but cannot be opened, is being replaced on a share:
// read again a while before taking it as missing.
// A file still missing after such a wait is taken as missing without waiting for a while.
QByteArray readSettled(const QString& file) {
    static QMutex mutex;
    static std::map<QString, qint64> missingSince;  // file -> when a wait found it missing
    bool ok = false;
    QByteArray bytes = readBytes(file, &ok);
    const auto unsettled = [&] {
        return !ok || (bytes.isEmpty() && !QFile::exists(file) && QFile::exists(file + ".lock"));
    };
    if (!unsettled()) return bytes;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    {
        QMutexLocker locker(&mutex);
        const auto it = missingSince.find(file);
        if (it != missingSince.end() && now - it->second < 10000) return bytes;
    }
    for (int attempt = 0; attempt < 50 && unsettled(); ++attempt) {
        QThread::msleep(20);
        bytes = readBytes(file, &ok);
    }
    QMutexLocker locker(&mutex);
    if (unsettled()) missingSince[file] = QDateTime::currentMSecsSinceEpoch();
    else missingSince.erase(file);
    return bytes;
}

}  // namespace

QString read(const QString& file, const QString& section, const QString& key, const QString& def) {
    const IniDocument doc = IniDocument::fromBytes(readSettled(file));
    QString value;
    return doc.get(section, key, &value) ? value : def;
}

bool update(const QString& file,
            const std::function<void(const std::function<QString(const QString&, const QString&)>& get,
                                     const std::function<void(const QString&, const QString&, const QString&)>& set)>& fn) {
    FileLock lock(file);
    if (!lock.locked()) return false;
    bool readable = false;
    const QByteArray bytes = readBytes(file, &readable);
    if (!readable) return false;
    IniDocument doc = IniDocument::fromBytes(bytes);
    bool changed = false;
    auto get = [&doc](const QString& section, const QString& key) {
        QString value;
        doc.get(section, key, &value);
        return value;
    };
    auto set = [&doc, &changed](const QString& section, const QString& key, const QString& value) {
        doc.set(section, key, value);
        changed = true;
    };
    fn(get, set);
    return !changed || saveBytes(file, doc.toBytes());
}

bool write(const QString& file, const QString& section, const QString& key, const QString& value) {
    return update(file, [&](const auto&, const auto& set) { set(section, key, value); });
}

bool eraseSection(const QString& file, const QString& section) {
    FileLock lock(file);
    if (!lock.locked()) return false;
    bool readable = false;
    const QByteArray bytes = readBytes(file, &readable);
    if (!readable) return false;
    IniDocument doc = IniDocument::fromBytes(bytes);
    if (!doc.eraseSection(section)) return true;
    return saveBytes(file, doc.toBytes());
}

QString numberText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    if (value == 0) return QStringLiteral("0");  // also -0
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString fixed4Text(qint64 fixed) {
    const bool negative = fixed < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(fixed) : quint64(fixed);
    QString text = QString::number(magnitude / 10000);
    quint64 frac = magnitude % 10000;
    if (frac) {
        QString digits = QString::number(frac).rightJustified(4, '0');
        while (digits.endsWith('0')) digits.chop(1);
        text += '.' + digits;
    }
    return negative ? '-' + text : text;
}

qint64 parseFixed4(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return 0;
    const double scaled = std::round(v * 10000.0);
    if (std::fabs(scaled) > 9.0e18) return 0;
    return qint64(scaled);
}

}  // namespace ini

QString Settings::read(const QString& section, const QString& key, const QString& def) const {
    return ini::read(w_->sharedSettingsPath(), section, key, def);
}

bool Settings::write(const QString& section, const QString& key, const QString& value) const {
    return ini::write(w_->sharedSettingsPath(), section, key, value);
}

qint64 Settings::readNumber(const QString& section, const QString& key) const {
    return ini::parseFixed4(read(section, key));
}

bool Settings::writeNumber(const QString& section, const QString& key, double value) const {
    return write(section, key, ini::numberText(value));
}

bool Settings::writeFixed(const QString& section, const QString& key, qint64 fixed) const {
    return write(section, key, ini::fixed4Text(fixed));
}

QString Settings::readLocal(const QString& key, const QString& def) const {
    return ini::read(w_->machineSettingsPath(), kProductNumber, key, def);
}

bool Settings::writeLocal(const QString& key, const QString& value) const {
    return ini::write(w_->machineSettingsPath(), kProductNumber, key, value);
}

QString Settings::readProgram(const QString& key, const QString& def) const {
    return ini::read(w_->programSettingsPath(), QStringLiteral("CONST"), key, def);
}

bool Settings::writeProgram(const QString& key, const QString& value) const {
    return ini::write(w_->programSettingsPath(), QStringLiteral("CONST"), key, value);
}

}  // namespace focuvia
