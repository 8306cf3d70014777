// The institution's settings kept by the administration window: the UAT, county,
// signatories, the aid bracket table and supplement amounts, and the two per-machine
// folders (network data folder, automatic backups). The window only moves these values
// in and out; every rule (loading, saving, the county rule, the save checks, the folder
// choices, the preconditions of the reports) lives here and runs headless.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "safety/backup/Retention.h"

namespace focuvia::admin {

struct County {
    const char* name;
    const char* abbreviation;
};
// The 48 entries of the county list, in their fixed order (BACAU is position 3).
const std::array<County, 48>& counties();
inline constexpr int kBacauIndex = 3;
// Position of a county name (compared in upper case), -1 when none matches.
int countyIndex(const QString& name);
// The county's two-digit code: position + 1 ("01" ALBA, "04" BACAU, "00" for none).
QString countyCode(int index);

// "U.A.T.", "Comuna", "Primaria", "Orasul", "Municipiul".
const QStringList& uatKinds();
// "COMUNA", "ORASUL", "MUNICIPIUL" (stored as their position).
const QStringList& localityTypes();

// The control-digit rule of the Romanian fiscal identification code.
bool isValidFiscalCode(const QString& text);

inline constexpr int kBrackets = 11;

struct AdministrationValues {
    QString uat = "U.A.T.";
    QString localit;    // PRIMARIA
    int tipLoc = 0;     // TIPLOC
    QString codFiscal;  // SIRUES
    int judet = -1;     // JUDET as list position, -1 none
    QString codJud;     // CODJUD
    QString primar, secretar, contabil, director, intocmit;
    std::array<QString, kBrackets> lim{"200",  "320",  "440",  "560",  "680", "920",
                                       "1040", "1160", "1280", "1386", "2053"};
    std::array<QString, kBrackets> cu{"500", "450", "400", "350", "300", "250",
                                      "200", "150", "100", "50",  "50"};
    qint64 indL = 20, indG = 10, indT = 10, indE = 30, indE2 = 70;
    QString caleServer = "-";   // "SERVER" or "-"
    QString caleSalvari = "-";  // "CALESALVARI" or "-" (automatic backup off)
    backup::RetentionRule retention;  // which automatic backups the save at closing keeps

    QString countyName() const;
    bool bacauChosen() const { return judet == kBacauIndex; }
};

// Fills every value from the settings. An empty automatic-save folder on this computer
// becomes <home>/Salvari_Date (created, stored) or "-" when it cannot be created.
void loadAdministrationSettings(const Settings& settings, AdministrationValues& v, const QString& homeFolder);
// Writes every value to the shared settings file. false when a write failed.
bool saveAdministrationSettings(const Settings& settings, const AdministrationValues& v);
// The county-change rule: an empty county code becomes the county's two-digit code.
// Returns whether "Raport AJPIS - BACAU" is to be shown.
bool applyCountyChange(AdministrationValues& v);

// A failed check of "Memoreaza si inchide": the hint's text and the field it points at
// (the field's object name: "Localit", "JudetC", "CodFiscal").
struct FieldProblem {
    QString text;
    QString field;
};
// Cleans the texts, runs the checks in order and, when they pass, completes the county
// code. nullopt: the values may be saved.
std::optional<FieldProblem> checkForSave(AdministrationValues& v);

// The check every report and the register run first; each failure shows its message.
bool checkReportPreconditions(const QString& workingMonth, const AdministrationValues& v, Operator& op);

// The "peste" caption of row n + 1 follows the limit of row n (n = 0..9, 0-based); the
// limit of the last row has no such caption. Returns the caption index to update or -1.
int limChangeTarget(int row);

// Folder buttons. Result of the network-folder choice and of going back to local work.
enum class FolderResult { Unchanged, Stored, EndProgram };
// "Modificare cale server.": asks the operator for the folder.
FolderResult chooseServerFolder(const Workplace& w, const Settings& s, Operator& op, AdministrationValues& v);
// "Stergere cale server. Lucru local."; the hint goes to the field named "CaleServer".
FolderResult clearServerFolder(const Settings& s, Operator& op, AdministrationValues& v, QObject* field);
// "Modificare cale salvari automate.": the picker is only asked outside network work.
FolderResult chooseBackupFolder(const Workplace& w, const Settings& s, Operator& op, AdministrationValues& v);
// "Stergere cale salvari automate."
FolderResult clearBackupFolder(const Settings& s, Operator& op, AdministrationValues& v, QObject* field);

// Arguments of the updater: product, version, county position, locality or "nespecificata".
QStringList updaterArguments(const AdministrationValues& v);

}  // namespace focuvia::admin
