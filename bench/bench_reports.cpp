// The spreadsheet writer and the agency reports on large inputs.
//   FillRows20000x15  - 20,000 records into a marker row of 15 columns of a small model,
//                       written to disk (peak memory reported as max_rss_mb)
//   AjpisPackage      - the whole AJPIS package for a five-month period of 20,000
//                       applications a month (100,000 rows in the period) in a Cereri
//                       table of 1,000,000 rows (FOCUVIA_BENCH_ROWS)
//   AnpisXml          - the ANPIS XML of a month with 20,000 applications and 60,000 members
// The data folder is made once in FOCUVIA_BENCH_DIR/reports (default
// /tmp/focuvia-bench/reports) and kept.
#include "support/BenchFolder.h"
#include "support/CereriGenerator.h"

#include "applications/aid/Aid.h"
#include "core/ConsoleOperator.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "reports/agency/AjpisReport.h"
#include "reports/agency/AnpisExport.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "storage/Tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace focuvia;

namespace {

// Goes into the marker together with the row count, and that marker decides whether the kept
// folder is used again. Raise it when make() writes different data, or old tables go on being
// measured.
constexpr int kVersion = 1;
constexpr int kMonthApps = 20000;
constexpr int kPeriodMonths = 5;
// Works out to 24360. A month key is year * 12 + month - 1, so adding 0 to 4 steps through the
// period and 24364 is the month named by kWorking, the only one given members.
const int kFirstKey = 1 + 12 * 2030 - 1;  // 01.2030 .. 05.2030, outside the generator's months
const QString kWorking = "05.2030";

// The source tree, for the models and templates the benchmarks fill.
QString sourceDir() { return QFileInfo(QString(__FILE__)).absolutePath() + "/.."; }

// Linux gives ru_maxrss in kilobytes. It is the high-water mark of the whole process and does not
// fall, so a benchmark's figure also includes the peak of those run before it. Run one alone to
// get its own peak.
double maxRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

struct Folder {
    Workplace w;
    int64_t rows = 0;

    Folder() {
        rows = bench::benchRows();
        w = bench::benchWorkplace("reports");
        const bench::MadeMarker marker(w.programFolder, rows, kVersion);
        // The marker is written only after make() returns, so a generation that was interrupted is
        // done again on the next run.
        if (!marker.current()) {
            make();
            marker.write();
        }
        // The settings are written on every run, also into a kept folder, so changing them here
        // needs no new generation.
        Settings s(w);
        s.write("SETARI", "JUDET", "VASLUI");
        s.write("SETARI", "CODJUD", "37");
        s.write("SETARI", "PRIMARIA", "ZORLENI");
        // AnpisXml deletes an output file whose name contains this number, so change the two
        // together.
        s.write("SETARI", "SIRUES", "12345678");
        // A model already in the data folder is left as it is, even when the one in the source
        // tree has changed since.
        for (const char* model : {"Anexa14.xlsx", "Anexa15.xlsx", "Anexa16.xlsx", "Anexa17.xlsx"})
            if (!QFile::exists(w.dataFile(model)))
                QFile::copy(sourceDir() + "/resources/files/models/" + model, w.dataFile(model));
    }

