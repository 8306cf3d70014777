// focuvia-tool suppliers DATAFOLDER --out DIR [--month MM.yyyy] [--templates DIR] [--strict]
// focuvia-tool eon DATAFOLDER --out DIR --supplier NAME [--code LOCALITY CODE]... [--month MM.yyyy]
//                             [--templates DIR] [--strict]
// The supplier package into DIR/ELECTRICA_FURNIZORI and the E-On workbooks into
// DIR/EON_ELECTRICA_RAPORT, each replaced when it exists; the files written are listed one
// a line. eon stores the postal codes given and refuses a locality of the month without one.
#include "ToolCommand.h"
#include "ReportToolArgs.h"

#include "core/ConsoleOperator.h"
#include "reports/suppliers/SupplierReports.h"
#include "reports/xlsx/XlsxTemplate.h"

namespace {

using namespace focuvia;

const char* const kSuppliersUsage = "suppliers DATAFOLDER --out DIR [--month MM.yyyy] [--templates DIR] [--strict]";
const char* const kEonUsage =
    "eon DATAFOLDER --out DIR --supplier NAME [--code LOCALITATE COD]... [--month MM.yyyy] [--templates DIR] [--strict]";

int run(const QStringList& args, QTextStream& out, QTextStream& err, bool eon) {
    const char* usage = eon ? kEonUsage : kSuppliersUsage;
    // --code may be repeated: its pairs are taken out before the other options are read.
    QStringList rest;
    QList<suppliers::PostalCode> given;
    for (int i = 0; i < args.size(); ++i) {
        if (eon && args[i] == "--code") {
            if (i + 2 >= args.size()) return tool::toolUsage(err, usage, "lipseste valoarea pentru --code");
            given << suppliers::PostalCode{args[i + 1], args[i + 2]};
            i += 2;
        } else {
            rest << args[i];
        }
    }
    const auto o = tool::ReportArgs::parse(rest, {{"out", 1}, {"month", 1}, {"templates", 1}, {"supplier", 1}, {"strict", 0}});
    if (!o.error.isEmpty()) return tool::toolUsage(err, usage, o.error);
    if (!o.has("out")) return tool::toolUsage(err, usage, "lipseste --out");
    if (eon && !o.has("supplier")) return tool::toolUsage(err, usage, "lipseste --supplier");
    const Workplace w = workplaceForDataFolder(o.folder);
    Settings settings(w);
    Database db;
    ConsoleOperator op(ResultDa);
    const QString month = o.monthText(settings);
    const int key = MonthKey(month);
    if (key <= 0) return tool::toolUsage(err, usage, "nu este aleasa luna de lucru");
    if (!tool::checkBeforeReport(db, w, settings, month, o.has("strict"), err)) return 1;
    try {
        QStringList files;
        if (eon) {
            QList<suppliers::PostalCode> codes = suppliers::monthPostalCodes(db, w, settings, key);
            for (auto& c : codes)
                for (const auto& g : given)
                    if (g.locality == c.locality) c.code = g.code.left(10);
            if (const auto refusal = suppliers::checkEonChoice(o.value("supplier"), codes)) {
                err << refusal->text;
                if (refusal->row >= 0) err << " (" << codes[refusal->row].locality << ")";
                err << "\n";
                return 1;
            }
            if (!suppliers::storePostalCodes(settings, codes)) {
                err << "Nu pot scrie codurile postale in setari.\n";
                return 1;
            }
            auto folder = agency::prepareReportFolder(op, o.value("out"), "Raport E-ON", suppliers::kEonFolder);
            if (!folder) return 1;
            suppliers::EonInput in{key, month, *folder, o.value("supplier"), {o.value("templates")}};
            files = suppliers::buildEonWorkbooks(db, w, settings, op, in);
        } else {
            auto folder =
                agency::prepareReportFolder(op, o.value("out"), "Raport Furnizori", suppliers::kAjpisFolder);
            if (!folder) return 1;
            suppliers::PackageInput in{key, month, *folder, {o.value("templates")}};
            files = suppliers::buildSupplierPackage(db, w, settings, op, in).files;
        }
        for (const QString& f : files) out << f << "\n";
        return 0;
    } catch (const XlsxError& e) {
        err << e.message().trimmed() << "\n";
        return 1;
    } catch (const StorageError& e) {
        err << e.message().trimmed() << "\n";
        return 1;
    }
}

int runSuppliers(const QStringList& a, QTextStream& o, QTextStream& e) { return run(a, o, e, false); }
int runEon(const QStringList& a, QTextStream& o, QTextStream& e) { return run(a, o, e, true); }

focuvia::tool::ToolCommandRegistration regSuppliers{"suppliers", kSuppliersUsage, runSuppliers};
focuvia::tool::ToolCommandRegistration regEon{"eon", kEonUsage, runEon};

}  // namespace
