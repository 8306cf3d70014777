// The change log table.
#include "storage/ChangeLog.h"

#include "storage/Counters.h"
#include "storage/sql/Database.h"

namespace focuvia {

void AddLog(Database& db, const Workplace& w, const QString& action) {
    AddLog(db, w, action, QDateTime::currentDateTime());
}

void AddLog(Database& db, const Workplace& w, const QString& action, const QDateTime& when) {
    const Settings settings(w);
    AddLogWithId(db, w, TakeCounter(settings, QStringLiteral("IDLOG")), action, when);
}

void AddLogWithId(Database& db, const Workplace& w, qint64 id, const QString& action, const QDateTime& when) {
    db.exec(QStringList{"INSERT INTO " + Database::table(w.table("Log")),
                        "(IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR)",
                        "VALUES (?, ?, ?, ?, ?)"},
            {id, when.date().toString(Qt::ISODate), when.time().toString(QStringLiteral("HH:mm:ss")),
             action.left(kLogActionWidth), w.operatorText.left(kLogOperatorWidth)});
}

int TrimLog(Database& db, const Workplace& w) {
    const QString table = Database::table(w.table("Log"));
    qint64 rows = 0;
    qint64 last = 0;
    db.forEach("SELECT IDLOG FROM " + table, {}, [&](const QStringList&, const QVariantList& row) {
        ++rows;
        last = row.value(0).toLongLong();
        return true;
    });
    if (rows < kLogKeep) return 0;
    return db.exec(QStringList{"DELETE FROM " + table, "WHERE IDLOG<?"}, {last - kLogKeep});
}

}  // namespace focuvia
