// A synthetic town hall and its month-end work, timed through the program's own calls on
// one data folder, with the same work on a native SQLite copy where the comparison applies.
//
//   focuvia-bench --applications 20000 --months 24 --out /tmp/focuvia-town [--runs 3]
//                 [--only "XML ANPIS"] ...
//
// The data folder (DIR/prog/Data) holds `months` months of `applications` applications
// each, three members per application, electricity, gas, heating and wood suppliers and
// Romanian names with their letters; it is made once and kept (DIR/made.txt) for later runs
// with the same size. Each operation runs `runs` times; the table shows the median, the
// rows it worked on and the peak resident memory while it ran. With --only (repeatable) just
// the operations whose name holds one of the given texts run (without regard to case).
#include "support/CereriGenerator.h"

#include "applications/aid/Aid.h"
#include "applications/fields/Cnp.h"
#include "applications/register/ApplicationEditor.h"
#include "applications/register/RegisterList.h"
#include "core/Helpers.h"
#include "core/QuietOperator.h"
#include "core/Settings.h"
#include "documents/Dispositions.h"
#include "documents/DocumentValues.h"
#include "documents/Numbering.h"
#include "periods/copy/MonthCopy.h"
#include "periods/months/Months.h"
#include "reports/agency/AjpisReport.h"
#include "reports/agency/AnpisExport.h"
#include "reports/statement/PaymentStatement.h"
#include "reports/treasury/TreasuryReport.h"
#include "safety/backup/Backup.h"
#include "services/startup/Startup.h"
#include "storage/Counters.h"
#include "storage/Tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <malloc.h>
#include <cstdio>
#include <functional>
#include <vector>

using namespace focuvia;

