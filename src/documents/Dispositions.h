// The mayor's dispositions for the applications of the working month: the separate
// dispositions (one RTF page per application, models Stabilire, Modificare, Incetare,
// Respingere) and the single disposition of establishment with its two annexes (the
// workbook model StabilireU.xlsx).
#pragma once

#include "applications/aid/Aid.h"
#include "core/Workplace.h"
#include "documents/Numbering.h"

#include <QDate>
#include <QString>

namespace focuvia {
class Database;
class Operator;
class Settings;
}

namespace focuvia::docs {

// The four separate listings, in the order of the register's menu.
enum class DispositionKind { Stabilire, Modificare, Incetare, Respingere };
QString dispositionStatus(DispositionKind kind);  // "APROBAT", "MODIFICAT", "INCETAT", "RESPINS"
QString dispositionModel(DispositionKind kind);   // "Stabilire.rtf", ...
// By status text or model name ("APROBAT", "stabilire"); false when unknown.
bool parseDispositionKind(const QString& text, DispositionKind& kind);

struct SeparateInput {
    qint64 disp0 = 1, disp1 = 1;  // disposition numbers; 0 - 0: those without a number
    QDate dataA;                  // "Ajutorul se acorda incepand cu"
};
std::optional<FieldProblem> checkSeparate(const SeparateInput& in);  // at "Disp0"
// The first day of the month after today's: the dialog's initial "Ajutorul se acorda...".
QDate firstOfNextMonth(const QDate& today);

struct ListingOptions {
    bool open = true;   // hand the document to the desktop
    QString output;     // a fixed output file instead of Temp/Dispozitie<n>.rtf
};
// Writes one disposition per application of the range and shows the document. Result:
// the document written, or empty when the listing ended with a message.
QString listSeparateDispositions(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                                 const aid::BracketTable& brackets, int monthKey, DispositionKind kind,
                                 const SeparateInput& in, const ListingOptions& options = {});

struct SingleInput {
    QString nrDisp;     // the disposition number as typed
    QDate data0;        // "se stabileste incepand cu"
    QString perioada;   // "pentru perioada"
    QString dataPlatii; // "Data platii"
    QString tribunal;   // "Solutionari la Tribunalul"
};
std::optional<FieldProblem> checkSingle(const SingleInput& in);  // at "NrDisp"
// The three texts the dialog offers, from section DISPCUM, and their saving on consent.
void loadSingleTexts(const Settings& settings, SingleInput& in);
void saveSingleTexts(const Settings& settings, const SingleInput& in);
// Fills the workbook model and shows it. Result: the workbook written, or empty.
QString listSingleDisposition(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                              int monthKey, const SingleInput& in, const ListingOptions& options = {});

}  // namespace focuvia::docs
