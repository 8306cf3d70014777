// focuvia-tool verify DATAFOLDER [--month MM.yyyy]
// The check of a month before reporting: one line per problem, "eroare" or "atentie",
// each naming the application, the field and what to do. Exit 1 when there is an error.
// Without --month the working month is checked, with its amounts compared against the
// settings in force.
#include "ToolCommand.h"

#include "core/Helpers.h"
#include "core/Settings.h"
#include "periods/months/Months.h"
#include "reports/verify/Verify.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

#include <QFileInfo>

namespace {

int runVerify(const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList rest;
    QString month;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--month" && i + 1 < args.size()) month = args[++i];
        else if (args[i].startsWith("--")) {
            err << "Folosire: focuvia-tool verify DATAFOLDER [--month LL.AAAA]\n";
            return 2;
        } else rest << args[i];
    }
    if (rest.size() != 1) {
        err << "Folosire: focuvia-tool verify DATAFOLDER [--month LL.AAAA]\n";
        return 2;
    }
    if (!QFileInfo(rest[0]).isDir()) {
        err << "Nu gasesc folderul " << rest[0] << "\n";
        return 1;
    }
    const focuvia::Workplace w = focuvia::workplaceForDataFolder(rest[0]);
    const focuvia::Settings settings(w);
    const QString working = focuvia::months::workingMonth(settings);
    if (month.isEmpty()) month = working;
    focuvia::verify::Input in;
    in.monthKey = focuvia::MonthKey(month);
    if (in.monthKey <= 0) {
        err << "Alegeti mai intai o luna de la butonul Perioada!\n";
        return 1;
    }
    in.workingMonth = in.monthKey == focuvia::MonthKey(working);
    focuvia::aid::loadBracketTable(settings, in.brackets);
    try {
        focuvia::Database db;
        const auto problems = focuvia::verify::verifyMonth(db, w, in);
        for (const auto& p : problems) out << focuvia::verify::problemLine(p) << "\n";
        const int errors = focuvia::verify::errorCount(problems);
        err << "Luna " << month << ": " << errors << " erori, " << (int(problems.size()) - errors) << " atentionari\n";
        return errors > 0 ? 1 : 0;
    } catch (const focuvia::StorageError& e) {
        err << e.message() << "\n";
        return 1;
    }
}

focuvia::tool::ToolCommandRegistration reg{"verify", "verify DATAFOLDER [--month LL.AAAA]", runVerify};

}  // namespace
