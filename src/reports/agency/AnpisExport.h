// The ANPIS export of the working month: "Date_<fiscal code>v2.xml", the applications
// with a positive total, their addresses, members, rights and incomes, all as attributes.
#pragma once

#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QString>

namespace focuvia::agency {

struct AnpisInput {
    int monthKey = 0;
    QString monthText;   // "01.2024"
    QString folder;      // chosen by the operator
    qint64 cu1 = 500;    // amount of income bracket 1 (procent = TOTAL / Cu1 * 100)
};

// The number form of the export: shortest general form, up to 15 significant digits,
// "." as separator ("1234.5", "500", "0").
QString anpisNumber(double x);

// Writes the file and says so; returns its path, or empty when the operator refused to
// replace it or there is no application (the message is shown). The file is written
// whole or not at all; errors of the data layer throw (the progress window is closed).
QString exportAnpisXml(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                       const AnpisInput& in);

}  // namespace focuvia::agency