namespace {

// Peak resident memory of this process since the last reset, in MB (the memory freed by
// the operation before goes back to the system first, so it is not counted again).
void resetPeak() {
    malloc_trim(0);
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}
double peakMb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The process's own resident memory (anonymous pages: the heap and stacks, without the
// table files' pages mapped for reading, which the system can drop at any time), in MB.
double ownMb() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long size = 0, resident = 0, shared = 0;
    const int got = std::fscanf(f, "%ld %ld %ld", &size, &resident, &shared);
    std::fclose(f);
    return got == 3 ? double(resident - shared) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// Samples ownMb() every 2 ms while it lives and keeps the largest value.
class OwnPeak {
public:
    OwnPeak() : thread_([this] {
        while (!stop_.load()) {
            double v = ownMb();
            double seen = peak_.load();
            while (v > seen && !peak_.compare_exchange_weak(seen, v)) {}
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }) {}
    ~OwnPeak() { finish(); }
    double finish() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return std::max(peak_.load(), ownMb());
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

QString cnpOf(qint64 n) {
    const QString first =
        QString::number(1 + (n / 100000) % 2) + "800101" + QString("%1").arg(n % 100000, 5, 10, QChar('0'));
    return first + QString::number(fields::cnpControlDigit(first));
}

startup::StartupEnvironment environment(const QString& root) {
    startup::StartupEnvironment e;
    e.programFolder = root + "/prog";
    e.machineSettingsFolders = {root + "/etc"};
    e.homeFolder = root + "/home";
    e.dataHome = root + "/share";
    e.operatorText = "BENCH - primarie";
    e.startProcess = [](const QString&, const QStringList&, const QString&) { return true; };
    return e;
}

struct Args {
    int applications = 2000, months = 24, runs = 3;
    QString out = "/tmp/focuvia-town";
    QStringList only;
    bool scale = false;
    std::vector<int> sizes{5000, 20000, 80000};
};

// What --scale runs unless --only says otherwise: the operations whose work grows with the
// month or the town.
const QStringList kHeavy{"Deschide registrul", "Numeroteaza", "Copiaza luna", "Dispozitii separate",
                         "Situatie plati", "Pachet AJPIS", "XML ANPIS"};

QStringList g_only;

bool wanted(const QString& operation) {
    if (g_only.isEmpty()) return true;
    for (const QString& o : g_only)
        if (operation.contains(o, Qt::CaseInsensitive)) return true;
    return false;
}

struct Town {
    Args a;
    Workplace w;
    int lastKey = 0, firstKey = 0;
    qint64 rows = 0;
    QString workingText() const { return MonthText(lastKey); }
    QString sqlitePath() const { return a.out + "/native.sqlite"; }

    // The month of row i and its number in that month.
    int keyOf(qint64 i) const { return firstKey + int(i / a.applications); }

    std::vector<dbf::Value> row(const bench::CereriGenerator& gen, qint64 i) const {
        auto v = gen.row(i);
        const int key = keyOf(i);
        const int year = key / 12, month = key % 12 + 1;
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, 1 + int(i % 28));
        v[1] = dbf::Value::ofInt(i % 4 == 0 ? 0 : key);
        v[2] = dbf::Value::ofInt(key);
        v[4] = dbf::Value::ofText(cnpOf(i % a.applications).toStdString());
        v[21] = v[4];
        v[35] = dbf::Value::ofInt(i % a.applications + 1);
        v[34] = dbf::Value::ofText("");
        v[36] = dbf::Value::ofText(date);
        v[37] = dbf::Value::ofText("");
        return v;
    }
    std::vector<dbf::Value> member(qint64 n) const {
        static const char* names[] = {"POPESCU ŞTEFAN", "IONESCU ANDREEA", "BĂLAN ŢICU", "SÎRBU IOANA",
                                      "MIHĂILĂ GEORGETA", "ŢĂRANU PETRU", "DINU AURELIA", "LUPU TĂNASE"};
        const qint64 app = n / 3;
        return {dbf::Value::ofInt(n + 1), dbf::Value::ofInt(app + 1), dbf::Value::ofText(names[n % 8]),
                dbf::Value::ofText(cnpOf(n).toStdString()), dbf::Value::ofReal(double(n % 900) + 0.5),
                dbf::Value::ofText(n % 3 == 0 ? "beneficiar" : "copil")};
    }

    void make() {
        const QString marker = a.out + "/made.txt";
        const QByteArray want = QByteArray::number(a.applications) + " " + QByteArray::number(a.months) + " 1";
        QFile m(marker);
        LastMessageOperator op;
        startup::StartupView view;
        admin::AdministrationValues admin;
        if (!(m.open(QIODevice::ReadOnly) && m.readAll() == want)) {
            m.close();
            QDir(a.out).removeRecursively();
            QDir().mkpath(a.out);
            if (startup::runStartup(environment(a.out), w, admin, op, view).outcome != startup::Outcome::ShowMainWindow) {
                std::fprintf(stderr, "first start failed: %s\n", qPrintable(op.last));
                std::exit(1);
            }
            generate();
            QFile o(marker);
            o.open(QIODevice::WriteOnly);
            o.write(want);
        } else {
            w = workplaceForDataFolder(a.out + "/prog/Data");
        }
        w = workplaceForDataFolder(a.out + "/prog/Data");
    }

    void generate() {
        std::fprintf(stderr, "generating %lld applications and %lld members in %s ...\n", (long long)rows,
                     (long long)rows * 3, qPrintable(w.dataFolder));
        bench::CereriGenerator gen;
        {
            QFile::remove(w.table("Cereri"));
            dbf::DbfFile::create(w.table("Cereri"), dbf::fieldsFrom(cereriColumns(), w.table("Cereri")));
            auto file = dbf::DbfFile::open(w.table("Cereri"));
            const std::vector<dbf::Field> laid = file->fields();
            std::string rec(file->header().recordLength, ' ');
            file->lockWrite();
            for (qint64 i = 0; i < rows; ++i) {
                bench::CereriGenerator::encode(laid, row(gen, i), rec);
                file->stageAppend(reinterpret_cast<const unsigned char*>(rec.data()));
            }
            file->commit();
            file->unlock();
        }
        {
            auto om = dbf::DbfFile::open(w.table("Oameni"));
            const std::vector<dbf::Field> laid = om->fields();
            std::string rec(om->header().recordLength, ' ');
            om->lockWrite();
            for (qint64 n = 0; n < rows * 3; ++n) {
                bench::CereriGenerator::encode(laid, member(n), rec);
                om->stageAppend(reinterpret_cast<const unsigned char*>(rec.data()));
            }
            om->commit();
            om->unlock();
        }
        Settings s(w);
        s.write("VARIABILE", "LUNA_LUCRU", workingText());
        for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{
                 {"JUDET", "VASLUI"}, {"CODJUD", "37"}, {"PRIMARIA", "BÂRLAD"}, {"SIRUES", "12345678"},
                 {"CODFISCAL", "12345678"}, {"PRIMAR", "ŞTEFĂNESCU ION"}})
            s.write("SETARI", k, v);
        SetCounter(s, "NRCRT", rows + 1);
        SetCounter(s, "NROM", rows * 3 + 1);
        SetCounter(s, "NR_CERE", a.applications + 1);
        months::writeMonthList(w, {workingText()});
        months::setWorkingMonth(s, workingText());
        // The same rows in a native SQLite database, indexed as one would index it there.
        sqlite3* db = nullptr;
        QFile::remove(sqlitePath());
        sqlite3_open(sqlitePath().toUtf8().constData(), &db);
        sqlite3_exec(db, bench::CereriGenerator::nativeSchema("Cereri").c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE Oameni (NROM INTEGER, NRCRT INTEGER, TITULAR TEXT, CNP TEXT, VENIT REAL, CALITATE TEXT)",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        auto fill = [&](const char* sql, qint64 n, const std::function<std::vector<dbf::Value>(qint64)>& values) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            for (qint64 i = 0; i < n; ++i) {
                bench::CereriGenerator::bind(st, values(i));
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        };
        std::string ins = "INSERT INTO Cereri VALUES (";
        for (int k = 0; k < 48; ++k) ins += k ? ",?" : "?";
        fill((ins + ")").c_str(), rows, [&](qint64 i) { return row(gen, i); });
        fill("INSERT INTO Oameni VALUES (?,?,?,?,?,?)", rows * 3, [&](qint64 n) { return member(n); });
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE INDEX CereriLuna ON Cereri(LUNACRT); CREATE INDEX OameniCerere ON Oameni(NRCRT)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

struct Line {
    QString operation;
    qint64 rows = 0;
    double medianMs = 0, peak = 0, own = 0;
    double referenceMs = -1;  // the same work done by hand, run alternately with the program's
    QString reference;        // what that reference is
    QString note;
    bool skipped = false;  // left out by --only
};

// The same work as an operation, done as fast as plain C and SQLite do it on the native
// copy: `run` is timed, `after` (untimed) puts the copy back as it was.
struct Reference {
    QString what;
    std::function<void()> run;
    std::function<void()> after = {};
    // A reference that times itself (without its process start): its own figure in ms.
    std::function<double()> timed = {};
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs `op` runs times (`between` untimed after each) and returns the median in ms and
// the peak memory.
// Runs `op` runs times (`between` untimed after each), each run followed by a run of the
// reference when there is one, so that both meet the same machine and the same page cache.
// Own memory: the most the process's own memory rose above what it held just before the
// run (what earlier operations kept is not counted).
Line measure(const QString& name, int runs, const std::function<qint64()>& op,
             const std::function<void()>& between = {}, const Reference& reference = {}) {
    Line l;
    l.operation = name;
    if (!wanted(name)) {
        l.skipped = true;
        return l;
    }
    std::vector<double> times, referenceTimes;
    double peak = 0, own = 0;
    for (int r = 0; r < runs; ++r) {
        resetPeak();
        const double baseline = ownMb();
        OwnPeak sampler;
        QElapsedTimer t;
        t.start();
        try {
            l.rows = op();
        } catch (const std::exception& e) {
            l.note = QString::fromUtf8(e.what());
        }
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        own = std::max(own, sampler.finish() - baseline);
        peak = std::max(peak, peakMb());
        if (between) between();
        if (reference.run || reference.timed) {
            QElapsedTimer rt;
            rt.start();
            double ms = -1;
            try {
                if (reference.timed) ms = reference.timed();
                else reference.run();
            } catch (const std::exception& e) {
                l.note += (l.note.isEmpty() ? "" : "; ") + QString("referinta: ") + QString::fromUtf8(e.what());
            }
            referenceTimes.push_back(ms >= 0 ? ms : double(rt.nsecsElapsed()) / 1e6);
            if (reference.after) reference.after();
        }
    }
    l.medianMs = median(times);
    l.peak = peak;
    l.own = own;
    if (!referenceTimes.empty()) {
        l.referenceMs = median(referenceTimes);
        l.reference = reference.what;
    }
    std::fprintf(stderr, "  %-28s %8lld rows %10.1f ms", qPrintable(name), (long long)l.rows, l.medianMs);
    if (l.referenceMs >= 0) std::fprintf(stderr, "  reference %10.1f ms", l.referenceMs);
    std::fputc('\n', stderr);
    return l;
}

// Runs a reference program of bench/reference and returns what it printed; throws when it
// fails.
QByteArray runReference(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(QString(FOCUVIA_REFERENCE_DIR) + "/" + program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + " failed: " + QString::fromUtf8(p.readAllStandardError())).toStdString());
    return p.readAllStandardOutput().trimmed();
}

qint64 sqliteRows(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        return 0;
    }
    if (bind) bind(st);
    qint64 n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) (void)sqlite3_column_text(st, c);
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

// One run of a hand-written C reference of bench/reference that times itself: the ms it
// reports (its work without the process start); throws when it fails or was not built.
double referenceRun(const QString& program, const QStringList& args) {
    const QByteArray out = runReference(program, args);
    if (!out.startsWith("ms ")) throw std::runtime_error((program + " printed no time").toStdString());
    return out.mid(3).toDouble();
}

// The reference of the backup and the restore, run between the program's runs: tar and
// pigz -9 over the files the archive takes, and pigz -dc | tar x into an empty folder beside
// the data files with the written files synced (what the restore makes sure of for its own files). Empty when
// pigz is not installed.
struct ArchiveReference {
    QString list, tgz, unpacked;
    std::vector<double> backupMs, restoreMs;

