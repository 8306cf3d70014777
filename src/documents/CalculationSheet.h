// "Fisa de calcul": the reason behind the amounts of one application.
//
// The sheet lists the members with their incomes and the income per member, the bracket
// row chosen and why (its limit and the one before it) or the person-alone rule, the
// monthly aid, each supplement with the setting it follows, the months and the total, and
// the settings in force with the date. Every figure comes from the aid rules themselves
// (aid::explainSave for the aid and the total, aid::explainRecalculation for the settings
// each supplement follows), so the sheet cannot tell another story than the save does.
// Where the stored amounts differ from what the current settings give, the sheet says so.
//
// It is written from the model FisaCalcul.rtf of the data folder; [CALCUL] gives a short
// one-paragraph form of the same text to any document model of an application.
#pragma once

#include "applications/aid/Aid.h"
#include "core/Workplace.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace focuvia {
class Database;
class ResultSet;
class Settings;
}  // namespace focuvia

namespace focuvia::reg {
struct Application;
struct Member;
}  // namespace focuvia::reg

namespace focuvia::docs {

inline constexpr const char* kSheetModel = "FisaCalcul.rtf";
inline constexpr const char* kSheetTitle = "Fisa de calcul";

struct SheetMember {
    QString name, cnp, quality;
    double income = 0;
};

struct CalculationSheet {
    qint64 nrcrt = 0;
    QString nrCere, dataCere, applicant, cnp, address, month;  // as the documents print them
    std::vector<SheetMember> members;
    aid::Amounts stored;                // the row as stored
    aid::SaveExplanation computed;      // the editor's save on the row's values
    aid::RecalcExplanation supplements; // the supplements with the current settings
    aid::BracketTable table;            // the settings in force
    QDate date;                         // the day the sheet is made
};

// The sheet of an application's amounts (members left empty): pure.
CalculationSheet explainAmounts(const aid::Amounts& stored, const aid::BracketTable& table, const QDate& date);
// The sheet of row r of a result holding the Cereri columns (members left empty).
CalculationSheet explainRow(const ResultSet& rows, int r, const aid::BracketTable& table, const QDate& date);
// The sheet of application nrcrt with its members; nullopt-like: nrcrt 0 when there is no
// such application. Errors of the storage layer throw.
CalculationSheet readCalculationSheet(Database& db, const Workplace& w, qint64 nrcrt, const aid::BracketTable& table,
                                      const QDate& date);

// The sheet of an application record as the editor holds it (what its save would store).
CalculationSheet sheetOfApplication(const reg::Application& a, const std::vector<reg::Member>& members,
                                    const aid::BracketTable& table, const QDate& date);

// The parts of the sheet, each a list of lines.
QStringList memberLines(const CalculationSheet& s);
QStringList bracketLines(const CalculationSheet& s);
QStringList aidLines(const CalculationSheet& s);
QStringList supplementLines(const CalculationSheet& s);
QStringList noteLines(const CalculationSheet& s);
QStringList settingsLines(const aid::BracketTable& t);
// The monthly supplements the sheet adds up (the stored ones).
aid::Money supplementTotal(const CalculationSheet& s);

// The one-paragraph form ([CALCUL]).
QString calculationParagraph(const CalculationSheet& s);

// Writes the sheet from the model FisaCalcul.rtf of the data folder into output. An
// empty string when done, else the message to show (the model is missing or the output
// cannot be written).
QString writeCalculationSheet(const Workplace& w, const Settings& settings, const CalculationSheet& s,
                              const QString& output);

}  // namespace focuvia::docs
