// The treasury package of the wood supplement (aid code 074) for a transfer date: the
// payment file in the treasury's FoxPro layout, annex 2 (titulars), annex 3 (summary by
// payment document) and the plain-text summary, all in the report folder.
#pragma once

#include "reports/agency/AgencyCommon.h"
#include "reports/statement/PaymentStatement.h"

#include <QDate>
#include <QStringList>

namespace focuvia::treasury {

inline constexpr const char* kFolder = "Electrica_Trezorerie";
inline constexpr const char* kTitle = "Raport Trezorerie";
inline constexpr const char* kAidCode = "074";
// The two labels of the dialog naming the aid; their texts go into the outputs.
inline constexpr const char* kSuplim = "074 - Supliment combustibili solizi/petrolieri";
inline constexpr const char* kSuplim2 = "- Legea nr.226/2021, art. 25 alin.(1) lit.d) ";

// County code (a "0" in front when shorter than 2 characters) + fiscal code + "_" +
// dd-MM-yyyy + ".dbf": 1, 12345678, 15.12.2023 give "0112345678_15-12-2023.dbf".
QString paymentFileName(const QString& countyCode, const QString& fiscalCode, const QDate& transfer);

// The approved rows with a wood supplement, narrowed like the payment statement: one
// locality (LOCALIT equal to the choice) and the titular's initial letters (last letter
// "Z" sets no upper bound).
statement::SheetQuery selectionQuery(const Workplace& w, int monthKey, const statement::Selection& s);

// The folder question of "Creaza Raport": chosen + "/Electrica_Trezorerie", replaced
// after the question, created. nullopt when refused or in use (error shown).
std::optional<QString> prepareFolder(Operator& op, const QString& chosen);

struct Input {
    int monthKey = 0;
    QDate transfer;
    statement::Selection selection;
    QString reportFolder;  // prepared, existing
    agency::TemplateSource templates;
};

struct Result {
    QString paymentFile, annex2, annex3, summary;
    int count = 0;
    double total = 0;
};

// Stores the transfer date (CONST/DATAV), writes the four outputs and opens the folder.
// Errors of the data layer, a workbook or the RTF filler throw; what was written stays.
Result buildTreasuryPackage(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                            const Input& in);

// The summary's lines (without line ends) for a count and a sum of the payment file.
QStringList summaryLines(const Settings& settings, const QDate& transfer, int count, double sum);

}  // namespace focuvia::treasury
