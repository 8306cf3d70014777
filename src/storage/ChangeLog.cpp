// The change log table.
#include "storage/ChangeLog.h"

#include "core/Platform.h"
#include "storage/Counters.h"
#include "storage/Tables.h"
#include "storage/dbf/StorageError.h"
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
    // The number is taken from the counter before the insert runs, so an insert that throws comes
    // after the counter was used.
    AddLogWithId(db, w, TakeCounter(settings, QStringLiteral("IDLOG")), action, when);
}

void AddLogWithId(Database& db, const Workplace& w, qint64 id, const QString& action, const QDateTime& when) {
    // The date is stored as ISO text, such as "2024-03-05"; appendToArchives relies on its first
    // four characters being the year.
    db.exec(QStringList{"INSERT INTO " + Database::table(w.table("Log")),
                        "(IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR)",
                        "VALUES (?, ?, ?, ?, ?)"},
            {id, when.date().toString(Qt::ISODate), when.time().toString(QStringLiteral("HH:mm:ss")),
             action.left(kLogActionWidth), w.operatorText.left(kLogOperatorWidth)});
}

bool HasChangeLog(const Workplace& w) {
    // QDir matches name filters without regard to case unless told otherwise, so "LOG.DBF" is
    // found too, even where file names are case-sensitive.
    return !QDir(w.dataFolder).entryList({"Log.dbf"}, QDir::Files).isEmpty();
}

QString ExportLogText(const QString& what, const QString& monthText, qint64 count, const QString& unit,
                      const QString& destination) {
    QString text = "Export " + what;
    if (!monthText.isEmpty()) text += " luna " + monthText;
    text += ": " + QString::number(count) + " " + unit + " -> " + QDir::toNativeSeparators(destination);
    // The destination stands last, so a long path loses its end while the kind of export, the
    // month and the count come first.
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
        // 7 is the length of "Log" plus ".dbf": "Log2023.dbf" has 11 characters and leaves "2023",
        // while "Log.dbf" leaves an empty text that toInt refuses. Names differing only in case
        // can give the same year, hence the contains() test.
        const int y = f.mid(3, f.size() - 7).toInt(&ok);
        if (ok && f.size() == 11 && y >= 1900 && y <= 9999 && !years.contains(y)) years << y;
    }
    std::sort(years.begin(), years.end());
    return years;
}

namespace {

// The lock of the log's archives ("Log.dbf.lock"): workstations copying into them take
// turns; the lock goes with the process.
bool lockArchives(platform::File& lockFile, const Workplace& w) {
    const QString lockPath = w.table("Log") + ".lock";
    // An existing lock file is opened as it is, and created only when that fails. Its content does
    // not matter, only the lock on its first byte.
    if (!lockFile.open(lockPath, platform::File::ReadWrite) && !lockFile.open(lockPath, platform::File::CreateOrTruncate))
        return false;
    return lockFile.lock(0, 1, platform::File::Exclusive, 10000);
}

// Releases the lock on every way out, exceptions included. It must be declared after the File it
// refers to, so that it is destroyed first, while the file is still open.
struct Unlock {
    platform::File& f;
    ~Unlock() { f.unlock(0, 1); }
};

// Appends the rows of source chosen by condition (with its values) to the yearly
// archives, each entry in the one of its year (no date: today's), none twice.
void appendToArchives(Database& db, const Workplace& w, const QString& source, const QString& condition,
                      const QVariantList& values, const QDate& today) {
    const QString year = "COALESCE(CAST(substr(DATAL,1,4) AS INTEGER), ?)";
    // Values are bound by position. In this query the year expression comes before the condition,
    // so today's year leads; in the INSERT below the condition comes first, so its values lead,
    // followed by today's year and the year sought.
    QVariantList yearValues{today.year()};
    yearValues += values;
    const ResultSet years = db.query("SELECT DISTINCT " + year + " AS AN FROM " + source + " WHERE " + condition,
                                     yearValues);
    for (int r = 0; r < years.rowCount(); ++r) {
        const int y = int(years.integer(r, "AN"));
        const QString archive = LogArchivePath(w, y);
        // The archive must exist before the INSERT, whose subquery reads it as well.
        if (!Database::tableExists(archive)) db.createTable(archive, logColumns());
        const QString archived = Database::table(Database::resolvePath(archive));
        QVariantList v = values;
        v << today.year() << y;
        // The subquery leaves out NULL numbers because a single NULL in a NOT IN list keeps the
        // test from ever being true, and nothing would be copied. Filtering by IDLOG makes a
        // repeated run harmless: entries already archived are passed over.
        db.exec(QStringList{"INSERT INTO " + archived, "(IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR)",
                            "SELECT IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR FROM " + source,
                            "WHERE " + condition + " AND " + year + "=?",
                            "AND IDLOG NOT IN (SELECT IDLOG FROM " + archived + " WHERE IDLOG IS NOT NULL)",
                            "ORDER BY IDLOG"},
                v);
    }
}

}  // namespace

