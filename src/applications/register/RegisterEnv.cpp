// The register's view of the running program.
#include "applications/register/RegisterEnv.h"

#include "core/Helpers.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"

namespace focuvia::reg {

int RegisterEnv::monthKey() const { return workingMonth ? MonthKey(workingMonth()) : 0; }

qint64 RegisterEnv::nextId(const QString& key) const { return TakeCounter(settings, key); }

// A whole block in one locked step: a copy of thousands of rows must not rewrite the
// settings file once per row, and no other workstation may take a value in between.
qint64 RegisterEnv::takeIds(const QString& key, qint64 n) const { return TakeCounterBlock(settings, key, n); }

qint64 RegisterEnv::peekCounter(const QString& key) const { return PeekCounter(settings, key); }

void RegisterEnv::setCounter(const QString& key, qint64 value) const { SetCounter(settings, key, value); }

void RegisterEnv::log(const QString& text) const { AddLog(db, w, text); }

QObject* FieldMap::operator()(const QString& name) {
    auto it = bound_.find(name);
    if (it != bound_.end() && it->second) return it->second;
    auto& standIn = standIns_[name];
    if (!standIn) {
        standIn = std::make_unique<QObject>();
        standIn->setObjectName(name);
    }
    return standIn.get();
}

}  // namespace focuvia::reg
