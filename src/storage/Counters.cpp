// Identifier counters of the shared settings file.
#include "storage/Counters.h"

#include "storage/sql/Database.h"  // StorageError

namespace focuvia {
namespace {

const QString kIndex = QStringLiteral("INDEX");

// A stored counter: whole values only; 0, missing or below 1 counts as 1.
qint64 storedValue(const QString& text) {
    const qint64 v = (ini::parseFixed4(text) + 5000) / 10000;
    return v < 1 ? 1 : v;
}

[[noreturn]] void failed(const Settings& settings, const QString& key) {
    throw StorageError(QStringLiteral("Nu pot actualiza contorul %1 in fisierul %2.")
                           .arg(key, settings.workplace().sharedSettingsPath()));
}

}  // namespace

qint64 TakeCounter(const Settings& settings, const QString& key) {
    qint64 taken = 0;
    const bool ok = ini::update(settings.workplace().sharedSettingsPath(),
                                [&](const auto& get, const auto& set) {
                                    taken = storedValue(get(kIndex, key));
                                    set(kIndex, key, QString::number(taken + 1));
                                });
    if (!ok) failed(settings, key);
    return taken;
}

QString NextId(const Settings& settings, const QString& key) {
    return QString::number(TakeCounter(settings, key));
}

qint64 PeekCounter(const Settings& settings, const QString& key) {
    return storedValue(settings.read(kIndex, key));
}

QString PeekCounterText(const Settings& settings, const QString& key) {
    return QString::number(PeekCounter(settings, key));
}

void SetCounter(const Settings& settings, const QString& key, qint64 value) {
    if (!settings.write(kIndex, key, QString::number(value))) failed(settings, key);
}

qint64 RaiseCounter(const Settings& settings, const QString& key, qint64 value) {
    qint64 result = 0;
    const bool ok = ini::update(settings.workplace().sharedSettingsPath(),
                                [&](const auto& get, const auto& set) {
                                    const QString text = get(kIndex, key);
                                    const qint64 stored = storedValue(text);
                                    result = std::max(stored, value);
                                    if (result != stored || text.trimmed().isEmpty())
                                        set(kIndex, key, QString::number(result));
                                });
    if (!ok) failed(settings, key);
    return result;
}

}  // namespace focuvia
