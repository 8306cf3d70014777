// focuvia-tool explain DATAFOLDER --nr N [--month MM.yyyy] --out FILE
// The calculation sheet ("Fisa de calcul") of application number N of the month (the
// working month without --month), written from the model FisaCalcul.rtf with the settings
// of the data folder. Prints the file written and the sheet's short form.
#include "ToolCommand.h"

#include "core/Helpers.h"
#include "core/Settings.h"
#include "documents/CalculationSheet.h"
#include "periods/months/Months.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

#include <QDate>
#include <QFileInfo>

namespace {

// Already holds the "Folosire:" prefix and the line end, so it is printed as it stands; the
// registration below has its own text without them.
constexpr const char* kUsage = "Folosire: focuvia-tool explain DATAFOLDER --nr N [--month LL.AAAA] --out FISIER\n";

// Options may stand before or after the folder: what is not an option gathers in rest, which must
// end up with exactly one entry. All argument checks come before the settings are read.
int runExplain(const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList rest;
    QString month, output, number;
    for (int i = 0; i < args.size(); ++i) {
        // The test on i + 1 guards the ++i. A final --month with no value fails all three tests
        // and falls to the "--" branch, which prints the usage.
        if (args[i] == "--month" && i + 1 < args.size()) month = args[++i];
        else if (args[i] == "--nr" && i + 1 < args.size()) number = args[++i];
        else if (args[i] == "--out" && i + 1 < args.size()) output = args[++i];
        else if (args[i].startsWith("--")) {
            err << kUsage;
            return 2;
        } else rest << args[i];
    }
    bool numberOk = false;
    // Without --nr the text is empty and does not convert, so numberOk also covers the missing
    // option.
    const qint64 nr = number.toLongLong(&numberOk);
    if (rest.size() != 1 || !numberOk || output.isEmpty()) {
        err << kUsage;
        return 2;
    }
    if (!QFileInfo(rest[0]).isDir()) {
        err << "Nu gasesc folderul " << rest[0] << "\n";
        return 1;
    }
    const focuvia::Workplace w = focuvia::workplaceForDataFolder(rest[0]);
    const focuvia::Settings settings(w);
    // The text is kept beside the key because the messages below show the month as text, while the
    // query needs the key.
    if (month.isEmpty()) month = focuvia::months::workingMonth(settings);
    const int key = focuvia::MonthKey(month);
    if (key <= 0) {
        err << "Alegeti mai intai o luna de la butonul Perioada!\n";
        return 1;
    }
    focuvia::aid::BracketTable table;
    focuvia::aid::loadBracketTable(settings, table);
    // The database is created inside the try, so a StorageError while opening, searching or
    // reading the sheet ends as a message and exit code 1.
    try {
        focuvia::Database db;
        // The key and the number are bound to the question marks in that order. Ordering by NRCRT
        // makes the first row the same on each run.
        const focuvia::ResultSet found =
            db.query("SELECT NRCRT FROM " + focuvia::Database::table(w.table("Cereri")) +
                         " WHERE LUNACRT=? AND NR_CERE=? ORDER BY NRCRT",
                     {key, nr});
        if (found.isEmpty()) {
            err << "Nu exista cererea nr. " << nr << " in luna " << month << "\n";
            return 1;
        }
        // A number can occur more than once in a month. With NRCRT 12 and 40 under the same
        // number, the sheet is made for 12. This is only a warning: the run goes on and can still
        // end with 0.
        if (found.rowCount() > 1)
            err << "Atentie: luna " << month << " are " << found.rowCount() << " cereri cu nr. " << nr
                << "; fisa este pentru prima.\n";
        const auto sheet =
            focuvia::docs::readCalculationSheet(db, w, found.integer(0, "NRCRT"), table, QDate::currentDate());
        const QString problem = focuvia::docs::writeCalculationSheet(w, settings, sheet, output);
        if (!problem.isEmpty()) {
            // An empty text means the sheet was written. A carriage return would send a console
            // back to the start of the line, so it becomes a space. The copy is needed because
            // replace() changes the string in place and problem is const.
            err << QString(problem).replace('\r', ' ').trimmed() << "\n";
            return 1;
        }
        out << output << "\n" << focuvia::docs::calculationParagraph(sheet) << "\n";
        return 0;
    } catch (const focuvia::StorageError& e) {
        err << e.message() << "\n";
        return 1;
    }
}

focuvia::tool::ToolCommandRegistration reg{"explain", "explain DATAFOLDER --nr N [--month LL.AAAA] --out FISIER",
                                           runExplain};

}  // namespace
