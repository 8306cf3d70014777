// focuvia-tool treasury DATAFOLDER --date DATE --out DIR [--locality L] [--letters A Z]
//                                  [--month MM.yyyy] [--templates DIR] [--strict]
// The treasury package of the wood supplement for the transfer date DATE into
// DIR/Electrica_Trezorerie (replaced when it exists); the four files are listed one a line.
#include "ToolCommand.h"
#include "ReportToolArgs.h"

#include "core/ConsoleOperator.h"
#include "documents/rtf/RTFReplace.h"
#include "reports/treasury/TreasuryReport.h"
#include "reports/xlsx/XlsxTemplate.h"

namespace {

using namespace focuvia;

// Checks the options in stages, prepares the output folder and has buildTreasuryPackage fill it,
// then prints the paths from its result. The month key, transfer date, selection, folder and
// template location travel together in treasury::Input. Argument errors end in toolUsage, whereas
// a refused month, a folder that could not be prepared or an exception gives 1.
const char* const kUsage =
    "treasury DATAFOLDER --date DATE --out DIR [--locality L] [--letters A Z] [--month MM.yyyy] [--templates DIR] [--strict]";

int runTreasury(const QStringList& args, QTextStream& out, QTextStream& err) {
    const auto o = tool::ReportArgs::parse(
        args, {{"date", 1}, {"out", 1}, {"locality", 1}, {"letters", 2}, {"month", 1}, {"templates", 1}, {"strict", 0}});
    if (!o.error.isEmpty()) return tool::toolUsage(err, kUsage, o.error);
    if (!o.has("out")) return tool::toolUsage(err, kUsage, "lipseste --out");
    // One validity test covers both a missing and a malformed date, which is why the message names
    // the two cases together.
    const QDate date = tool::parseToolDate(o.value("date"));
    if (!date.isValid()) return tool::toolUsage(err, kUsage, "data virarii lipseste sau este incorecta");
    const Workplace w = workplaceForDataFolder(o.folder);
    Settings settings(w);
    Database db;
    ConsoleOperator op(ResultDa);
    const QString month = o.monthText(settings);
    const int key = MonthKey(month);
    if (key <= 0) return tool::toolUsage(err, kUsage, "nu este aleasa luna de lucru");
    statement::Selection s;
    if (!tool::readSelection(o, s)) return tool::toolUsage(err, kUsage, "litere necunoscute");
    // Must stay ahead of prepareFolder: a month refused here returns before an existing package is
    // replaced.
    if (!tool::checkBeforeReport(db, w, settings, month, o.has("strict"), err)) return 1;
    try {
        auto folder = treasury::prepareFolder(op, o.value("out"));
        // An empty result means there is no folder to write to, so the command stops before
        // building and adds no message of its own.
        if (!folder) return 1;
        treasury::Input in{key, date, s, *folder, {o.value("templates")}};
        const treasury::Result r = treasury::buildTreasuryPackage(db, w, settings, op, in);
        out << r.paymentFile << "\n" << r.annex2 << "\n" << r.annex3 << "\n" << r.summary << "\n";
        return 0;
    } catch (const XlsxError& e) {
        err << e.message().trimmed() << "\n";
    } catch (const StorageError& e) {
        err << e.message().trimmed() << "\n";
    } catch (const RtfError& e) {
        err << e.message().trimmed() << "\n";
    }
    // Reached only after one of the handlers has printed its message; the paths inside the try
    // block that do not throw return by themselves.
    return 1;
}

focuvia::tool::ToolCommandRegistration reg{"treasury", kUsage, runTreasury};

}  // namespace
