// Form F2201 for ANAF: the adult members of the month's active applications, 500 persons
// to a file ("F2201_1.xml", "F2201_2.xml", ...), each file with its own request number.
#pragma once

#include "core/Operator.h"
#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace focuvia::agency {

struct F2201Person {
    QString name, cnp;
    qint64 nrCere = 0;
    QDate dataCere;
};

// One per distinct (name, CNP, NR_CERE, DATACERE) of the members of the month's active
// applications, in order of NR_CERE then name.
QList<F2201Person> f2201Persons(Database& db, const Workplace& w, int monthKey);
// Born before today minus 216 months (a code without a valid birth date counts as adult).
bool isAdultOn(const QString& cnp, const QDate& today);
// The schema's place in xsi:schemaLocation: the file F2201_1.xsd of the chosen folder as
// a file URI, blanks and other reserved characters encoded: "file:///tmp/Date%20AN/F2201_1.xsd";
// on Windows the form the declaration service knows, "file:/C:/Date%20AN/F2201_1.xsd".
#ifdef Q_OS_WIN
inline constexpr bool kWindowsPaths = true;
#else
inline constexpr bool kWindowsPaths = false;
#endif
QString schemaLocation(const QString& folder, bool windows = kWindowsPaths);
// The request-number base: whole part of (days since 30.12.1899 with the time as
// fraction - 2017) * 10,000,000.
qint64 f2201RequestBase(const QDateTime& now);

// The run after the preconditions: persons, the message when there is none, the folder
// chooser (chooseFolder returns empty when cancelled), the files and the closing message.
// Returns the files written.
QStringList exportF2201(Database& db, const Workplace& w, const QString& fiscalCode, Operator& op, int monthKey,
                        const std::function<QString()>& chooseFolder,
                        const QDateTime& now = QDateTime::currentDateTime());

}  // namespace focuvia::agency
