// The payment statement ("SITUATIE PLATI") of the working month: the approved and modified
// applications on three sheets (everything, the aid only, the supplements only), from the
// model Stat.xlsx of the data folder.
#pragma once

#include "core/Settings.h"
#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QString>
#include <QStringList>

namespace focuvia::statement {

inline constexpr const char* kAllLocalities = "* toate localitatile *";
// The letters offered by the selection dialog.
QStringList selectionLetters();  // A B C D E F G H I J K L M N O P R S T U V Z

// What the selection dialog "Selectare cereri" returns.
struct Selection {
    QString locality = kAllLocalities;  // or one locality of the month
    QString firstLetter = "A";
    QString lastLetter = "Z";
    QString period;                     // "Situatie pe luna", printed as "#LUNA"
};

// The distinct non-blank localities of the month's applications, in alphabetical order.
QStringList monthLocalities(Database& db, const Workplace& w, int monthKey);

// The selection of one sheet (1 Cumulat, 2 Ajutoare, 3 Suplimente) as bound statement.
struct SheetQuery {
    QString sql;
    QVariantList params;
};
SheetQuery sheetQuery(const Workplace& w, int monthKey, const Selection& s, int sheet);
// The conditions of a selection (its locality, its first and last letter of SUBSEMN) as
// "AND ..." lines with their bound values; the treasury package selects the same way.
void appendSelectionConditions(const Selection& s, QStringList& lines, QVariantList& params);

// The marker values of the statement's header and signatures, in replacing order
// ("#PRIMARIA" before "#PRIMAR").
QList<QPair<QString, QString>> statementMarkers(const Settings& settings, const QString& period);

// Fills the model into a working copy (not shown) and returns its path. A missing model
// or a damaged one throws XlsxError with a message naming the file; storage errors throw
// StorageError.
QString buildPaymentStatement(Database& db, const Workplace& w, const Settings& settings, int monthKey,
                              const Selection& s);

}  // namespace focuvia::statement
