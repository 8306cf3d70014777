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
#include <QStringList>
#include <vector>

namespace focuvia::import {

enum class Kind { Vmg, Asf };

inline constexpr int kVmgBucket = 1;   // LUNACRT of the VMG import
inline constexpr int kAsfBucket = 2;   // LUNACRT of the ASF import

// What an import would do, found before anything is written.
struct PreviewHousehold {
    qint64 number = 0;  // application number (CERENR in the source, NR_CERE here)
    QString name, cnp;
    int members = 0;
};
struct PreviewSkipped {
    qint64 number = 0;
    QString name, cnp;
    QString reason;  // "nu este ACTIVA (stare INCETATA)", "fara ancheta sociala", "fara membri in ultima ancheta"
};
struct PreviewKnownCnp {
    QString cnp, name;       // the imported person
    QList<qint64> numbers;   // the applications of the working month that list the code
};
struct ImportPreview {
    QString workingMonth;                   // "11.2023", empty when none is chosen
    std::vector<PreviewHousehold> toAdd;    // in the source's order
    int members = 0;                        // members that come with them
    std::vector<PreviewHousehold> replaced; // the bucket's households now, by name
    std::vector<PreviewKnownCnp> known;     // imported codes already in the working month
    std::vector<PreviewSkipped> skipped;    // source applications left out, and why
};
// The whole preview, one line each (what focuvia-tool prints).
QStringList previewLines(const ImportPreview& p);
// The question before the import: the counts, the first lines of each part (names and
// numbers; the codes of those already in the working month) and "Importati?".
QString previewQuestion(const ImportPreview& p);
inline constexpr int kPreviewLinesShown = 5;  // per part, in the question

struct ImportResult {
    bool ok = false;
    bool cancelled = false;  // the operator answered Nu to "Importati?"
    int applications = 0;   // rows added to Cereri (in a dry run: that would be added)
    int members = 0;        // rows added to Oameni (in a dry run: that would be added)
    ImportPreview preview;
};

struct ImportOptions {
    bool dryRun = false;   // find what the import would do and write nothing
    bool confirm = false;  // show the preview and ask "Importati?" (Nu the default)
};

// The import from an archive already chosen: unpack, read, the preview (and the question
// when asked for), write, log, and the messages (the damaged archive, a storage error with
// its text, the success). A dry run leaves the data folder as it was.
ImportResult importArchive(Kind kind, const QString& archivePath, const Workplace& w, Database& db, Operator& op,
                           const ImportOptions& options = {});

// The two menu entries: the open dialog, then importArchive with the preview and the
// question.
ImportResult ImportVmg(const Workplace& w, Database& db, Operator& op);
ImportResult ImportAsf(const Workplace& w, Database& db, Operator& op);

// The relation of a member to the applicant from the source's RUDACOD.
QString relationFor(int rudacod);
// ADRESA from the source's parts: "str." street, " nr." number, " bl." block, " sc."
// staircase, " et." floor, " ap." flat, each only when not empty; cleaned, upper case.
QString addressFrom(const QString& street, const QString& number, const QString& block, const QString& staircase,
                    const QString& floor, const QString& flat);

}  // namespace focuvia::import
