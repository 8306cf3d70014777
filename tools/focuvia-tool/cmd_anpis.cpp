// focuvia-tool anpis DATAFOLDER --out DIR [--month MM.yyyy] [--strict]
// The ANPIS XML "Date_<fiscal code>v2.xml" of the working month into DIR (replaced).
#include "ToolCommand.h"
#include "ReportToolArgs.h"

#include "applications/aid/Aid.h"
#include "core/ConsoleOperator.h"
#include "reports/agency/AnpisExport.h"

namespace {

using namespace focuvia;

// Exports one month of a data folder as the ANPIS XML and prints the path of the file written. The
// month is resolved first, then the data check runs, and only after that is the output folder
// created and the export called. Wrong arguments or an unusable month return 2; a stopped check or
// an empty path from the export returns 1.
const char* const kUsage = "anpis DATAFOLDER --out DIR [--month MM.yyyy] [--strict]";

int runAnpis(const QStringList& args, QTextStream& out, QTextStream& err) {
    const auto o = tool::ReportArgs::parse(args, {{"out", 1}, {"month", 1}, {"strict", 0}});
    if (!o.error.isEmpty()) return tool::toolUsage(err, kUsage, o.error);
    if (!o.has("out")) return tool::toolUsage(err, kUsage, "lipseste --out");
    const Workplace w = workplaceForDataFolder(o.folder);
    Settings settings(w);
    Database db;
    ConsoleOperator op(ResultDa);
    agency::AnpisInput in;
    in.monthText = o.monthText(settings);
    in.monthKey = MonthKey(in.monthText);
    if (in.monthKey <= 0) return tool::toolUsage(err, kUsage, "nu este aleasa luna de lucru");
    if (!tool::checkBeforeReport(db, w, settings, in.monthText, o.has("strict"), err)) return 1;
    in.folder = o.value("out");
    // mkpath creates missing parents too and accepts a folder that already exists, so --out may
    // name a new path.
    QDir().mkpath(in.folder);
    aid::BracketTable brackets;
    aid::loadBracketTable(settings, brackets);
    in.cu1 = brackets.amount(1);
    const QString path = agency::exportAnpisXml(db, w, settings, op, in);
    if (path.isEmpty()) return 1;
    out << path << "\n";
    return 0;
}

focuvia::tool::ToolCommandRegistration reg{"anpis", kUsage, runAnpis};

}  // namespace
