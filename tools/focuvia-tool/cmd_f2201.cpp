// focuvia-tool f2201 DATAFOLDER --out DIR [--month MM.yyyy] [--strict]
// The ANAF F2201 files of the working month into DIR ("F2201_1.xml", ... replaced).
#include "ToolCommand.h"
#include "ReportToolArgs.h"

#include "core/ConsoleOperator.h"
#include "reports/agency/F2201Export.h"

namespace {

using namespace focuvia;

const char* const kUsage = "f2201 DATAFOLDER --out DIR [--month MM.yyyy] [--strict]";

int runF2201(const QStringList& args, QTextStream& out, QTextStream& err) {
    // The number beside each name is how many values follow it: --out and --month take one,
    // --strict stands alone.
    const auto o = tool::ReportArgs::parse(args, {{"out", 1}, {"month", 1}, {"strict", 0}});
    if (!o.error.isEmpty()) return tool::toolUsage(err, kUsage, o.error);
    if (!o.has("out")) return tool::toolUsage(err, kUsage, "lipseste --out");
    const Workplace w = workplaceForDataFolder(o.folder);
    Settings settings(w);
    Database db;
    ConsoleOperator op(ResultDa);
    // Both forms are needed: the check before the report takes the month as text, the export takes
    // its key.
    const QString month = o.monthText(settings);
    const int key = MonthKey(month);
    if (key <= 0) return tool::toolUsage(err, kUsage, "nu este aleasa luna de lucru");
    // Runs before the folder is made and before the export, so a refused month leaves no files in
    // DIR. With --strict the check is told to be strict.
    if (!tool::checkBeforeReport(db, w, settings, month, o.has("strict"), err)) return 1;
    const QString dir = o.value("out");
    QDir().mkpath(dir);
    // The export asks for its folder through a callback; here it is answered with --out. An empty
    // list of files is treated as failure, so exit code 0 means at least one file name was
    // printed.
    const QStringList files =
        agency::exportF2201(db, w, settings.read("SETARI", "SIRUES"), op, key, [&] { return dir; });
    if (files.isEmpty()) return 1;
    for (const QString& f : files) out << f << "\n";
    return 0;
}

focuvia::tool::ToolCommandRegistration reg{"f2201", kUsage, runF2201};

}  // namespace
