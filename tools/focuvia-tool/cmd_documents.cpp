// focuvia-tool number | dates | dispositions | disposition-single | referats DATAFOLDER ...
// The document operations of the register for scripted runs, on the working month of the
// data folder (or --month MM.yyyy): numbering dispositions, dating applications, the
// separate and single dispositions and the referats, written to a given file; the
// application forms and the social inquiry of one application (form).
#include "ToolCommand.h"

#include "applications/aid/Aid.h"
#include "core/ConsoleOperator.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "documents/Dispositions.h"
#include "documents/Forms.h"
#include "documents/Numbering.h"
#include "periods/months/Months.h"
#include "storage/ChangeLog.h"
#include "storage/sql/Database.h"

#include <QDate>
#include <QMap>

namespace {

using namespace focuvia;

// --name value pairs and bare --flags after the data folder.
struct Options {
    // The first argument after the command word. It has to come before the options, because
    // parse() refuses a list that starts with "--".
    QString folder;
    QMap<QString, QString> values;
    QStringList flags;
    // Set when parsing stopped early. The commands start their ok flag from it, so values and
    // flags are not turned into input after a failed parse.
    QString error;

    bool has(const QString& k) const { return values.contains(k); }
    // Clears *ok on failure and never sets it back to true, so a command can read several options
    // against one flag and test it once at the end. An option that was not given reads as an empty
    // text, which does not convert, so a missing --from is refused like --from abc.
    qint64 number(const QString& k, bool* ok) const {
        bool good = false;
        const qint64 v = values.value(k).toLongLong(&good);
        if (!good) *ok = false;
        return v;
    }
    // Same contract as number(): *ok is only ever cleared. The format is exact and the day must
    // exist, so 31.02.2024 is refused.
    QDate date(const QString& k, bool* ok) const {
        const QDate d = QDate::fromString(values.value(k), "dd.MM.yyyy");
        if (!d.isValid()) *ok = false;
        return d;
    }
};

// Splits the arguments into folder, values and flags; flagNames tells which names stand alone.
// With {"fix", "delete"}, the list D --from 5 --fix --to 9 gives folder D, values from=5 and to=9,
// and flags holding fix. Values stay text here; number() and date() convert them later.
Options parse(const QStringList& args, const QStringList& flagNames) {
    Options o;
    if (args.isEmpty() || args[0].startsWith("--")) {
        o.error = "lipseste DATAFOLDER";
        return o;
    }
    o.folder = args[0];
    // Starts at 1 because args[0] is the folder. An option given twice keeps its last value, as
    // the second assignment overwrites the first.
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if (!a.startsWith("--")) {
            o.error = "argument necunoscut: " + a;
            return o;
        }
        const QString name = a.mid(2);
        if (flagNames.contains(name)) {
            o.flags << name;
        } else if (i + 1 < args.size()) {
            // The ++i consumes the value, so the loop does not meet it again as an argument of its
            // own.
            o.values[name] = args[++i];
        } else {
            o.error = "lipseste valoarea pentru " + a;
            return o;
        }
    }
    return o;
}

// What a command needs once its arguments are accepted. Members are initialised in the order they
// are declared, and settings is built from w, so w has to stay above it.
struct Run {
    Workplace w;
    Database db;
    Settings settings{w};
    // A sealed month asks the administrator password: what --password-stdin read.
    ConsoleOperator op = [] {
        ConsoleOperator o{ResultDa};
        o.passwordAnswer = tool::stdinPassword();
        return o;
    }();
    // Stays 0 until the constructor body sets it, which can happen only after settings exists,
    // since the working month is read from there.
    int monthKey = 0;

    // --month wins over the working month kept in the settings. The commands build a Run after
    // their argument checks, so a usage error ends before the data folder's settings are read.
    Run(const Options& o) : w(workplaceForDataFolder(o.folder)) {
        const QString month = o.has("month") ? o.values.value("month") : months::workingMonth(settings);
        monthKey = MonthKey(month);
    }
};

// The problem is empty when the arguments parsed but a value was missing or unreadable; then the
// usage line alone is printed. The returned 2 is the exit code for wrong arguments, against 1 for
// work refused or failed.
int usage(QTextStream& err, const QString& text, const QString& problem) {
    if (!problem.isEmpty()) err << problem << "\n";
    err << "Folosire: focuvia-tool " << text << "\n";
    return 2;
}

