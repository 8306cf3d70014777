// The Bacau county's form of the AJPIS lists: Anexa 3, 14, 15, 16 and 17 of the working
// month as workbooks named after the locality, the chosen month and year, and the same
// lists as comma-separated text files (Windows-1250) in a subfolder.
#pragma once

#include "reports/agency/AgencyCommon.h"

#include <QStringList>

namespace focuvia::agency {

struct BacauInput {
    int monthKey = 0;        // working month: the rows listed
    QString monthText;       // "01.2024"
    int chosenMonth = 1;     // names only
    int chosenYear = 2024;
    QString reportFolder;    // prepared, existing
    TemplateSource templates;
};

struct BacauResult {
    QStringList files;       // workbooks and text files, in order
    QString textFolder;
};

// L: the locality in upper case, only 0-9, A-Z and "_" kept ("SAT NOU" -> "SATNOU").
QString bacauLocality(const QString& locality);
// "ANEXA_" + n + "_" + L + "_" + M + "_" + Y.
QString bacauBaseName(int annex, const QString& locality, int month, int year);
// A value of the text files: upper case, every character but ".", 0-9, A-Z a blank,
// then CleanText ("12/03.11.2023" -> "12 03.11.2023").
QString bacauCsvValue(const QString& value);

BacauResult buildBacauPackage(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                              const BacauInput& in);

}  // namespace focuvia::agency
