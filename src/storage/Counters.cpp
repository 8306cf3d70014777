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

// The counters of row identifiers, with the column that holds their values.
struct IdColumn {
    const char* key;
    const char* table;
    const char* column;
    int digits;  // the column's width: a larger value cannot be an identifier of it
};
constexpr IdColumn kIdColumns[] = {{"NRCRT", "Cereri", "NRCRT", 12}, {"NROM", "Oameni", "NROM", 10},
                                   {"IDLOG", "Log", "IDLOG", 10}};

const IdColumn* idColumnOf(const QString& key) {
    for (const IdColumn& c : kIdColumns)
        if (key.compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// A stored identifier counter: digits only (blanks around them allowed), at least 1 and
// within the column; anything else (a text, a sign, a fraction, too many digits, a NUL)
// is 0, as if the key were missing.
qint64 strictValue(const QString& text, int digits) {
    QString t = text.trimmed();
    // the old program wrote counters also as numbers with decimals ("57.0000")
    if (const qsizetype point = t.indexOf('.'); point > 0) {
        for (qsizetype k = point + 1; k < t.size(); ++k)
            if (t[k] != '0') return 0;
        t.truncate(point);
    }
    if (t.isEmpty() || t.size() > digits) return 0;
    qint64 v = 0;
    for (QChar c : t) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

// The lowest value a take of the counter may give: the largest identifier in its column
// + 1 for the row identifiers, 1 for the others.
qint64 floorOf(const Settings& settings, const QString& key) {
    const IdColumn* c = idColumnOf(key);
    if (!c) return 1;
    return TableColumnMax(settings.workplace().table(c->table), c->column) + 1;
}

// The value stored for a counter, raised to its floor.
qint64 currentValue(const QString& key, const QString& text, qint64 floor) {
    const IdColumn* c = idColumnOf(key);
    if (!c) return storedValue(text);
    return std::max(strictValue(text, c->digits), floor);
}

[[noreturn]] void failed(const Settings& settings, const QString& key) {
    throw StorageError(QStringLiteral("Nu pot actualiza contorul %1 in fisierul %2.")
                           .arg(key, settings.workplace().sharedSettingsPath()));
}

}  // namespace

std::vector<qint64> UpdateCounters(const Settings& settings, const CounterValues& take, const CounterValues& store) {
    std::vector<qint64> first;
    first.reserve(take.size());
    // The floors are read before the settings file is locked, so no table lock is ever
    // waited for under it.
    std::vector<qint64> floors;
    for (const auto& [key, n] : take) floors.push_back(floorOf(settings, key));
    const bool ok = ini::update(settings.workplace().sharedSettingsPath(), [&](const auto& get, const auto& set) {
        first.clear();
        for (const auto& [key, value] : store) set(kIndex, key, QString::number(value));
        for (size_t i = 0; i < take.size(); ++i) {
            const auto& [key, n] = take[i];
            const qint64 taken = currentValue(key, get(kIndex, key), floors[i]);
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
    return currentValue(key, settings.read(kIndex, key), floorOf(settings, key));
}

QString PeekCounterText(const Settings& settings, const QString& key) {
    return QString::number(PeekCounter(settings, key));
}

void SetCounter(const Settings& settings, const QString& key, qint64 value) {
    if (!settings.write(kIndex, key, QString::number(value))) failed(settings, key);
}

qint64 RaiseCounter(const Settings& settings, const QString& key, qint64 value) {
    qint64 result = 0;
    const IdColumn* id = idColumnOf(key);
    const bool ok = ini::update(settings.workplace().sharedSettingsPath(),
                                [&](const auto& get, const auto& set) {
                                    const QString text = get(kIndex, key);
                                    const qint64 stored = id ? std::max<qint64>(strictValue(text, id->digits), 1)
                                                             : storedValue(text);
                                    result = std::max(stored, value);
                                    if (result != stored || text.trimmed().isEmpty() ||
                                        (id && strictValue(text, id->digits) != result))
                                        set(kIndex, key, QString::number(result));
                                });
    if (!ok) failed(settings, key);
    return result;
}

}  // namespace focuvia
