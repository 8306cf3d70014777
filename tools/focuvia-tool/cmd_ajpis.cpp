// focuvia-tool ajpis DATAFOLDER --from DATE --to DATE --out DIR [--month MM.yyyy] [--templates DIR] [--strict]
// focuvia-tool bacau DATAFOLDER --out DIR --for-month M --for-year Y [--month MM.yyyy] [--templates DIR]
//                     [--strict]
// The AJPIS package (and its Bacau form) into DIR/ELECTRICA_AJPIS, replaced when it
// exists; the files written are listed one a line.
#include "ToolCommand.h"
#include "ReportToolArgs.h"

#include "applications/aid/Aid.h"
#include "core/ConsoleOperator.h"
#include "reports/agency/AjpisReport.h"
#include "reports/agency/BacauReport.h"
#include "reports/xlsx/XlsxTemplate.h"

namespace {

using namespace focuvia;

// Builds two agency report packages through one shared routine. runAjpis and runBacau differ only
// in the flag they hand to report, which parses the arguments, resolves the month and runs the
// data check before it prepares the output folder and builds the files. Wrong arguments return 2,
// a stopped check or failed build returns 1, and a finished run lists its files and returns 0.
const char* const kAjpisUsage =
    "ajpis DATAFOLDER --from DATE --to DATE --out DIR [--month MM.yyyy] [--templates DIR] [--strict]";
const char* const kBacauUsage =
    "bacau DATAFOLDER --out DIR --for-month 1..12 --for-year YYYY [--month MM.yyyy] [--templates DIR] [--strict]";

int report(const QStringList& args, QTextStream& out, QTextStream& err, bool bacau) {
    const char* usage = bacau ? kBacauUsage : kAjpisUsage;
    // One option table serves both commands, so a name used by just one of them still parses for
    // the other and is not read. The number is how many words follow the name: 1 for a value, 0
    // for a flag such as --strict.
    const auto o = tool::ReportArgs::parse(args, {{"from", 1}, {"to", 1}, {"out", 1}, {"month", 1}, {"templates", 1},
                                                  {"for-month", 1}, {"for-year", 1}, {"strict", 0}});
    if (!o.error.isEmpty()) return tool::toolUsage(err, usage, o.error);
    if (!o.has("out")) return tool::toolUsage(err, usage, "lipseste --out");
    const Workplace w = workplaceForDataFolder(o.folder);
    Settings settings(w);
    Database db;
    ConsoleOperator op(ResultDa);
    const QString month = o.monthText(settings);
    const int key = MonthKey(month);
    // A key of zero or less counts as no usable month, whether the text came from --month or from
    // the settings.
    if (key <= 0) return tool::toolUsage(err, usage, "nu este aleasa luna de lucru");
    if (!tool::checkBeforeReport(db, w, settings, month, o.has("strict"), err)) return 1;
    aid::BracketTable brackets;
    aid::loadBracketTable(settings, brackets);
    try {
        QStringList files;
        if (bacau) {
            agency::BacauInput in;
            bool okM = false, okY = false;
            in.chosenMonth = o.value("for-month").toInt(&okM);
            in.chosenYear = o.value("for-year").toInt(&okY);
            // toInt clears its flag for missing or non-numeric text, so leaving out --for-month or
            // --for-year is refused here; 13 converts but fails the range test.
            if (!okM || !okY || in.chosenMonth < 1 || in.chosenMonth > 12)
                return tool::toolUsage(err, usage, "luna sau anul incorect");
            // Prepared only once the month and year are accepted, so a mistyped argument leaves an
            // existing report folder as it was.
            auto folder = agency::prepareReportFolder(op, o.value("out"));
            if (!folder) return 1;
            in.monthKey = key;
            in.monthText = month;
            in.reportFolder = *folder;
            in.templates.folder = o.value("templates");
            files = agency::buildBacauPackage(db, w, settings, op, in).files;
        } else {
            agency::AjpisInput in;
            in.period = {tool::parseToolDate(o.value("from")), tool::parseToolDate(o.value("to"))};
            // A missing --from or --to arrives here as an invalid QDate, since empty text matches
            // neither date format.
            if (!in.period.valid()) return tool::toolUsage(err, usage, "Perioada incorecta!");
            auto folder = agency::prepareReportFolder(op, o.value("out"));
            if (!folder) return 1;
            in.monthKey = key;
            in.monthText = month;
            in.reportFolder = *folder;
            in.brackets = brackets;
            in.templates.folder = o.value("templates");
            files = agency::buildAjpisPackage(db, w, settings, op, in).files;
        }
        for (const QString& f : files) out << f << "\n";
        return 0;
    } catch (const XlsxError& e) {
        err << e.message().trimmed() << "\n";
        return 1;
    }
}

int runAjpis(const QStringList& a, QTextStream& o, QTextStream& e) { return report(a, o, e, false); }
int runBacau(const QStringList& a, QTextStream& o, QTextStream& e) { return report(a, o, e, true); }

focuvia::tool::ToolCommandRegistration regAjpis{"ajpis", kAjpisUsage, runAjpis};
focuvia::tool::ToolCommandRegistration regBacau{"bacau", kBacauUsage, runBacau};

}  // namespace
