// The three permanent tables of a data folder (Cereri, Oameni, Log): their layouts,
// creation, the upgrades of older data folders, the weekly packing, and the data steps
// of the start-up that run them in order.
#pragma once

#include "core/Workplace.h"
#include "storage/ModelUpgrades.h"
#include "storage/sql/Database.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <functional>

namespace focuvia {

inline constexpr qint64 kDataVersionFixed = 10046;  // 1.0046, written to SERVER/Versiune

QList<ColumnDef> cereriColumns();
QList<ColumnDef> oameniColumns();
QList<ColumnDef> logColumns();

// Creates "LOG.DBF", "Cereri.dbf" and "Oameni.dbf" (in this order) where the file does
// not exist, whatever the case of an existing name. Returns the files created.
QStringList CreateMissingTables(Database& db, const Workplace& w);

// The tables missing from a data folder whose other tables hold rows: creating them empty
// would hide that rows were lost (every household member, say), so the start-up and
// "focuvia-tool init" say so first. One sentence per table ("Tabela Oameni lipseste ..."),
// short enough for the change log; empty when nothing is missing or the folder holds no
// rows at all (a new folder).
QStringList MissingTablesBesideData(const Workplace& w);

// Writes the files that are missing from the embedded models (given by the embedded-files
// part of the program; may be empty).
using ExtractMissingFiles = std::function<void()>;

struct UpgradeReport {
    qint64 storedVersion = 0;     // fixed point, four decimals
    bool modelsReplaced = false;  // steps that delete models ran
    bool holdersAdded = false;    // the old layout with TITULAR was converted
    bool statutWidened = false;
    QString statutError;          // widening failed (tried again at the next start)
    ModelUpgradeReport models;    // faulty shipped models replaced; what the office is told
    QString damage;               // Cereri is damaged: its steps were skipped (the reason)
};

// The upgrade steps: data version read and the running version written at once; models
// of older versions deleted and extracted again; the old layout with TITULAR converted;
// STATUT widened to 10 characters (an error there is kept in the report and the step is
// tried again at the next start); faulty shipped models replaced at every start, and the
// office told once (SERVER/MODELE) about edited faulty models and old .xls models (the
// notices are the caller's to show and log). Other errors throw StorageError.
UpgradeReport UpgradeTables(Database& db, const Workplace& w, const ExtractMissingFiles& extract = {});

// Whole weeks since 30.12.1899 (a new week begins on Saturday at midnight).
qint64 WeekNumber(const QDate& date);

struct PackReport {
    bool due = false;        // the stored week differs from this week
    QStringList packed;      // table files packed
    QStringList compact;     // of those, the ones without deleted rows: left as they were
    QStringList skipped;     // could not be opened exclusively (or failed): not packed
    QStringList damaged;     // of those, the damaged ones: why each was left as it is
    bool weekRecorded = false;
};

// Once a week per data folder: packs Cereri, Oameni and Log. A table that cannot be
// opened exclusively (another workstation has it open) is skipped and the start goes on;
// the week is recorded in CONST/LASTPACK only when all three were packed, so the next
// start tries again. progress(i) is called after each of the three tables.
PackReport PackTablesWeekly(Database& db, const Workplace& w, const QDate& today = QDate::currentDate(),
                            const std::function<void(int)>& progress = {});

struct PrepareHooks {
    ExtractMissingFiles extractMissingFiles;               // embedded files (may be empty)
    std::function<void(int position, int maximum)> progress;  // start window's bar
    QDate today = QDate::currentDate();
};

struct PrepareReport {
    QStringList created;
    int logTrimmed = 0;
    UpgradeReport upgrade;
    PackReport pack;
    // Core tables refused as damaged (one sentence each, naming the file): nothing of
    // the start-up rewrote them, and the counters were raised from the sound ones only.
    QStringList damaged;
};

// The data steps of the start-up, in order: data folder created when missing, missing
// tables created, change log trimmed, upgrades, weekly packing, counters raised to the
// tables, missing embedded files written. Errors of creation or upgrade statements throw
// StorageError (the start-up stops with their text).
PrepareReport prepareDataFolder(const Workplace& w, Database& db, const PrepareHooks& hooks = {});

}  // namespace focuvia
