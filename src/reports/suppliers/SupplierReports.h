// The supplier reports of the working month: the "Format AJPIS" package (one folder per
// supplier with its annexes 3, 16 and 15) and the three E-On Gaz Tg.Mures workbooks in
// that supplier's import layout, with the postal codes of the localities (section
// CODURIP of the shared settings).
#pragma once

#include "reports/agency/AgencyCommon.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace focuvia::suppliers {

inline constexpr const char* kAjpisFolder = "ELECTRICA_FURNIZORI";
inline constexpr const char* kEonFolder = "EON_ELECTRICA_RAPORT";
inline constexpr const char* kPostalSection = "CODURIP";

struct PackageInput {
    int monthKey = 0;
    QString monthText;          // "11.2023"
    QString reportFolder;       // prepared, existing
    agency::TemplateSource templates;
};

// One supplier's folder in the package: the name as the register writes it and the safe
// folder name it was given.
struct SupplierFolder {
    QString supplier;
    QString folder;
};

struct PackageResult {
    QList<SupplierFolder> folders;
    QStringList files;  // written, in order
};

// "Format AJPIS" after the folder is prepared: Anexa3.xlsx for every electricity supplier
// with an active heating-aid row of positive total, Anexa16.xlsx for every electricity
// supplier with a positive electricity supplement, Anexa15.xlsx for every gas supplier
// with a positive gas supplement. Supplier names become safe folder names (distinct
// names that clean to the same text are numbered); the real name is written in the
// annex. Ends with the information message and opens the folder. Errors throw.
PackageResult buildSupplierPackage(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                                   const PackageInput& in);

// A name split at its first blank: the text before it, and the text after it. A name
// without a blank is all first word.
struct NameParts {
    QString first, rest;
};
NameParts splitAtFirstSpace(const QString& name);

// "202311" for the working month "11.2023".
QString eonMonth(const QString& monthText);

// The supplier names the E-On dialog offers: the non-blank electricity suppliers of the
// month's approved rows with aid or an electricity supplement, in order.
QStringList eonSupplierChoices(Database& db, const Workplace& w, int monthKey);

// One row of the postal-code grid.
struct PostalCode {
    QString locality;  // LOCALIT, up to 60 characters
    QString code;      // CODP, up to 10 characters
};
// Every locality of the month (any status, blank included as the register has it), with
// the code remembered in section CODURIP (empty when none).
QList<PostalCode> monthPostalCodes(Database& db, const Workplace& w, const Settings& settings, int monthKey);
// Why "&Am ales" cannot close the dialog: the hint and where it points ("FurnG" or the
// grid, with the first row whose code is blank); nullopt when it can.
struct EonRefusal {
    QString text;
    QString field;  // "FurnG" or "Grid"
    int row = -1;
};
std::optional<EonRefusal> checkEonChoice(const QString& supplier, const QList<PostalCode>& codes);
// The key of a locality in section CODURIP: its text, with the characters that would change
// the settings file's lines ("=", "[", "]", ";", control characters) written as "_".
QString postalKey(const QString& locality);
// Writes every row's code under its locality in section CODURIP. false when a write failed.
bool storePostalCodes(const Settings& settings, const QList<PostalCode>& codes);

struct EonInput {
    int monthKey = 0;
    QString monthText;
    QString reportFolder;  // prepared, existing
    QString supplier;      // the chosen name, matched as the register writes it
    agency::TemplateSource templates;
};
// The three workbooks "Ajutoare_Electrica.xlsx", "Suplimente_Electrica.xlsx",
// "Suplimente_Gaz.xlsx" (always all three; one without rows keeps its head row only).
// Ends with the information message and opens the folder. Errors throw.
QStringList buildEonWorkbooks(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                              const EonInput& in);

}  // namespace focuvia::suppliers