    void make() {
        std::fprintf(stderr, "generating %lld rows in %s ...\n", (long long)rows, qPrintable(w.dataFolder));
        for (const char* t : {"Cereri.dbf", "Oameni.dbf", "LOG.DBF"}) QFile::remove(w.dataFile(t));
        Database db;
        CreateMissingTables(db, w);
        db.reset();
        // CreateMissingTables supplies Oameni and the other tables, but Cereri is replaced by one
        // laid out from the generator's own columns, so that the positions in gen.row() match the
        // fields encode() fills.
        QFile::remove(w.table("Cereri"));
        bench::CereriGenerator gen;
        dbf::DbfFile::create(w.table("Cereri"), dbf::fieldsFrom(bench::CereriGenerator::columns(), w.table("Cereri")));
        auto file = dbf::DbfFile::open(w.table("Cereri"));
        const std::vector<dbf::Field>& laid = file->fields();
        std::string rec(file->header().recordLength, ' ');
        file->lockWrite();
        // With 1,000,000 rows the period is the last 100,000 and others is 900,000. With 50,000
        // rows others is -50,000, so every row falls in the period and n starts at 50,000, which
        // still fills the last month completely.
        const int64_t period = int64_t(kMonthApps) * kPeriodMonths, others = rows - period;
        for (int64_t i = 0; i < rows; ++i) {
            auto v = gen.row(i);
            if (i >= others) {  // the period: 20,000 applications in each of its months
                // For row 920,005, n is 20,005: the month key becomes 24361 (February) and the
                // application number 6. Numbers restart at 1 in each month.
                const int n = int(i - others);
                v[2] = dbf::Value::ofInt(kFirstKey + n / kMonthApps);
                v[35] = dbf::Value::ofInt(n % kMonthApps + 1);
            }
            bench::CereriGenerator::encode(laid, v, rec);
            file->stageAppend(reinterpret_cast<const unsigned char*>(rec.data()));
        }
        file->commit();
        file->unlock();
        // The reference `laid` points into this file object, so nothing may use it from here on.
        file.reset();
        // Three members for each application of the working month (the period's last).
        auto om = dbf::DbfFile::open(w.table("Oameni"));
        const std::vector<dbf::Field> ofields = om->fields();
        std::string orec(om->header().recordLength, ' ');
        om->lockWrite();
        // Application ids are the row index plus one. With 1,000,000 rows this is 980,000, so
        // members 0 to 2 belong to application 980,001 and the last three to 1,000,000. The first
        // member of each three is the beneficiary.
        const int64_t firstWorking = rows - kMonthApps;
        for (int n = 0; n < kMonthApps * 3; ++n) {
            std::vector<dbf::Value> v{dbf::Value::ofInt(n + 1), dbf::Value::ofInt(firstWorking + n / 3 + 1),
                                      dbf::Value::ofText("MEMBRU NUMAR" + std::to_string(n)),
                                      dbf::Value::ofText("1800101123456"), dbf::Value::ofReal(100.5),
                                      dbf::Value::ofText(n % 3 == 0 ? "beneficiar" : "copil")};
            bench::CereriGenerator::encode(ofields, v, orec);
            om->stageAppend(reinterpret_cast<const unsigned char*>(orec.data()));
        }
        om->commit();
        om->unlock();
    }
};

// Built at the first call, so running only FillRows20000x15 generates no tables. The callers ask
// for it before their timed loops.
Folder& folder() {
    static Folder f;
    return f;
}

void FillRows20000x15(benchmark::State& state) {
    QTemporaryDir tmp;
    const QString model = sourceDir() + "/tests/data/xlsx/model.xlsx";
    QStringList cols;
    for (int c = 0; c < 15; ++c) cols << QString("C%1").arg(c);
    std::vector<QVariantList> rows;
    for (int r = 0; r < 20000; ++r) {
        QVariantList v;
        v << QString("TITULAR %1").arg(r) << qint64(r) << QString("2023-11-05");
        // Odd columns hold text and even ones a real number, so both kinds of cell are written: in
        // row 2, C3 is "text 3" and C4 is 7.0.
        for (int c = 3; c < 15; ++c) v << (c % 2 ? QVariant(QString("text %1").arg(c)) : QVariant(r * 1.5 + c));
        rows.push_back(v);
    }
    // The first three names replace C0 to C2, which leaves 15 names in the order the values were
    // added above.
    const ResultSet rs(QStringList{"TITULAR", "SUMA", "DATA"} + cols.mid(3), std::move(rows));
    for (auto _ : state) {
        XlsxTemplate x;
        x.openTemplate(model, tmp.path());
        // A marker row of 15 columns: the model's row widened with more markers.
        for (int c = 10; c <= 16; ++c) x.setCell(11, c, QString("#C%1").arg(c - 7));
        x.fillRows(rs);
        // Opening the model, filling it and deleting the result are all inside the timed loop.
        // Only building the result set is left out.
        QFile::remove(x.finishWorkbook());
    }
    state.counters["max_rss_mb"] = maxRssMb();
}
BENCHMARK(FillRows20000x15)->Unit(benchmark::kMillisecond)->Iterations(3);

void AjpisPackage(benchmark::State& state) {
    Folder& f = folder();
    Database db;
    Settings s(f.w);
    ConsoleOperator op(ResultDa);
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder for each run. It is created while timing is paused, but its destructor runs
        // at the end of the loop body, after ResumeTiming, so deleting the package is part of the
        // measured time.
        QTemporaryDir out;
        agency::AjpisInput in;
        in.monthText = kWorking;
        in.monthKey = MonthKey(kWorking);
        in.period = {QDate(2030, 1, 1), QDate(2030, 5, 31)};
        in.reportFolder = *agency::prepareReportFolder(op, out.path());
        in.templates.folder = sourceDir() + "/resources/files/templates";
        state.ResumeTiming();
        const auto r = agency::buildAjpisPackage(db, f.w, s, op, in);
        benchmark::DoNotOptimize(r.files.size());
    }
    state.counters["max_rss_mb"] = maxRssMb();
}
BENCHMARK(AjpisPackage)->Unit(benchmark::kMillisecond)->Iterations(2);

void AnpisXml(benchmark::State& state) {
    Folder& f = folder();
    Database db;
    Settings s(f.w);
    ConsoleOperator op(ResultDa);
    QTemporaryDir out;
    for (auto _ : state) {
        state.PauseTiming();
        // The output folder is shared by all the runs, so the previous run's file is removed
        // untimed and each export starts without it.
        QFile::remove(out.path() + "/Date_12345678v2.xml");
        state.ResumeTiming();
        agency::AnpisInput in;
        in.monthText = kWorking;
        in.monthKey = MonthKey(kWorking);
        in.folder = out.path();
        benchmark::DoNotOptimize(agency::exportAnpisXml(db, f.w, s, op, in));
    }
    state.counters["max_rss_mb"] = maxRssMb();
}
BENCHMARK(AnpisXml)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the library's own options out of argv. Any others stay there and are ignored.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
