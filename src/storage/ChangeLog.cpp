// The change log table.
#include "storage/ChangeLog.h"

#include "core/Platform.h"
#include "storage/Counters.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"

#include <QDate>
#include <QDir>
#include <algorithm>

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

bool HasChangeLog(const Workplace& w) {
    return !QDir(w.dataFolder).entryList({"Log.dbf"}, QDir::Files).isEmpty();
}

QString ExportLogText(const QString& what, const QString& monthText, qint64 count, const QString& unit,
                      const QString& destination) {
    QString text = "Export " + what;
    if (!monthText.isEmpty()) text += " luna " + monthText;
    text += ": " + QString::number(count) + " " + unit + " -> " + QDir::toNativeSeparators(destination);
    return text.left(kLogActionWidth);
}

void AddExportLog(Database& db, const Workplace& w, const QString& what, const QString& monthText, qint64 count,
                  const QString& unit, const QString& destination) {
    AddLog(db, w, ExportLogText(what, monthText, count, unit, destination));
}

QString LogArchivePath(const Workplace& w, int year) {
    return w.dataFolder + "/Log" + QString::number(year) + ".dbf";
}

QList<int> LogArchiveYears(const Workplace& w) {
    QList<int> years;
    for (const QString& f : QDir(w.dataFolder).entryList({"Log*.dbf"}, QDir::Files, QDir::Name)) {
        bool ok = false;
        const int y = f.mid(3, f.size() - 7).toInt(&ok);
        if (ok && f.size() == 11 && y >= 1900 && y <= 9999 && !years.contains(y)) years << y;
    }
    std::sort(years.begin(), years.end());
    return years;
}

int TrimLog(Database& db, const Workplace& w, const QDate& today) {
    // Workstations trimming at once take turns; the lock goes with the process.
    platform::File lockFile;
    const QString lockPath = w.table("Log") + ".lock";
    if (!lockFile.open(lockPath, platform::File::ReadWrite) && !lockFile.open(lockPath, platform::File::CreateOrTruncate))
        return 0;
    if (!lockFile.lock(0, 1, platform::File::Exclusive, 10000)) return 0;
    struct Unlock {
        platform::File& f;
        ~Unlock() { f.unlock(0, 1); }
    } unlock{lockFile};

    const QString table = Database::table(w.table("Log"));
    qint64 rows = 0;
    qint64 last = 0;
    db.forEach("SELECT IDLOG FROM " + table, {}, [&](const QStringList&, const QVariantList& row) {
        ++rows;
        last = row.value(0).toLongLong();
        return true;
    });
    if (rows < kLogKeep) return 0;
    const qint64 cutoff = last - kLogKeep;
    // The entries that go are first kept in the archive of their year (an entry without a
    // date in this year's). An archive that already holds an entry (a trim stopped after
    // its copy) does not take it twice.
    const QString year = "COALESCE(CAST(substr(DATAL,1,4) AS INTEGER), ?)";
    const ResultSet years =
        db.query("SELECT DISTINCT " + year + " AS AN FROM " + table + " WHERE IDLOG<?", {today.year(), cutoff});
    for (int r = 0; r < years.rowCount(); ++r) {
        const int y = int(years.integer(r, "AN"));
        const QString archive = LogArchivePath(w, y);
        if (!Database::tableExists(archive)) db.createTable(archive, logColumns());
        const QString archived = Database::table(Database::resolvePath(archive));
        db.exec(QStringList{"INSERT INTO " + archived, "(IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR)",
                            "SELECT IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR FROM " + table,
                            "WHERE IDLOG<? AND " + year + "=?",
                            "AND IDLOG NOT IN (SELECT IDLOG FROM " + archived + " WHERE IDLOG IS NOT NULL)",
                            "ORDER BY IDLOG"},
                {cutoff, today.year(), y});
    }
    return db.exec(QStringList{"DELETE FROM " + table, "WHERE IDLOG<?"}, {cutoff});
}

}  // namespace focuvia