    bool prepare(const QString& dataFolder, const QString& out) {
        if (QStandardPaths::findExecutable("pigz").isEmpty() || QStandardPaths::findExecutable("tar").isEmpty())
            return false;
        list = out + "/reference-files.txt";
        tgz = out + "/reference.tar.gz";
        // Unpacked where the restore writes: inside the data folder's file system (on a
        // share, the share).
        unpacked = dataFolder + "/.referinta-despachetata";
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly)) return false;
        for (const QString& path : backup::ListDataFiles(dataFolder)) {
            const QString name = QFileInfo(path).fileName();
            if (name.endsWith(".lock", Qt::CaseInsensitive) || name.endsWith(".jnl", Qt::CaseInsensitive)) continue;
            f.write(QFile::encodeName(name) + "\n");
        }
        return true;
    }
    static double shell(const QString& folder, const QString& script) {
        QProcess p;
        p.setWorkingDirectory(folder);
        QElapsedTimer t;
        t.start();
        p.start("sh", {"-c", script});
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            throw std::runtime_error("referinta: " + p.readAllStandardError().toStdString());
        return double(t.nsecsElapsed()) / 1e6;
    }
    void backup(const QString& dataFolder) {
        backupMs.push_back(shell(dataFolder, "tar -cf - -T '" + list + "' | pigz -9 > '" + tgz + "'"));
    }
    void restore() {
        QDir(unpacked).removeRecursively();
        QDir().mkpath(unpacked);
        restoreMs.push_back(
            shell(unpacked, "pigz -dc '" + tgz + "' | tar -xf - && find . -type f -exec sync {} +"));
        QDir(unpacked).removeRecursively();
    }
};

