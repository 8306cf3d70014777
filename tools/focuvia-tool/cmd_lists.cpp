// focuvia-tool persons-dbf DATAFOLDER FILE [--month MM.yyyy]
// focuvia-tool lists DATAFOLDER --out DIR [--month MM.yyyy] [--for-month MM --for-year YYYY]
//                               [--templates DIR]
// persons-dbf: the persons of the month as a dBase table (one row per person of an
// application). lists: "Lista persoanelor si varsta", "Situatia membrilor" and, with
// --for-month and --for-year, the risk-based control list, written into DIR.
#include "ToolCommand.h"
#include "ReportToolArgs.h"

#include "core/ConsoleOperator.h"
#include "reports/lists/Lists.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "safety/admin/Administration.h"

#include <QFile>
#include <QFileInfo>

namespace {

using namespace focuvia;

const char* const kDbfUsage = "persons-dbf DATAFOLDER FILE [--month MM.yyyy]";
const char* const kListsUsage =
    "lists DATAFOLDER --out DIR [--month MM.yyyy] [--for-month MM --for-year YYYY] [--templates DIR]";

// Turns --month, or the month found in the settings without it, into a key. Both callers treat 0
// or less as no month chosen.
int monthKeyOf(const tool::ReportArgs& o, const Settings& settings) {
    return MonthKey(o.monthText(settings));
}

int runPersonsDbf(const QStringList& args, QTextStream& out, QTextStream& err) {
    // FILE is taken by position and must directly follow the folder, so an option in its place is
    // reported as a missing file.
    if (args.size() < 2 || args[1].startsWith("--")) return tool::toolUsage(err, kDbfUsage, "lipseste FILE");
    QStringList rest = args;
    // Taken out before the common parser runs, which then sees only the folder and the options: D
    // persoane.dbf --month 10.2023 becomes D --month 10.2023.
    const QString file = rest.takeAt(1);
    const auto o = tool::ReportArgs::parse(rest, {{"month", 1}});
    if (!o.error.isEmpty()) return tool::toolUsage(err, kDbfUsage, o.error);
    const Workplace w = workplaceForDataFolder(o.folder);
    Settings settings(w);
    Database db;
    ConsoleOperator op(ResultDa);
    const int key = monthKeyOf(o, settings);
    if (key <= 0) return tool::toolUsage(err, kDbfUsage, "nu este aleasa luna de lucru");
    try {
        if (!lists::exportPersonsDbf(db, w, op, key, file)) return 1;
        // Prints the name with the ending added when FILE has none: "persoane" is reported as
        // persoane.dbf, while "persoane.tmp" is reported unchanged.
        out << (QFileInfo(file).suffix().isEmpty() ? file + ".dbf" : file) << "\n";
        return 0;
    } catch (const StorageError& e) {
        err << e.message().trimmed() << "\n";
        return 1;
    }
}

// Builds the lists one after another and reports each as soon as it is in place. A later failure
// therefore gives exit code 1 while the files already printed stay in DIR.
int runLists(const QStringList& args, QTextStream& out, QTextStream& err) {
    const auto o = tool::ReportArgs::parse(
        args, {{"out", 1}, {"month", 1}, {"for-month", 1}, {"for-year", 1}, {"templates", 1}});
    if (!o.error.isEmpty()) return tool::toolUsage(err, kListsUsage, o.error);
    if (!o.has("out")) return tool::toolUsage(err, kListsUsage, "lipseste --out");
    const Workplace w = workplaceForDataFolder(o.folder);
    Settings settings(w);
    Database db;
    const int key = monthKeyOf(o, settings);
    if (key <= 0) return tool::toolUsage(err, kListsUsage, "nu este aleasa luna de lucru");
    const agency::TemplateSource templates{o.value("templates")};
    const QDir dir(o.value("out"));
    // mkpath(".") creates the folder itself with its missing parents, and succeeds when it already
    // exists.
    if (!dir.mkpath(".")) {
        err << "Nu pot crea directorul " << dir.path() << "\n";
        return 1;
    }
    // Copies a finished workbook from where the builder left it to its fixed name in DIR, then
    // prints that path. The path is printed after the copy, so an exception thrown by copyResult()
    // leaves it unprinted.
    auto keep = [&](const QString& made, const QString& name) {
        const QString dest = dir.filePath(name);
        agency::copyResult(made, dest);
        out << dest << "\n";
    };
    try {
        keep(lists::buildPersonsAges(db, w, key, templates), "ListaPersoane.xlsx");
        keep(lists::buildMembersSituation(db, w, key, templates), "SituatiaMembrilor.xlsx");
        // --for-month alone decides whether the control list is built; without it the command ends
        // with two files.
        if (o.has("for-month")) {
            // The county is looked up only for this list, so a data folder without one can still
            // produce the first two. A negative index means it was not found and must not reach
            // the array below.
            const int county = admin::countyIndex(settings.read("SETARI", "JUDET"));
            if (county < 0) {
                err << "Nu ati ales la Administrare Judetul!\n";
                return 1;
            }
            lists::ControlInput in;
            in.monthKey = key;
            in.countyName = QString::fromLatin1(admin::counties()[size_t(county)].name);
            in.countyAbbreviation = QString::fromLatin1(admin::counties()[size_t(county)].abbreviation);
            in.locality = CleanText(settings.read("SETARI", "PRIMARIA"));
            // Pads to two digits: "3" becomes "03", while "10" stays as it is.
            in.month = o.value("for-month").rightJustified(2, '0');
            in.year = o.value("for-year").toInt();
            keep(lists::buildRiskControl(db, w, in, templates), "ControlRisc.xlsx");
        }
        return 0;
    } catch (const XlsxError& e) {
        err << e.message().trimmed() << "\n";
    } catch (const StorageError& e) {
        err << e.message().trimmed() << "\n";
    }
    // Reached only from the two handlers: after the message is printed, control falls out of the
    // try to this exit code.
    return 1;
}

focuvia::tool::ToolCommandRegistration regDbf{"persons-dbf", kDbfUsage, runPersonsDbf};
focuvia::tool::ToolCommandRegistration regLists{"lists", kListsUsage, runLists};

}  // namespace
