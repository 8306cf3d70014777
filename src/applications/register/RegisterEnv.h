// What the register's rules need from the running program: the data folder's database,
// the folders, the settings, the operator, and the working month. The windows make one
// from their AppContext; tests make one over a temporary data folder.
#pragma once

#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace focuvia::reg {

struct RegisterEnv {
    Database& db;
    const Workplace& w;
    const Settings& settings;
    Operator& op;
    // The working month's text ("11.2023"), read when needed.
    std::function<QString()> workingMonth;

    int monthKey() const;              // MonthKey of the working month, 0 when none
    QString cereri() const { return Database::table(w.table("Cereri")); }
    QString oameni() const { return Database::table(w.table("Oameni")); }

    // Named counters of section INDEX and the change log.
    qint64 nextId(const QString& key) const;
    // n consecutive identifiers of a counter in one step; returns the first.
    qint64 takeIds(const QString& key, qint64 n) const;
    qint64 peekCounter(const QString& key) const;
    void setCounter(const QString& key, qint64 value) const;
    void log(const QString& text) const;
};

// The fields a rule points its hints at. A window binds its widgets by name; without a
// widget (headless use) a plain object of that name stands in, so the hint still names
// the field.
class FieldMap {
public:
    void bind(const QString& name, QObject* widget) { bound_[name] = widget; }
    QObject* operator()(const QString& name);

private:
    std::map<QString, QObject*> bound_;
    std::map<QString, std::unique_ptr<QObject>> standIns_;
};

}  // namespace focuvia::reg
