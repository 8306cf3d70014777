// The import of households from the backups of the office's minimum-income program
// (VMG, ".KP4") and family-allowance program (ASF, ".ZR7"): their approved or active
// applications with members become ready-made rows of Cereri in the reserved month keys
// 1 (VMG) and 2 (ASF), from where the month-to-month copy takes them. Importing again
// replaces the previous import of the same kind.
//
// The archive is unpacked into a scratch folder and read there whole (the archive itself
// is never written). Only when every source row was read are the data folder's tables
// touched, in an order that never loses a row: the new rows first, then the previous
// import of the kind, then the members left without an application.
#pragma once

#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QString>

namespace focuvia::import {

enum class Kind { Vmg, Asf };

inline constexpr int kVmgBucket = 1;   // LUNACRT of the VMG import
inline constexpr int kAsfBucket = 2;   // LUNACRT of the ASF import

struct ImportResult {
    bool ok = false;
    int applications = 0;   // rows added to Cereri
    int members = 0;        // rows added to Oameni
};

// The import from an archive already chosen: unpack, read, write, log, and the messages
// (the damaged archive, a storage error with its text, the success).
ImportResult importArchive(Kind kind, const QString& archivePath, const Workplace& w, Database& db, Operator& op);

// The two menu entries: the open dialog, then importArchive.
ImportResult ImportVmg(const Workplace& w, Database& db, Operator& op);
ImportResult ImportAsf(const Workplace& w, Database& db, Operator& op);

// The relation of a member to the applicant from the source's RUDACOD.
QString relationFor(int rudacod);
// ADRESA from the source's parts: "str." street, " nr." number, " bl." block, " sc."
// staircase, " et." floor, " ap." flat, each only when not empty; cleaned, upper case.
QString addressFrom(const QString& street, const QString& number, const QString& block, const QString& staircase,
                    const QString& floor, const QString& flat);

}  // namespace focuvia::import
