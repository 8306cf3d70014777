// Identifier counters of the shared settings file.
#include "storage/Counters.h"

#include "storage/sql/Database.h"  // StorageError

#include <algorithm>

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

std::vector<qint64> UpdateCounters(const Settings& settings, const CounterValues& take, const CounterValues& store) {
    std::vector<qint64> first;
    first.reserve(take.size());
    const bool ok = ini::update(settings.workplace().sharedSettingsPath(), [&](const auto& get, const auto& set) {
        for (const auto& [key, value] : store) set(kIndex, key, QString::number(value));
        for (const auto& [key, n] : take) {
            const qint64 taken = storedValue(get(kIndex, key));
            set(kIndex, key, QString::number(taken + std::max<qint64>(n, 1)));
            first.push_back(taken);
        }
    });
    if (!ok) failed(settings, take.empty() ? (store.empty() ? kIndex : store.front().first) : take.front().first);
    return first;
}

qint64 TakeCounterBlock(const Settings& settings, const QString& key, qint64 n) {
    return UpdateCounters(settings, {{key, n}}).front();
}

qint64 TakeCounter(const Settings& settings, const QString& key) { return TakeCounterBlock(settings, key, 1); }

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