// Common ending of the commands that write a document. The listing has already run when its result
// arrives here, so op.errors holds what it reported. A path that came back together with a
// recorded error still counts as failure and is not printed, so standard output carries a file
// name only on success.
int finish(Run& r, QTextStream& out, const QString& written) {
    if (written.isEmpty() || !r.op.errors.isEmpty()) return 1;
    out << written << "\n";
    return 0;
}

// Each of these texts serves twice: usage() prints it after a wrong call, and the registration at
// the end of the file carries it.
const char* const kNumberUsage =
    "number DATAFOLDER --from N --to M --first D --date dd.MM.yyyy [--entry 0-5] [--fix] [--delete] [--month MM.yyyy]";
const char* const kDatesUsage = "dates DATAFOLDER --from N --to M --date dd.MM.yyyy [--month MM.yyyy]";
const char* const kDispUsage =
    "dispositions DATAFOLDER --status S --from N --to M --start dd.MM.yyyy --out FILE [--month MM.yyyy]";
const char* const kSingleUsage =
    "disposition-single DATAFOLDER --nr N --start dd.MM.yyyy --out FILE [--month MM.yyyy]";
const char* const kRefUsage = "referats DATAFOLDER --from N --to M --out FILE [--month MM.yyyy]";
const char* const kFormUsage = "form DATAFOLDER --nr NRCRT --kind full|short|inquiry [--date dd.MM.yyyy]";

// The pattern of the commands below: parse, convert under one ok flag (exit 2), check the input as
// a whole (exit 1), and only then build the Run and do the work.
int runNumber(const QStringList& args, QTextStream& out, QTextStream& err) {
    const Options o = parse(args, {"fix", "delete"});
    bool ok = o.error.isEmpty();
    docs::NumberingInput in;
    if (ok) {
        in.from = o.number("from", &ok);
        in.to = o.number("to", &ok);
        in.firstDisp = o.number("first", &ok);
        in.date = o.date("date", &ok);
        // Optional, with 0 when absent. A given value must still convert and lie in 0 to 5, so
        // --entry 6 ends with the usage text.
        in.entry = o.has("entry") ? int(o.number("entry", &ok)) : 0;
        in.nrFix = o.flags.contains("fix");
        in.delDisp = o.flags.contains("delete");
        if (in.entry < 0 || in.entry > 5) ok = false;
    }
    if (!ok) return usage(err, kNumberUsage, o.error);
    // The check returns a problem or nothing. It needs only the input, so a refusal comes before
    // any table is touched.
    if (const auto p = docs::checkNumbering(in)) {
        err << p->text << "\n";
        return 1;
    }
    Run r(o);
    const int n = docs::numberDispositions(r.db, r.w, r.op, r.monthKey, in);
    if (n < 0) return 1;  // a sealed month without its password: nothing changed
    // Logged only after the numbering went through. A count of 0 is not a failure: it is logged
    // and printed too.
    AddLog(r.db, r.w, docs::kNumberingLog);
    out << n << "\n";
    return 0;
}

// No bare flags here, so parse() expects a value after each --name.
int runDates(const QStringList& args, QTextStream& out, QTextStream& err) {
    const Options o = parse(args, {});
    bool ok = o.error.isEmpty();
    docs::DatingInput in;
    if (ok) {
        in.from = o.number("from", &ok);
        in.to = o.number("to", &ok);
        in.date = o.date("date", &ok);
    }
    if (!ok) return usage(err, kDatesUsage, o.error);
    if (const auto p = docs::checkDating(in)) {
        err << p->text << "\n";
        return 1;
    }
    Run r(o);
    // The negative result has to be tested before the log line, otherwise the change log would
    // record a dating that did not take place.
    const int n = docs::setApplicationDates(r.db, r.w, r.op, r.monthKey, in);
    if (n < 0) return 1;  // a sealed month without its password: nothing changed
    AddLog(r.db, r.w, docs::kDatingLog);
    out << n << "\n";
    return 0;
}

int runDispositions(const QStringList& args, QTextStream& out, QTextStream& err) {
    const Options o = parse(args, {});
    bool ok = o.error.isEmpty();
    docs::SeparateInput in;
    // Only a starting value for the output parameter of parseDispositionKind(). It is not used as
    // a default: a missing or unknown --status clears ok below.
    docs::DispositionKind kind = docs::DispositionKind::Stabilire;
    if (ok) {
        in.disp0 = o.number("from", &ok);
        in.disp1 = o.number("to", &ok);
        in.dataA = o.date("start", &ok);
        if (!docs::parseDispositionKind(o.values.value("status"), kind) || !o.has("out")) ok = false;
    }
    if (!ok) return usage(err, kDispUsage, o.error);
    if (const auto p = docs::checkSeparate(in)) {
        err << p->text << "\n";
        return 1;
    }
    Run r(o);
    // The brackets are held by the aid module, not by this command. They have to be reloaded from
    // this folder's settings before loadedBrackets() is passed to the listing, or the listing
    // would not work with this folder's amounts.
    aid::reloadBrackets(r.settings);
    docs::ListingOptions lo;
    lo.open = false;
    lo.output = o.values.value("out");
    return finish(r, out,
                  docs::listSeparateDispositions(r.db, r.w, r.settings, r.op, aid::loadedBrackets(), r.monthKey,
                                                 kind, in, lo));
}

