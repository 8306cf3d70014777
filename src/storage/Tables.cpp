// Table layouts, creation, upgrades and packing of a data folder.
#include "storage/Tables.h"

#include "core/Settings.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"
#include "storage/dbf/DbfCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace focuvia {
namespace {

// Brings a data folder into the state the program works with: it creates absent tables, converts
// older layouts, replaces outdated models, packs the tables once a week and seeds the identifier
// counters. prepareDataFolder runs these steps in a fixed order and collects their results in one
// report. Steps that rewrite an existing table depend on a damage check first. What is already
// done is told from the version, models generation and pack week in the settings file, or from the
// table's own columns. MissingTablesBesideData has to be asked before the tables are created,
// since afterwards none is missing.
ColumnDef C(const char* n, int w) { return ColumnDef::text(n, w); }
ColumnDef N(const char* n, int w, int d = 0) { return ColumnDef::number(n, w, d); }
ColumnDef D(const char* n) { return ColumnDef::date(n); }

bool hasColumn(const QList<ColumnDef>& cols, const QString& name) {
    for (const ColumnDef& c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The result points into cols, so it is valid only while that list lives unchanged.
const ColumnDef* findColumn(const QList<ColumnDef>& cols, const QString& name) {
    for (const ColumnDef& c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Deletes a data-folder file whatever the case of its name.
void removeDataFile(const Workplace& w, const QString& name) {
    const QDir dir(w.dataFolder);
    // The loop does not stop at the first match: a case-sensitive file system may hold several
    // spellings of the name.
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) QFile::remove(dir.filePath(entry));
}

}  // namespace

// The width of NRCRT equals the 12 digits that Counters.cpp accepts for its counter, so the two
// have to change together. A table made from this list already has TITE and a STATUT of width 10,
// so UpgradeTables leaves its layout alone.
QList<ColumnDef> cereriColumns() {
    return {N("NRCRT", 12),   N("LUNADEC", 10), N("LUNACRT", 10),  C("SUBSEMN", 32),  C("CNP", 13),
            C("LOCALIT", 60), C("ADRESA", 60),  N("NR_MEMBRI", 5), N("TVENIT", 10, 2), N("VENITM", 10, 2),
            C("L416", 1),     C("ASF", 1),      C("CUAJUT", 1),    N("SUMAL", 10, 2), C("TITG", 32),
            C("CNPG", 13),    C("FURNG", 60),   C("CODCLG", 20),   C("PODG", 20),     N("SUMAG", 10, 2),
            C("TITE", 32),    C("CNPE", 13),    C("FURNE", 60),    C("CODCLE", 20),   C("PODE", 20),
            N("SUMAE", 10, 2), C("TITT", 32),   C("CNPT", 13),     C("FURNT", 60),    C("CODCLT", 20),
            N("SUMAT", 10, 2), N("CUANTUM", 10, 2), N("NR_LUNI", 5), N("TOTAL", 10, 2), C("NR_DISP", 16),
            N("NR_CERE", 10), D("DATACERE"),    D("DATADISP"),     C("STATUT", 10),   C("CUMODIF", 1),
            C("MOTIVR", 80),  C("STCIV", 2),    C("SITSCOL", 2),   N("NRCAM", 6),     C("ASIG", 1),
            N("COPII14", 6),  N("COPII18", 6),  C("SITPROF", 24)};
}

QList<ColumnDef> oameniColumns() {
    return {N("NROM", 10), N("NRCRT", 12), C("TITULAR", 32), C("CNP", 13), N("VENIT", 10, 2), C("CALITATE", 12)};
}

// ACTIUNE holds the 120 characters to which the log texts of the model notices are cut.
QList<ColumnDef> logColumns() {
    return {N("IDLOG", 10), D("DATAL"), C("ORA", 12), C("ACTIUNE", 120), C("UTILIZATOR", 16)};
}

QStringList CreateMissingTables(Database& db, const Workplace& w) {
    QStringList created;
    const std::pair<QString, QList<ColumnDef>> tables[] = {
        {w.dataFolder + "/LOG.DBF", logColumns()},
        {w.dataFolder + "/Cereri.dbf", cereriColumns()},
        {w.dataFolder + "/Oameni.dbf", oameniColumns()},
    };
    for (const auto& [path, columns] : tables) {
        if (Database::tableExists(path)) continue;
        db.createTable(path, columns);
        created << path;
    }
    return created;
}

namespace {

// Rows a table's header declares; -1 when the file cannot be read as a table header.
qint64 declaredRows(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray h = f.read(8);
    if (h.size() < 8) return -1;
    // The count is in bytes 4 to 7, lowest byte first: 2C 01 00 00 gives 0x012C, that is 300 rows.
    // Deleted rows still in the file are counted too.
    return qint64(quint32(uchar(h[4])) | (quint32(uchar(h[5])) << 8) | (quint32(uchar(h[6])) << 16) |
                  (quint32(uchar(h[7])) << 24));
}

}  // namespace

QStringList MissingTablesBesideData(const Workplace& w) {
    struct Table {
        const char* base;  // as the program names it
        const char* file;
    };
    const Table tables[] = {{"Cereri", "Cereri.dbf"}, {"Oameni", "Oameni.dbf"}, {"LOG", "LOG.DBF"}};
    QStringList missing;
    QString withRows;
    qint64 rows = 0;
    for (const Table& t : tables) {
        const QString path = Database::resolvePath(w.dataFolder + "/" + t.file);
        if (!QFileInfo::exists(path)) {
            missing << QString::fromLatin1(t.base);
            continue;
        }
        const qint64 n = declaredRows(path);
        // Only the first table with rows is kept as evidence. With 120 rows in Cereri.dbf and no
        // Oameni.dbf, the one text names Oameni as missing and shows "Cereri.dbf: 120".
        if (n > 0 && withRows.isEmpty()) {
            withRows = QFileInfo(path).fileName();
            rows = n;
        }
    }
    QStringList texts;
    // When no table present has rows, the folder may simply be new, so missing tables are no cause
    // for a warning.
    if (withRows.isEmpty()) return texts;
    for (const QString& name : missing)
        texts << QStringLiteral("Tabela %1 lipseste, desi folderul de date are inregistrari (%2: %3).")
                     .arg(name, withRows)
                     .arg(rows);
    return texts;
}

UpgradeReport UpgradeTables(Database& db, const Workplace& w, const ExtractMissingFiles& extract) {
    UpgradeReport report;
    const Settings settings(w);
    // Read before the write below replaces it, because the upgrade steps are chosen by the old
    // version. Fixed values carry four decimals: 1.0014 is 10014.
    report.storedVersion = ini::parseFixed4(settings.read("SERVER", "Versiune"));
    // The running version goes in first: a failed statement below is not tried again.
    if (!settings.writeFixed("SERVER", "Versiune", kDataVersionFixed))
        throw StorageError(QStringLiteral("Nu pot scrie versiunea datelor in fisierul %1.")
                               .arg(w.sharedSettingsPath()));

    // Each step tests the stored version for itself: 10020 skips this one and runs the next, while
    // 10000 runs both.
    if (report.storedVersion < 10014) {
        for (const char* name : {"Anexa14.xlsx", "Anexa15.xlsx", "Anexa16.xlsx", "Anexa17.xlsx"})
            removeDataFile(w, name);
        if (extract) extract();
        report.modelsReplaced = true;
    }
    if (report.storedVersion < 10034) {
        removeDataFile(w, "ModelAncheta2.rtf");
        if (extract) extract();
        report.modelsReplaced = true;
    }

    // Models shipped with faults: an unedited copy is replaced, an edited one reported once.
    const bool tell = settings.readNumber("SERVER", "MODELE") < kModelsGeneration * 10000;
    report.models = UpgradeModels(w, tell);
    if (!report.models.replaced.isEmpty()) {
        if (extract) extract();
        report.modelsReplaced = true;
    }
    if (tell) settings.writeFixed("SERVER", "MODELE", kModelsGeneration * 10000);

    const QString cereri = w.table("Cereri");
    // A damaged table is neither converted nor restructured: that would write its misread
    // rows back. The next start tries again once it is repaired or restored.
    report.damage = Database::tableExists(cereri) ? dbf::tableDamage(Database::resolvePath(cereri)) : QString();
    // The new version is already stored, yet the layout changes below are not lost: they depend on
    // the columns found, not on the version, so a later start still makes them.
    if (!report.damage.isEmpty()) return report;
    const QString t = Database::table(cereri);
    const QList<ColumnDef> cols = db.columns(cereri);
    if (!hasColumn(cols, "TITE")) {
        // Older layout: one holder column TITULAR for the electricity supply.
        QList<ColumnDef> add;
        for (const ColumnDef& c : {C("TITG", 32), C("CNPG", 13), C("TITE", 32), C("CNPE", 13), C("TITT", 32), C("CNPT", 13)})
            if (!hasColumn(cols, c.name)) add << c;
        db.addColumns(cereri, add);
        const bool titular = hasColumn(cols, "TITULAR");
        db.exec(QStringList{"UPDATE " + t, titular ? "SET TITE=TITULAR, CNPE=CNP" : "SET CNPE=CNP"});
        // Fills the rows still without a holder: all of them when there was no TITULAR column,
        // otherwise those where it was blank.
        db.exec(QStringList{"UPDATE " + t, "SET TITE=SUBSEMN", "WHERE (TITE IS NULL) OR (TITE='')"});
        if (titular) db.dropColumn(cereri, "TITULAR");
        report.holdersAdded = true;
    }
    const ColumnDef* statut = findColumn(cols, "STATUT");
    if (statut && statut->width < 10) {
        try {
            db.widenColumn(cereri, "STATUT", 10);
            report.statutWidened = true;
        } catch (const std::exception& e) {
            // A failed widening is reported and does not stop the start; the width is tested at
            // every start, so it is tried again.
            report.statutError = QString::fromUtf8(e.what());
        }
    }
    return report;
}

qint64 WeekNumber(const QDate& date) {
    // Whole weeks since a Saturday, so the number changes on Saturdays: 13 days after it gives 1,
    // 14 days gives 2.
    return QDate(1899, 12, 30).daysTo(date) / 7;
}

PackReport PackTablesWeekly(Database& db, const Workplace& w, const QDate& today,
                            const std::function<void(int)>& progress) {
    PackReport report;
    const Settings settings(w);
    const qint64 week = WeekNumber(today);
    const qint64 stored = settings.readNumber("CONST", "LASTPACK") / 10000;
    // Tests for a different week, not a later one, so a clock set back also makes the pack due.
    if (stored == week) return report;
    report.due = true;
    int step = 0;
    for (const char* name : {"Cereri", "Oameni", "Log"}) {
        const QString path = Database::resolvePath(w.table(name));
        // A damaged table is not packed: the pack would write back what it misreads.
        const QString damage = Database::tableExists(path) ? dbf::tableDamage(path) : QString();
        if (!damage.isEmpty()) {
            report.skipped << path;
            report.damaged << damage;
            if (progress) progress(++step);
            continue;
        }
        try {
            // A table for which packTable returns false is listed in both compact and packed.
            if (!db.packTable(path)) report.compact << path;
            report.packed << path;
        } catch (const std::exception&) {
            report.skipped << path;  // another workstation has it open: next start tries again
        }
        if (progress) progress(++step);
    }
    // One skipped table leaves the week unrecorded, so the next start goes through all three
    // again, including those packed now.
    if (report.skipped.isEmpty()) report.weekRecorded = settings.writeFixed("CONST", "LASTPACK", week * 10000);
    return report;
}

PrepareReport prepareDataFolder(const Workplace& w, Database& db, const PrepareHooks& hooks) {
    PrepareReport report;
    if (!QDir().mkpath(w.dataFolder))
        throw StorageError(QStringLiteral("Nu pot crea folderul de date %1.").arg(w.dataFolder));
    if (hooks.progress) hooks.progress(0, 100);
    report.created = CreateMissingTables(db, w);
    bool logSound = true;
    for (const char* name : {"Cereri", "Oameni", "Log"}) {
        const QString path = Database::resolvePath(w.table(name));
        const QString damage = Database::tableExists(path) ? dbf::tableDamage(path) : QString();
        if (damage.isEmpty()) continue;
        report.damaged << damage;
        // Only damage in the log itself stops its trimming; damage in the other two tables is just
        // reported here.
        if (QString(name) == "Log") logSound = false;
    }
    if (logSound) report.logTrimmed = TrimLog(db, w);
    report.upgrade = UpgradeTables(db, w, hooks.extractMissingFiles);
    // The scale changes from 100 to 6 here; the pack then reports steps 1 to 3, or none when it is
    // not due.
    if (hooks.progress) hooks.progress(0, 6);
    report.pack = PackTablesWeekly(db, w, hooks.today, [&](int step) {
        if (hooks.progress) hooks.progress(step, 6);
    });
    SeedCounters(db, w);
    // The upgrade extracts only after it has deleted or replaced models, so this call serves the
    // starts where it did neither.
    if (hooks.extractMissingFiles) hooks.extractMissingFiles();
    return report;
}

}  // namespace focuvia