const char* const kUsage =
    "usage: focuvia-bench --applications N --months M --out DIR [--runs R] [--only NAME]...\n"
    "       focuvia-bench --scale [--sizes 5000,20000,80000] --months M --out DIR [--runs R] [--only NAME]...\n"
    "  --scale runs the heaviest operations on a town of each size (in DIR-<size>) and prints\n"
    "  the growth of each from one size to the next.\n";

Args parse(const QStringList& args) {
    Args a;
    for (int i = 1; i < args.size(); i += 2) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (args[i] == "--scale") {
            a.scale = true;
            --i;  // no value
            continue;
        }
        const bool known = args[i] == "--applications" || args[i] == "--months" || args[i] == "--out" ||
                           args[i] == "--runs" || args[i] == "--only" || args[i] == "--sizes";
        if (!known || i + 1 >= args.size()) {
            std::fprintf(stderr, known ? "focuvia-bench: %s needs a value\n" : "focuvia-bench: unknown option %s\n",
                         qPrintable(args[i]));
            std::fputs(kUsage, stderr);
            std::exit(2);
        }
        if (args[i] == "--applications") a.applications = args[i + 1].toInt();
        else if (args[i] == "--months") a.months = args[i + 1].toInt();
        else if (args[i] == "--out") a.out = args[i + 1];
        else if (args[i] == "--runs") a.runs = args[i + 1].toInt();
        else if (args[i] == "--sizes") {
            a.sizes.clear();
            for (const QString& n : args[i + 1].split(',')) a.sizes.push_back(n.toInt());
        } else a.only << args[i + 1];
    }
    const bool sizesGood = std::all_of(a.sizes.begin(), a.sizes.end(), [](int n) { return n > 0; }) && a.sizes.size() >= 2;
    if (a.applications < 1 || a.months < 1 || a.runs < 1 || !sizesGood) {
        std::fprintf(stderr, "applications, months, runs and sizes must be positive (two sizes at least)\n");
        std::fputs(kUsage, stderr);
        std::exit(2);
    }
    return a;
}

