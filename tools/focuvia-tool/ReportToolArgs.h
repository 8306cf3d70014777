// Shared by the report subcommands: DATAFOLDER followed by --name value pairs and flags,
// and the data folder's working month.
#pragma once

#include "core/Helpers.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "periods/months/Months.h"
#include "reports/statement/PaymentStatement.h"
#include "reports/verify/Verify.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

#include <QDate>
#include <QDir>
#include <QMap>
#include <QStringList>

namespace focuvia::tool {

struct ReportArgs {
    QString folder;
    QMap<QString, QStringList> values;  // --letters takes two values
    QString error;

    QString value(const QString& k) const { return values.value(k).value(0); }
    bool has(const QString& k) const { return values.contains(k); }
    // The month of --month, else the data folder's working month.
    QString monthText(const Settings& settings) const {
        return has("month") ? value("month") : months::workingMonth(settings);
    }

    static ReportArgs parse(const QStringList& args, const QMap<QString, int>& arity) {
        ReportArgs o;
        if (args.isEmpty() || args[0].startsWith("--")) {
            o.error = "lipseste DATAFOLDER";
            return o;
        }
        o.folder = args[0];
        for (int i = 1; i < args.size(); ++i) {
            const QString name = args[i].mid(2);
            if (!args[i].startsWith("--") || !arity.contains(name)) {
                o.error = "argument necunoscut: " + args[i];
                return o;
            }
            const int n = arity.value(name);
            if (i + n >= args.size()) {
                o.error = "lipseste valoarea pentru " + args[i];
                return o;
            }
            o.values[name] = args.mid(i + 1, n);
            i += n;
        }
        return o;
    }
};

// A date as dd.MM.yyyy or yyyy-MM-dd.
inline QDate parseToolDate(const QString& text) {
    QDate d = QDate::fromString(text, "dd.MM.yyyy");
    return d.isValid() ? d : QDate::fromString(text, Qt::ISODate);
}

// --locality and --letters into the selection of the applications; false when a letter
// is not one the selection offers.
inline bool readSelection(const ReportArgs& o, statement::Selection& s) {
    if (o.has("locality")) s.locality = o.value("locality");
    if (o.has("letters")) {
        s.firstLetter = o.values.value("letters").value(0).toUpper();
        s.lastLetter = o.values.value("letters").value(1).toUpper();
        const QStringList letters = statement::selectionLetters();
        if (!letters.contains(s.firstLetter) || !letters.contains(s.lastLetter)) return false;
    }
    return true;
}

// The check of the month's data before a report: the tool never asks. Errors are counted
// on standard error and the report goes on, unless --strict was given: then it stops.
// false when the report must not be made (--strict with errors, or the check failed).
inline bool checkBeforeReport(Database& db, const Workplace& w, const Settings& settings, const QString& month,
                              bool strict, QTextStream& err) {
    try {
        const int errors = verify::errorCount(verify::verifyMonth(db, w, verify::monthInput(settings, month)));
        if (errors == 0) return true;
        err << "Verificare date luna " << month << ": " << errors << (errors == 1 ? " eroare" : " erori")
            << " (focuvia-tool verify le listeaza)\n";
        if (!strict) return true;
        err << "Raportul nu a fost facut (--strict).\n";
        return false;
    } catch (const StorageError& e) {
        err << e.message().trimmed() << "\n";
        return false;
    }
}

inline int toolUsage(QTextStream& err, const QString& usage, const QString& problem) {
    if (!problem.isEmpty()) err << problem << "\n";
    err << "Folosire: focuvia-tool " << usage << "\n";
    return 2;
}

}  // namespace focuvia::tool
