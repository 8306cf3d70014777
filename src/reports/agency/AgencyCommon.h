// What the agency reports share: the institution's values, the reporting period and its
// heating-season defaults, the income brackets as the lists count them, the report
// folder, templates, safe file names and the disposition text of a row.
#pragma once

#include "applications/aid/Aid.h"
#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <optional>

namespace focuvia::agency {

// Institution settings read by the reports (section SETARI).
struct Institution {
    QString judet, codjud, primaria, tiploc, sirues, primar, intocmit;
    static Institution read(const Settings& s);
};

// The reporting period of TPerSelect.
struct Period {
    QDate from, to;
    bool valid() const { return from.isValid() && to.isValid() && to >= from; }
};
// 1 November .. 31 March of the heating season of `today`: October to December start a
// season in the current year, the other months belong to the one begun the year before.
Period heatingSeason(const QDate& today);
// year * 12 + month - 1 (the day is ignored), the month key of the date's month.
int periodKey(const QDate& d);

// Bracket b (1..11) as the lists count it: lo < VENITM <= hi, bracket 10 for families
// only, 11 for single persons only, lo(11) = Lim9. Limits are taken as whole numbers.
struct BracketBounds {
    qint64 lo = 0, hi = 0;
};
BracketBounds bracketBounds(const aid::BracketTable& t, int b);
inline bool inBracket(const BracketBounds& br, double venitm) { return venitm > double(br.lo) && venitm <= double(br.hi); }

// A name the operator or a table wrote (a supplier, a locality) as a safe file name:
// letters, digits, blank, "-", "_", "."; every other character becomes "_"; no leading or
// trailing blanks and points; at most 80 characters; "." and ".." and the empty result
// become "_". Names already used (compared without case) get " (2)", " (3)" ...
QString safeFileName(const QString& name, QSet<QString>* used = nullptr);

// The disposition of an application row as "number/dd.MM.yyyy" (an SQL expression over
// NR_DISP and DATADISP of Cereri): "12" of 3 November 2023 gives "12/03.11.2023".
QString dispositionExpression(const QString& tableAlias = {});

// The report folder: chosen + "/" + subfolder, replaced after a question; created.
// nullopt when the operator refuses or the old folder cannot be removed (error shown).
std::optional<QString> prepareReportFolder(Operator& op, const QString& chosen, const QString& title = "Raport AJPIS",
                                           const QString& subfolder = "ELECTRICA_AJPIS");

// Where report templates come from: a folder holding "<NAME>.xlsx" (tests, the tool), or
// the embedded ":/files/templates" when empty.
struct TemplateSource {
    QString folder;
    // A scratch copy of template name ("AJPIS") at TempFileName(prefix, ".xlsx").
    // Throws XlsxError naming the template when it cannot be written.
    QString extract(const Workplace& w, const QString& name, const QString& prefix) const;
};

// Copies the working copy of a workbook to dest and removes the working copy (it holds
// personal codes); throws XlsxError when dest cannot be written.
void copyResult(const QString& workingCopy, const QString& dest);

}  // namespace focuvia::agency
