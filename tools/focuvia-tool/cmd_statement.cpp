// focuvia-tool statement DATAFOLDER --out FILE [--locality L] [--letters A Z] [--period TEXT]
//                                   [--month MM.yyyy]
// The payment statement of the working month (or --month) from the data folder's
// Stat.xlsx, written to FILE instead of being shown.
#include "ToolCommand.h"
#include "ReportToolArgs.h"

#include "reports/statement/PaymentStatement.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "storage/sql/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace focuvia;

// Parses the options into a month key and a selection, has buildPaymentStatement make the
// workbook, then copies that file to the --out path. Arguments that do not fit end in toolUsage
// before anything is built, while a failed build or copy prints its message and returns 1. The
// registration at the end ties the command name to runStatement.
const char* const kUsage =
    "statement DATAFOLDER --out FILE [--locality L] [--letters A Z] [--period TEXT] [--month MM.yyyy]";

int runStatement(const QStringList& args, QTextStream& out, QTextStream& err) {
    const auto o = tool::ReportArgs::parse(args, {{"out", 1}, {"locality", 1}, {"letters", 2}, {"period", 1}, {"month", 1}});
    if (!o.error.isEmpty()) return tool::toolUsage(err, kUsage, o.error);
    if (!o.has("out")) return tool::toolUsage(err, kUsage, "lipseste --out");
    const Workplace w = workplaceForDataFolder(o.folder);
    Settings settings(w);
    Database db;
    const QString month = o.monthText(settings);
    const int key = MonthKey(month);
    if (key <= 0) return tool::toolUsage(err, kUsage, "nu este aleasa luna de lucru");
    statement::Selection s;
    if (!tool::readSelection(o, s)) return tool::toolUsage(err, kUsage, "litere necunoscute");
    // A --period given on the command line wins; the stored PERSTAT is read only when the option
    // is absent.
    s.period = o.has("period") ? o.value("period") : settings.read("CONST", "PERSTAT");
    try {
        const QString made = statement::buildPaymentStatement(db, w, settings, key, s);
        const QString dest = o.value("out");
        QDir().mkpath(QFileInfo(dest).absolutePath());
        // QFile::copy refuses to overwrite, so an earlier file must go first. The build has
        // already succeeded here, so a failed one leaves the earlier output in place.
        QFile::remove(dest);
        if (!QFile::copy(made, dest)) {
            err << "Nu pot scrie fisierul " << dest << "\n";
            return 1;
        }
        out << dest << "\n";
        return 0;
    } catch (const XlsxError& e) {
        err << e.message().trimmed() << "\n";
        return 1;
    }
}

focuvia::tool::ToolCommandRegistration reg{"statement", kUsage, runStatement};

}  // namespace