// The whole scenario on one town; the lines of the operations run.
std::vector<Line> scenario(const Args& args) {
    Town town;
    town.a = args;
    town.lastKey = MonthKey("03.2030");
    town.firstKey = town.lastKey - town.a.months + 1;
    town.rows = qint64(town.a.applications) * town.a.months;
    town.make();
    const int runs = town.a.runs;
    const Workplace& w = town.w;
    const QString src = FOCUVIA_SOURCE_DIR;
    for (const char* model : {"Stat.xlsx", "Stabilire.rtf", "Anexa14.xlsx", "Anexa15.xlsx", "Anexa16.xlsx", "Anexa17.xlsx"})
        if (!QFile::exists(w.dataFile(model))) QFile::copy(src + "/resources/files/models/" + model, w.dataFile(model));
    const int key = town.lastKey;
    const int n = town.a.applications;
    std::vector<Line> lines;

    LastMessageOperator op;
    {
        startup::StartupView view;
        admin::AdministrationValues admin;
        Workplace sw;
        lines.push_back(measure("Pornire (pasii de date)", runs, [&] {
            const auto r = startup::runStartup(environment(town.a.out), sw, admin, op, view);
            if (r.outcome != startup::Outcome::ShowMainWindow) throw std::runtime_error(op.last.toStdString());
            return town.rows;
        }, {}, {"sqlite3: open, read the schema and the last row of both tables", [&] {
            sqlite3* d = nullptr;
            sqlite3_open_v2(town.sqlitePath().toUtf8().constData(), &d, SQLITE_OPEN_READWRITE, nullptr);
            sqliteRows(d, "SELECT MAX(rowid) FROM Cereri");
            sqliteRows(d, "SELECT MAX(rowid) FROM Oameni");
            sqlite3_close(d);
        }}));
        // The first start of a new week packs Cereri, Oameni and the change log: the week
        // of the last packing is forgotten before each run.
        auto forgetPacking = [&] { Settings(w).writeFixed("CONST", "LASTPACK", 0); };
        forgetPacking();
        qint64 packed = 0, shrunk = 0;
        auto packingDay = [&] {
            const auto r = startup::runStartup(environment(town.a.out), sw, admin, op, view);
            if (r.outcome != startup::Outcome::ShowMainWindow) throw std::runtime_error(op.last.toStdString());
            packed = r.packed.size();
            shrunk = r.shrunk.size();
            return town.rows;
        };
        auto packedNote = [&] {
            if (!lines.back().skipped)
                lines.back().note = QString("%1 tabele impachetate, %2 cu randuri sterse").arg(packed).arg(shrunk);
        };
        // A week without deleted rows: the tables are looked through, none is written again.
        lines.push_back(measure("Pornire in ziua impachetarii", runs, packingDay, forgetPacking));
        packedNote();
        // A week with deleted rows in Cereri and Oameni, more than an office deletes in a
        // week: the last rows of each (as many as a month's applications) entered again and
        // their first copies deleted before each run (the first included: `measure` calls
        // its preparation only after a run), so that the pack leaves the tables as they were
        // made.
        const auto deleteLastRows = [&] {
            forgetPacking();
            Database d;
            for (const char* name : {"Cereri", "Oameni"}) {
                const QString t = Database::table(w.table(name));
                const qint64 last = d.scalar("SELECT MAX(rowid) FROM " + t).toLongLong();
                const qint64 from = std::max<qint64>(last - town.a.applications, 0);
                d.exec("INSERT INTO " + t + " SELECT * FROM " + t + " WHERE rowid > ?", {from});
                d.exec("DELETE FROM " + t + " WHERE rowid > ? AND rowid <= ?", {from, last});
            }
        };
        if (wanted("Pornire in ziua impachetarii (randuri sterse)")) deleteLastRows();
        lines.push_back(measure("Pornire in ziua impachetarii (randuri sterse)", runs, packingDay, deleteLastRows));
        packedNote();
        // The town goes on as on any other day of the week: packed this week.
        Settings(w).writeFixed("CONST", "LASTPACK", WeekNumber(QDate::currentDate()) * 10000);
    }
    Database db;
    Settings settings(w);
    aid::reloadBrackets(settings);
    QString month = town.workingText();
    reg::RegisterEnv env{db, w, settings, op, [&] { return month; }};
    sqlite3* native = nullptr;
    sqlite3_open(town.sqlitePath().toUtf8().constData(), &native);

    reg::RegisterList list(env);
    lines.push_back(measure("Deschide registrul lunii", runs, [&] {
        list.reload();
        for (int r = 0; r < 30 && r < list.count(); ++r)
            for (int c = 0; c < int(reg::gridColumns().size()); ++c) (void)list.cellText(r, c);
        return qint64(list.count());
    }, {}, {"sqlite3: the month's rows by name (index on the month)", [&] {
        sqliteRows(native, "SELECT * FROM Cereri WHERE LUNACRT=? ORDER BY SUBSEMN", [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, key); });
    }}));

    lines.push_back(measure("Cauta solicitant \"POP\"", runs, [&] {
        list.setSearch("P");
        list.setSearch("PO");
        list.setSearch("POP");
        const qint64 c = list.count();
        list.setSearch("");
        return c;
    }, {}, {"sqlite3: one query per keystroke (P, PO, POP)", [&] {
        for (const char* prefix : {"P%", "PO%", "POP%"})
            sqliteRows(native, "SELECT NRCRT FROM Cereri WHERE LUNACRT=? AND SUBSEMN LIKE ? ORDER BY SUBSEMN",
                       [&](sqlite3_stmt* st) {
                           sqlite3_bind_int(st, 1, key);
                           sqlite3_bind_text(st, 2, prefix, -1, SQLITE_STATIC);
                       });
    }}));

    reg::EditorMemory memory;
    int added = 0;
    // Numbers after the month's last one (a restored folder keeps earlier runs' rows).
    const qint64 firstFree =
        db.scalar("SELECT MAX(NR_CERE) FROM " + env.cereri() + " WHERE LUNACRT=?", {key}).toLongLong() + 1;
    // The first save of a session also builds the lookups of the columns its checks filter
    // (the second filter of a column builds it): it is timed apart, the later ones are the
    // operation's runs.
    const auto saveOne = [&] {
        reg::ApplicationEditor editor(env, memory);
        editor.openNew();
        reg::EditorForm& f = editor.form();
        f.cnpSol = cnpOf(50000 + ++added);
        f.subSemn = "ŢĂRANU ŞTEFAN";
        editor.applicantNameChanged();
        f.localit = "BÂRLAD";
        f.nrMembri = "3";
        f.venitTotal = "1500";
        f.furnizor = "ENEL ENERGIE";
        f.codClient = "12345";
        f.anulDec = "2029";
        f.nrCere = QString::number(firstFree + added);
        for (int m = 0; m < 3; ++m) editor.addMember({"ŢĂRANU MEMBRU", cnpOf(50000 + added), "500", m == 0 ? 0 : 3});
        if (!editor.save()) throw std::runtime_error(op.last.toStdString());
        reg::writeNewApplication(editor);
        return qint64(4);
    };
    QStringList firstSaves;
    if (wanted("Memoreaza cerere (3 membri)")) {
        for (int k = 0; k < 2; ++k) {
            QElapsedTimer t;
            t.start();
            saveOne();
            firstSaves << QString::number(double(t.nsecsElapsed()) / 1e6, 'f', 0);
        }
    }
    lines.push_back(measure("Memoreaza cerere (3 membri)", runs, saveOne, {}, {"sqlite3: one transaction of four inserts", [&] {
        sqlite3* d = native;
        sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(d, "INSERT INTO Cereri (NRCRT, LUNACRT, SUBSEMN, CNP, NR_CERE) VALUES (9999999, 0, 'X', '1', 1)",
                     nullptr, nullptr, nullptr);
        for (int m = 0; m < 3; ++m)
            sqlite3_exec(d, "INSERT INTO Oameni VALUES (9999999, 9999999, 'X', '1', 500, 'copil')", nullptr, nullptr, nullptr);
        sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    }, [&] {
        sqlite3_exec(native, "DELETE FROM Cereri WHERE NRCRT=9999999; DELETE FROM Oameni WHERE NRCRT=9999999", nullptr, nullptr, nullptr);
    }}));
    if (!firstSaves.isEmpty()) lines.back().note = "primele doua din sesiune: " + firstSaves.join(" si ") + " ms";

    const QDate dispDate(2030, 3, 20);
    lines.push_back(measure("Numeroteaza dispozitiile", runs, [&] {
        docs::NumberingInput in;
        in.from = 1;
        in.to = n + 1000;
        in.firstDisp = 1;
        in.date = dispDate;
        return qint64(docs::numberDispositions(db, w, op, key, in));
    }, {}, {"sqlite3: one UPDATE by rowid, numbers in application order", [&] {
        sqlite3* d = native;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(d, "UPDATE Cereri SET NR_DISP=CAST(m.n AS TEXT), DATADISP='2030-03-20' FROM (SELECT rowid AS id, ROW_NUMBER() OVER "
                           "(ORDER BY NR_CERE) AS n FROM Cereri WHERE LUNACRT=?1 AND NR_CERE BETWEEN 1 AND ?2) m WHERE Cereri.rowid=m.id",
                           -1, &st, nullptr);
        sqlite3_bind_int(st, 1, key);
        sqlite3_bind_int(st, 2, n + 1000);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }}));

    const int target = key + 1;
    lines.push_back(measure("Copiaza luna", runs, [&] {
        month = MonthText(target);
        const copy::CopyOutcome out = copy::copyFromMonth(env, key, town.workingText());
        month = town.workingText();
        if (!out.copied) throw std::runtime_error(op.last.toStdString());
        return qint64(out.applications + out.members);
    }, [&] {
        db.exec("DELETE FROM " + env.oameni() + " WHERE +NRCRT IN (SELECT NRCRT FROM " + env.cereri() + " WHERE LUNACRT=?)",
                {target});
        db.exec("DELETE FROM " + env.cereri() + " WHERE LUNACRT=?", {target});
    }, {"sqlite3: pairs, applications and members in one transaction (index on NRCRT)", [&] {
        sqlite3* d = native;
        const std::string k = std::to_string(key), t = std::to_string(target);
        sqlite3_exec(d, ("BEGIN; CREATE TEMP TABLE m AS SELECT NRCRT AS O, NRCRT + 10000000 AS N FROM Cereri WHERE LUNACRT=" + k +
                         "; INSERT INTO Cereri SELECT N, LUNADEC, " + t + ", SUBSEMN, CNP, LOCALIT, ADRESA, NR_MEMBRI, TVENIT, VENITM,"
                         " L416, ASF, CUAJUT, SUMAL, TITG, CNPG, FURNG, CODCLG, PODG, SUMAG, TITE, CNPE, FURNE, CODCLE, PODE, SUMAE,"
                         " TITT, CNPT, FURNT, CODCLT, SUMAT, CUANTUM, NR_LUNI, TOTAL, NR_DISP, NR_CERE, DATACERE, DATADISP, STATUT,"
                         " CUMODIF, MOTIVR, STCIV, SITSCOL, NRCAM, ASIG, COPII14, COPII18, SITPROF FROM Cereri JOIN m ON NRCRT=O;"
                         " INSERT INTO Oameni SELECT NROM + 100000000, N, TITULAR, CNP, VENIT, CALITATE FROM Oameni JOIN m ON NRCRT=O;"
                         " DROP TABLE m; COMMIT;").c_str(), nullptr, nullptr, nullptr);
    }, [&] {
        const std::string t = std::to_string(target);
        sqlite3_exec(native, ("DELETE FROM Oameni WHERE NRCRT IN (SELECT NRCRT FROM Cereri WHERE LUNACRT=" + t + "); DELETE FROM Cereri WHERE LUNACRT=" + t).c_str(),
                     nullptr, nullptr, nullptr);
    }}));

    const QString out = town.a.out + "/out";
    QDir().mkpath(out);
    // the documents written: the approved applications numbered in the range (counted
    // apart from the timed runs)
    const QString dispositionsSql = QString("SELECT ") + docs::kDispositionColumns + " FROM " + env.cereri() +
                                    " WHERE CAST(NR_DISP AS FLOAT)>=? AND CAST(NR_DISP AS FLOAT)<=? AND LUNACRT=?"
                                    " AND STATUT='APROBAT' ORDER BY NR_DISP";
    const qint64 approved = wanted("Dispozitii separate (RTF)")
                                ? db.query(dispositionsSql, {1, n + 1000, key}).rowCount()
                                : 0;
    QByteArray referenceCount;
    lines.push_back(measure("Dispozitii separate (RTF)", runs, [&] {
        docs::ListingOptions o;
        o.open = false;
        o.output = out + "/Dispozitii.rtf";
        if (docs::listSeparateDispositions(db, w, settings, op, aid::loadedBrackets(), key, docs::DispositionKind::Stabilire,
                                           {1, n + 1000, QDate(2030, 4, 1)}, o)
                .isEmpty())
            throw std::runtime_error(op.last.toStdString());
        return approved;
    }, {}, {"C: sqlite3 SELECT *, the model cut once, one buffered write", [&] {
        referenceCount = runReference("ref_dispositions_rtf", {town.sqlitePath(), w.dataFile("Stabilire.rtf"),
                                                               QString::number(key), out + "/Dispozitii-referinta.rtf"});
    }}));
    if (!lines.back().skipped) {
        // what remains of the program's time besides its reading: the same query alone
        std::vector<double> reads;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            (void)db.keep(dispositionsSql, {1, n + 1000, key});
            reads.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        lines.back().note = QString("citirea singura: %1 ms").arg(median(reads), 0, 'f', 1);
        if (referenceCount.toLongLong() != approved)
            lines.back().note += QString("; referinta: %1 documente").arg(QString::fromLatin1(referenceCount));
    }

    const qint64 eligible = db.scalar("SELECT COUNT(*) FROM " + env.cereri() + " WHERE LUNACRT=? AND (STATUT='APROBAT' OR STATUT='MODIFICAT')", {key}).toLongLong();
    // The last run's workbooks are kept (DIR/out/Stat.xlsx, DIR/ref/Stat.xlsx and the AJPIS
    // folders) for comparing them part by part between builds.
    const QString refOut = town.a.out + "/ref";
    QDir().mkpath(refOut);
    QString madeStatement;
    lines.push_back(measure("Situatie plati", runs, [&] {
        statement::Selection s;
        s.period = "Situatie pe luna " + town.workingText();
        madeStatement = statement::buildPaymentStatement(db, w, settings, key, s);
        return eligible;
    }, [&] {
        QFile::remove(out + "/Stat.xlsx");
        QFile::rename(madeStatement, out + "/Stat.xlsx");
    }, {"C + libxlsxwriter", {}, {}, [&] {
        QFile::remove(refOut + "/Stat.xlsx");
        return referenceRun("ref_statement", {town.sqlitePath(), QString::number(key), refOut + "/Stat.xlsx"});
    }}));

    const agency::TemplateSource templates{src + "/resources/files/templates"};
    const agency::Period period{QDate(2029, 11, 1), QDate(2030, 3, 31)};
    const qint64 periodRows = wanted("Pachet AJPIS (5 luni)")
                                  ? db.scalar("SELECT COUNT(*) FROM " + env.cereri() + " WHERE LUNACRT BETWEEN ? AND ?",
                                              {key - 4, key}).toLongLong()
                                  : 0;
    QStringList brackets;
    for (int b = 1; b <= 11; ++b) {
        const agency::BracketBounds bb = agency::bracketBounds(aid::loadedBrackets(), b);
        brackets << QString("%1:%2:%3").arg(bb.lo).arg(bb.hi).arg(aid::loadedBrackets().amount(b));
    }
    lines.push_back(measure("Pachet AJPIS (5 luni)", runs, [&] {
        agency::AjpisInput in;
        in.monthText = town.workingText();
        in.monthKey = key;
        in.period = period;
        in.reportFolder = agency::prepareReportFolder(op, out).value_or(QString());
        in.brackets = aid::loadedBrackets();
        in.templates = templates;
        const auto r = agency::buildAjpisPackage(db, w, settings, op, in);
        if (r.files.isEmpty()) throw std::runtime_error(op.last.toStdString());
        return periodRows;
    }, {}, {"C + libxlsxwriter", {}, {}, [&] {
        QDir(refOut + "/ajpis").removeRecursively();
        QDir().mkpath(refOut + "/ajpis");
        return referenceRun("ref_ajpis", {town.sqlitePath(), QString::number(key), QString::number(key - 4),
                                          QString::number(key), refOut + "/ajpis", brackets.join(',')});
    }}));

    QString anpisFile;
    lines.push_back(measure("XML ANPIS", runs, [&] {
        agency::AnpisInput in;
        in.monthKey = key;
        in.monthText = town.workingText();
        in.folder = out;
        anpisFile = agency::exportAnpisXml(db, w, settings, op, in);
        if (anpisFile.isEmpty()) throw std::runtime_error(op.last.toStdString());
        return qint64(0);
    }, {}, {"C: sqlite3 and one buffered stdio stream", [&] {
        referenceCount = runReference("ref_anpis_xml", {town.sqlitePath(), QString::number(key), out + "/Anpis-referinta.xml"});
    }}));
    if (!lines.back().skipped) {
        // the applications the file really holds, one <cereri> each (counted after the runs)
        QFile xml(anpisFile);
        if (xml.open(QIODevice::ReadOnly)) lines.back().rows = xml.readAll().count("<cereri ");
        if (referenceCount.toLongLong() != lines.back().rows)
            lines.back().note += QString("referinta: %1 cereri").arg(QString::fromLatin1(referenceCount));
    }

    lines.push_back(measure("Pachet Trezorerie", runs, [&] {
        treasury::Input in;
        in.monthKey = key;
        in.transfer = QDate(2030, 3, 25);
        in.reportFolder = treasury::prepareFolder(op, out).value_or(QString());
        in.templates = templates;
        return qint64(treasury::buildTreasuryPackage(db, w, settings, op, in).count);
    }));

    qint64 bytes = 0;
    for (const QString& f : backup::ListDataFiles(w.dataFolder)) bytes += QFileInfo(f).size();
    const QString archive = town.a.out + "/Salvare.VX3";
    ArchiveReference ref;
    const bool haveReference = ref.prepare(w.dataFolder, town.a.out);
    lines.push_back(measure(
        "Salvare (arhiva VX3)", runs,
        [&] {
            QFile::remove(archive);
            if (!backup::SaveDataTo(w, op, archive)) throw std::runtime_error(op.last.toStdString());
            return bytes >> 20;
        },
        [&] {
            if (haveReference) ref.backup(w.dataFolder);
        }));
    if (!lines.back().skipped) {
        lines.back().note = QString("MB de date; arhiva %1 MB").arg(QFileInfo(archive).size() >> 20);
        if (haveReference) {
            lines.back().referenceMs = median(ref.backupMs);
            lines.back().reference = "tar | pigz -9";
            lines.back().note += QString("; referinta %1 MB").arg(QFileInfo(ref.tgz).size() >> 20);
        }
    }
    if (wanted("Restaurare") && !QFileInfo::exists(archive) && !backup::SaveDataTo(w, op, archive))
        std::fprintf(stderr, "the archive to restore could not be written: %s\n", qPrintable(op.last));
    if (haveReference && wanted("Restaurare") && !QFileInfo::exists(ref.tgz)) ref.backup(w.dataFolder);
    lines.push_back(measure(
        "Restaurare", runs,
        [&] {
            if (!backup::RestoreFromArchive(w, op, archive)) throw std::runtime_error(op.last.toStdString());
            return bytes >> 20;
        },
        [&] {
            if (haveReference) ref.restore();
        }));
    lines.back().note = "MB de date";
    if (haveReference && !lines.back().skipped) {
        lines.back().referenceMs = median(ref.restoreMs);
        lines.back().reference = "pigz -dc | tar x, then sync of the written files";
        QDir(ref.unpacked).removeRecursively();
    }
    sqlite3_close(native);
    return lines;
}