int TrimLog(Database& db, const Workplace& w, const QDate& today) {
    platform::File lockFile;
    // Without the lock nothing is copied or deleted, and the log stays whole for a later trim.
    if (!lockArchives(lockFile, w)) return 0;
    Unlock unlock{lockFile};

    const QString table = Database::table(w.table("Log"));
    qint64 rows = 0;
    qint64 last = 0;
    // One pass gives both the row count and the IDLOG of the last row read, which need not be the
    // highest one.
    db.forEach("SELECT IDLOG FROM " + table, {}, [&](const QStringList&, const QVariantList& row) {
        ++rows;
        last = row.value(0).toLongLong();
        return true;
    });
    if (rows < kLogKeep) return 0;
    // With a last IDLOG of 5200 the cutoff is 4200, and entries 4200 to 5200 stay, up to 1001
    // rows. With entries 1 to 1000 the cutoff is 0 and nothing goes.
    const qint64 cutoff = last - kLogKeep;
    // The entries that go are first kept in the archive of their year (an entry without a
    // date in this year's). An archive that already holds an entry (a trim stopped after
    // its copy) does not take it twice.
    appendToArchives(db, w, table, QStringLiteral("IDLOG<?"), {cutoff}, today);
    // The delete uses the same condition and cutoff as the copy and must follow it; a copy that
    // throws leaves the log untouched.
    return db.exec(QStringList{"DELETE FROM " + table, "WHERE IDLOG<?"}, {cutoff});
}

int CarryReplacedLog(Database& db, const Workplace& w, const QString& replacedFolder, const QDate& today) {
    if (!HasChangeLog(w)) return 0;
    platform::File lockFile;
    // Unlike in TrimLog, a missing lock is an error here: returning 0 would read as no newer
    // entries.
    if (!lockArchives(lockFile, w)) throw StorageError("Nu pot bloca " + w.table("Log") + ".lock.");
    Unlock unlock{lockFile};
    // Read once before copying; the carried entries go to the archives and not into Log.dbf, so
    // this limit holds for every source.
    const qint64 newest = ColumnMax(db, w.table("Log"), QStringLiteral("IDLOG"));
    // The replaced log and its yearly archives (entries trimmed since the archive was made).
    QStringList sources;
    for (const QString& f : QDir(replacedFolder).entryList({"Log*.dbf"}, QDir::Files, QDir::Name)) {
        const QString middle = f.mid(3, f.size() - 7);
        bool isYear = false;
        middle.toInt(&isYear);
        // An empty middle is the log itself and four digits a yearly archive; other names starting
        // with "Log" are skipped.
        if (middle.isEmpty() || (isYear && middle.size() == 4)) sources << replacedFolder + "/" + f;
    }
    int carried = 0;
    qint64 highest = 0;
    for (const QString& src : sources) {
        const QString table = Database::table(src);
        // Counted before appendToArchives drops the entries already archived, so the total can
        // exceed the rows inserted.
        const qint64 n = db.scalar("SELECT COUNT(*) FROM " + table + " WHERE IDLOG>?", {newest}).toLongLong();
        if (n == 0) continue;
        highest = std::max(highest, db.scalar("SELECT MAX(IDLOG) FROM " + table).toLongLong());
        appendToArchives(db, w, table, QStringLiteral("IDLOG>?"), {newest}, today);
        carried += int(n);
    }
    // The restored log goes on after the carried entries, never reusing their numbers.
    if (highest > 0) RaiseCounter(Settings(w), QStringLiteral("IDLOG"), highest + 1);
    return carried;
}

}  // namespace focuvia