int runSingle(const QStringList& args, QTextStream& out, QTextStream& err) {
    const Options o = parse(args, {});
    // A missing --out is caught here, ahead of the conversions, and ends in the usage text.
    bool ok = o.error.isEmpty() && o.has("out");
    docs::SingleInput in;
    if (ok) {
        // Kept as text, unlike the numbers of the other commands, so ok does not depend on it;
        // checkSingle() receives it as it was typed.
        in.nrDisp = o.values.value("nr");
        in.data0 = o.date("start", &ok);
    }
    if (!ok) return usage(err, kSingleUsage, o.error);
    if (const auto p = docs::checkSingle(in)) {
        err << p->text << "\n";
        return 1;
    }
    Run r(o);
    // Needs the settings, so it comes after the Run is built, and before the listing, which
    // receives the same input structure.
    docs::loadSingleTexts(r.settings, in);
    docs::ListingOptions lo;
    lo.open = false;
    lo.output = o.values.value("out");
    return finish(r, out, docs::listSingleDisposition(r.db, r.w, r.settings, r.op, r.monthKey, in, lo));
}

// Takes a range of applications, both ends required: a missing --from or --to fails the conversion
// and gives the usage text.
int runReferats(const QStringList& args, QTextStream& out, QTextStream& err) {
    const Options o = parse(args, {});
    bool ok = o.error.isEmpty() && o.has("out");
    docs::ReferatInput in;
    if (ok) {
        in.cere0 = o.number("from", &ok);
        in.cere1 = o.number("to", &ok);
    }
    if (!ok) return usage(err, kRefUsage, o.error);
    if (const auto p = docs::checkReferats(in)) {
        err << p->text << "\n";
        return 1;
    }
    Run r(o);
    return finish(r, out,
                  docs::listReferats(r.db, r.w, r.settings, r.op, r.monthKey, in, false, o.values.value("out")));
}

// The document is the application's own (kept beside the tables, see formPath): an
// existing one is given back as it is.
int runForm(const QStringList& args, QTextStream& out, QTextStream& err) {
    // Takes no output name: produceForm() decides the path, and finish() prints it so that a
    // script can find the document.
    const Options o = parse(args, {});
    bool ok = o.error.isEmpty();
    const qint64 nrcrt = ok ? o.number("nr", &ok) : 0;
    const QString kindText = o.values.value("kind");
    // A starting value, not a default. The words are compared exactly, so a missing --kind or one
    // written "Full" falls through to the last branch and is refused.
    docs::FormKind kind = docs::FormKind::Full;
    if (kindText == "short") kind = docs::FormKind::Short;
    else if (kindText == "inquiry") kind = docs::FormKind::Inquiry;
    else if (kindText != "full") ok = false;
    // Today's date is used only when --date is absent. A date that was given but cannot be read is
    // refused and not replaced by today.
    const QDate today = o.has("date") ? o.date("date", &ok) : QDate::currentDate();
    if (!ok) return usage(err, kFormUsage, o.error);
    Run r(o);
    return finish(r, out, docs::produceForm(r.db, r.w, r.settings, r.op, kind, nrcrt, today, false));
}

// Objects at namespace scope, so their constructors run at program start with the command word,
// its usage text and its function. The usage pointers are initialised from literals at compile
// time and are therefore already set by then.
focuvia::tool::ToolCommandRegistration regForm{"form", kFormUsage, runForm};
focuvia::tool::ToolCommandRegistration regNumber{"number", kNumberUsage, runNumber};
focuvia::tool::ToolCommandRegistration regDates{"dates", kDatesUsage, runDates};
focuvia::tool::ToolCommandRegistration regDisp{"dispositions", kDispUsage, runDispositions};
focuvia::tool::ToolCommandRegistration regSingle{"disposition-single", kSingleUsage, runSingle};
focuvia::tool::ToolCommandRegistration regRef{"referats", kRefUsage, runReferats};

}  // namespace