QString ratioText(const Line& l) {
    if (l.referenceMs <= 0) return {};
    return QString::number(l.medianMs / l.referenceMs, 'f', 2);
}

void printTable(const Args& a, const std::vector<Line>& lines) {
    const qint64 rows = qint64(a.applications) * a.months;
    std::printf("\n%d applications a month, %d months (%lld applications, %lld members), median of %d runs\n\n",
                a.applications, a.months, (long long)rows, (long long)rows * 3, a.runs);
    std::printf("| Operation | Rows | Median ms | Reference ms | Ratio | Peak MB | Own MB | Reference | Note |\n"
                "|---|---:|---:|---:|---:|---:|---:|---|---|\n");
    for (const Line& l : lines)
        if (!l.skipped)
            std::printf("| %s | %lld | %.1f | %s | %s | %.0f | %.0f | %s | %s |\n", qPrintable(l.operation),
                        (long long)l.rows, l.medianMs,
                        l.referenceMs < 0 ? "" : qPrintable(QString::number(l.referenceMs, 'f', 1)),
                        qPrintable(ratioText(l)), l.peak, l.own, qPrintable(l.reference), qPrintable(l.note));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Args args = parse(app.arguments());
    g_only = args.only;
    if (!args.scale) {
        printTable(args, scenario(args));
        return 0;
    }
    // --scale: one town of each size, the heaviest operations on each, then their growth
    if (g_only.isEmpty()) g_only = kHeavy;
    std::vector<std::vector<Line>> bySize;
    for (int size : args.sizes) {
        Args one = args;
        one.applications = size;
        one.out = args.out + "-" + QString::number(size);
        std::fprintf(stderr, "%d applications a month in %s\n", size, qPrintable(one.out));
        bySize.push_back(scenario(one));
        printTable(one, bySize.back());
    }
    std::printf("\nGrowth (%d months; ms, and each size's time over the one before)\n\n| Operation |", args.months);
    for (int size : args.sizes) std::printf(" %d ms |", size);
    for (size_t k = 1; k < args.sizes.size(); ++k) std::printf(" %d/%d |", args.sizes[k], args.sizes[k - 1]);
    std::printf("\n|---|");
    for (size_t k = 0; k < 2 * args.sizes.size() - 1; ++k) std::printf("---:|");
    std::printf("\n");
    for (size_t i = 0; i < bySize[0].size(); ++i) {
        if (bySize[0][i].skipped) continue;
        std::printf("| %s |", qPrintable(bySize[0][i].operation));
        for (const auto& lines : bySize) std::printf(" %.1f |", lines[i].medianMs);
        for (size_t k = 1; k < bySize.size(); ++k)
            std::printf(" %.2f |", bySize[k - 1][i].medianMs > 0 ? bySize[k][i].medianMs / bySize[k - 1][i].medianMs : 0.0);
        std::printf("\n");
    }
    return 0;
}
