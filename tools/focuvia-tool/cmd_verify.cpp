// focuvia-tool verify DATAFOLDER [--month MM.yyyy] [--seal]
// The check of a month before reporting: one line per problem, "eroare" or "atentie",
// each naming the application, the field and what to do. Exit 1 when there is an error.
// Without --month the working month is checked, with its amounts compared against the
// settings in force. Every sealed month is recomputed too: one whose rows no longer give
// its seal is an error ("Luna 11.2023 a fost modificata in afara programului").
// --seal prints, for each sealed month (or the one of --month), the seal's first digits as
// the printouts carry them, and checks only the seals.
#include "ToolCommand.h"

#include "core/Helpers.h"
#include "core/Settings.h"
#include "periods/months/Months.h"
#include "applications/seal/Seal.h"
#include "reports/verify/Verify.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

#include <QFileInfo>

namespace {

// One line per sealed month whose rows changed behind the program, and per seal that
// cannot be read. Result: how many.
int reportSeals(focuvia::Database& db, const focuvia::Workplace& w, const focuvia::Settings& settings,
                const QString& onlyMonth, QTextStream& out) {
    int bad = 0;
    for (const auto& c : focuvia::seal::verifySeals(db, w, settings)) {
        if (!c.changed || (!onlyMonth.isEmpty() && c.month != onlyMonth)) continue;
        out << "eroare: " << focuvia::seal::outsideChangeText(c.month) << " (sigiliu " << c.stored.left(12)
            << ", acum " << c.actual.left(12) << ")\n";
        ++bad;
    }
    for (const QString& m : focuvia::seal::damagedSeals(settings)) {
        if (!onlyMonth.isEmpty() && m != onlyMonth) continue;
        out << "eroare: Sigiliul lunii " << m << " din Focuvia.set nu se poate citi\n";
        ++bad;
    }
    return bad;
}

int verifySealsOnly(const focuvia::Workplace& w, const focuvia::Settings& settings, const QString& month,
                    QTextStream& out, QTextStream& err) {
    try {
        focuvia::Database db;
        int shown = 0;
        for (const auto& e : focuvia::seal::storedSeals(settings)) {
            if (!month.isEmpty() && e.month != month) continue;
            out << "Luna " << e.month << ": Sigiliu luna: " << e.printed() << " (inchisa "
                << e.sealedAt.toString("dd.MM.yyyy HH:mm") << ", " << e.operatorText << ")\n";
            ++shown;
        }
        if (!month.isEmpty() && shown == 0 && focuvia::seal::damagedSeals(settings).indexOf(month) < 0) {
            err << "Luna " << month << " nu este inchisa.\n";
            return 1;
        }
        return reportSeals(db, w, settings, month, out) > 0 ? 1 : 0;
    } catch (const focuvia::StorageError& e) {
        err << e.message() << "\n";
        return 1;
    }
}

int runVerify(const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList rest;
    QString month;
    bool sealOnly = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--month" && i + 1 < args.size()) month = args[++i];
        else if (args[i] == "--seal") sealOnly = true;
        else if (args[i].startsWith("--")) {
            err << "Folosire: focuvia-tool verify DATAFOLDER [--month LL.AAAA] [--seal]\n";
            return 2;
        } else rest << args[i];
    }
    if (rest.size() != 1) {
        err << "Folosire: focuvia-tool verify DATAFOLDER [--month LL.AAAA] [--seal]\n";
        return 2;
    }
    if (!QFileInfo(rest[0]).isDir()) {
        err << "Nu gasesc folderul " << rest[0] << "\n";
        return 1;
    }
    const focuvia::Workplace w = focuvia::workplaceForDataFolder(rest[0]);
    const focuvia::Settings settings(w);
    if (sealOnly) return verifySealsOnly(w, settings, month, out, err);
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
        const int warnings = int(problems.size()) - focuvia::verify::errorCount(problems);
        const int errors = focuvia::verify::errorCount(problems) + reportSeals(db, w, settings, QString(), out);
        err << "Luna " << month << ": " << errors << " erori, " << warnings << " atentionari\n";
        return errors > 0 ? 1 : 0;
    } catch (const focuvia::StorageError& e) {
        err << e.message() << "\n";
        return 1;
    }
}

focuvia::tool::ToolCommandRegistration reg{"verify", "verify DATAFOLDER [--month LL.AAAA] [--seal]", runVerify};

}  // namespace
