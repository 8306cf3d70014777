// The register on a large data folder: a Cereri table of 1,000,000 rows (FOCUVIA_BENCH_ROWS)
// whose working month holds 20,000 applications with 60,000 members, made once in
// FOCUVIA_BENCH_DIR/register (default /tmp/focuvia-bench/register) and kept.
//   OpenRegister    - the list query of the month and the grid's first screen of cells
//   SearchKeystroke - one keystroke in "Cauta Solicitant" over the 20,000 rows
//   SaveApplication - the editor's save checks and the writes of a new application with
//                     five members
//   SaveAfterOtherWorkstation - the same when another workstation changed Cereri and
//                     Oameni since the last read
//   CopyMonth       - the 20,000 applications and 60,000 members copied into an empty month
//                     (the copy is taken back between iterations, untimed)
#include "support/BenchFolder.h"
#include "support/CereriGenerator.h"

#include "applications/fields/Cnp.h"
#include "applications/register/ApplicationEditor.h"
#include "applications/register/RegisterList.h"
#include "core/ConsoleOperator.h"
#include "core/Helpers.h"
#include "periods/copy/MonthCopy.h"
#include "storage/Counters.h"
#include "storage/Tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

using namespace focuvia;

namespace {

constexpr int kVersion = 2;
constexpr int kMonthApps = 20000;
const QString kWorking = "01.2030";  // outside the generator's months
const QString kTarget = "02.2030";

QString cnpOf(int n) {
    const QString first = QString("1800101%1").arg(n % 100000, 5, 10, QChar('0'));
    return first + QString::number(fields::cnpControlDigit(first));
}

struct Folder {
    Workplace w;
    int64_t rows = 0;

    Folder() {
        rows = bench::benchRows();
        w = bench::benchWorkplace("register");
        const bench::MadeMarker marker(w.programFolder, rows, kVersion);
        if (marker.current()) return;
        make();
        marker.write();
    }

    void make() {
        std::fprintf(stderr, "generating %lld rows in %s ...\n", (long long)rows, qPrintable(w.dataFolder));
        for (const char* t : {"Cereri.dbf", "Oameni.dbf", "LOG.DBF", "Focuvia.set"}) QFile::remove(w.dataFile(t));
        Database db;
        CreateMissingTables(db, w);
        db.reset();
        QFile::remove(w.table("Cereri"));
        bench::CereriGenerator gen;
        const auto fields = dbf::fieldsFrom(bench::CereriGenerator::columns(), w.table("Cereri"));
        dbf::DbfFile::create(w.table("Cereri"), fields);
        auto file = dbf::DbfFile::open(w.table("Cereri"));
        const std::vector<dbf::Field>& laid = file->fields();  // with their offsets
        std::string rec(file->header().recordLength, ' ');
        file->lockWrite();
        const int64_t others = rows - kMonthApps;
        const int key = MonthKey(kWorking);
        for (int64_t i = 0; i < rows; ++i) {
            auto v = gen.row(i);
            if (i >= others) {  // the working month: live applications with unique codes
                const int n = int(i - others);
                v[2] = dbf::Value::ofInt(key);
                v[4] = dbf::Value::ofText(cnpOf(n).toStdString());
                v[35] = dbf::Value::ofInt(n + 1);
                v[38] = dbf::Value::ofText("APROBAT");
            }
            bench::CereriGenerator::encode(laid, v, rec);
            file->stageAppend(reinterpret_cast<const unsigned char*>(rec.data()));
        }
        file->commit();
        file->unlock();
        file.reset();
        // Three members for each application of the working month.
        auto om = dbf::DbfFile::open(w.table("Oameni"));
        const std::vector<dbf::Field> ofields = om->fields();
        std::string orec(om->header().recordLength, ' ');
        om->lockWrite();
        for (int n = 0; n < kMonthApps * 3; ++n) {
            const int app = n / 3;
            std::vector<dbf::Value> v{dbf::Value::ofInt(n + 1), dbf::Value::ofInt(others + app + 1),
                                      dbf::Value::ofText("MEMBRU " + std::to_string(n)),
                                      dbf::Value::ofText(cnpOf(app).toStdString()), dbf::Value::ofReal(100.5),
                                      dbf::Value::ofText(n % 3 == 0 ? "beneficiar" : "copil")};
            bench::CereriGenerator::encode(ofields, v, orec);
            om->stageAppend(reinterpret_cast<const unsigned char*>(orec.data()));
        }
        om->commit();
        om->unlock();
        Settings s(w);
        s.write("VARIABILE", "LUNA_LUCRU", kWorking);
        SetCounter(s, "NRCRT", rows + 1);
        SetCounter(s, "NROM", kMonthApps * 3 + 1);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

struct Env {
    Database db;
    Settings settings{folder().w};
    ConsoleOperator op{ResultDa};
    QString month = kWorking;
    reg::RegisterEnv env{db, folder().w, settings, op, [this] { return month; }};
};

void OpenRegister(benchmark::State& state) {
    Env e;
    reg::RegisterList list(e.env);
    for (auto _ : state) {
        list.reload();
        for (int r = 0; r < 30 && r < list.count(); ++r)
            for (int c = 0; c < int(reg::gridColumns().size()); ++c) benchmark::DoNotOptimize(list.cellText(r, c));
    }
    state.counters["rows"] = list.count();
}

void SearchKeystroke(benchmark::State& state) {
    Env e;
    reg::RegisterList list(e.env);
    list.reload();
    const QStringList typed{"P", "PO", "POP", "POPE", ""};
    int i = 0;
    for (auto _ : state) {
        list.setSearch(typed[i++ % typed.size()]);
        benchmark::DoNotOptimize(list.count());
    }
}

// otherWorkstation: before each save another connection (a second workstation on the
// shared folder) changes an application and a member of the register, untimed, so the
// save finds both tables changed since it last read them.
void saveApplications(benchmark::State& state, bool otherWorkstation) {
    Env e;
    std::unique_ptr<Env> other;
    if (otherWorkstation) other = std::make_unique<Env>();
    reg::EditorMemory memory;
    // Codes and numbers not used by earlier runs on the same folder.
    int n = int(PeekCounter(e.settings, "NRCRT") % 40000) + 30000;
    qint64 checks = 0, writes = 0;  // the save checks and the writes, apart
    for (auto _ : state) {
        state.PauseTiming();
        reg::ApplicationEditor editor(e.env, memory);
        editor.openNew();
        reg::EditorForm& f = editor.form();
        f.cnpSol = cnpOf(++n);
        f.subSemn = "BENCH NOU";
        editor.applicantNameChanged();
        f.localit = "VASLUI";
        f.nrMembri = "5";
        f.venitTotal = "1000";
        f.furnizor = "ENEL ENERGIE";
        f.codClient = "12345";
        f.anulDec = "2030";
        f.nrCere = QString::number(PeekCounter(e.settings, "NRCRT") + 100000);
        for (int m = 0; m < 5; ++m) {
            reg::MemberInput in{"BENCH MEMBRU", cnpOf(n), "200", m == 0 ? 0 : 3};
            editor.addMember(in);
        }
        if (other) {
            other->db.exec("UPDATE " + other->env.cereri() + " SET ADRESA=? WHERE NRCRT=?", {QString("STR. %1").arg(n), 1});
            other->db.exec("UPDATE " + other->env.oameni() + " SET VENIT=? WHERE NROM=?", {n % 1000, 1});
        }
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        if (!editor.save()) {
            state.SkipWithError("save refused");
            break;
        }
        checks += t.nsecsElapsed();
        t.restart();
        reg::writeNewApplication(editor);
        writes += t.nsecsElapsed();
    }
    state.counters["checks_ms"] = benchmark::Counter(double(checks) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["writes_ms"] = benchmark::Counter(double(writes) / 1e6, benchmark::Counter::kAvgIterations);
}

void SaveApplication(benchmark::State& state) { saveApplications(state, false); }
void SaveAfterOtherWorkstation(benchmark::State& state) { saveApplications(state, true); }

void CopyMonth(benchmark::State& state) {
    Env e;
    const int target = MonthKey(kTarget);
    for (auto _ : state) {
        state.PauseTiming();
        e.month = kTarget;
        state.ResumeTiming();
        const copy::CopyOutcome out = copy::copyFromMonth(e.env, MonthKey(kWorking), kWorking);
        state.PauseTiming();
        if (!out.copied) {
            state.SkipWithError("copy refused");
            break;
        }
        state.counters["applications"] = out.applications;
        state.counters["members"] = out.members;
        e.db.exec("DELETE FROM " + e.env.oameni() + " WHERE +NRCRT IN (SELECT NRCRT FROM " + e.env.cereri() +
                  " WHERE LUNACRT=?)", {target});
        e.db.exec("DELETE FROM " + e.env.cereri() + " WHERE LUNACRT=?", {target});
        e.month = kWorking;
        state.ResumeTiming();
    }
}

BENCHMARK(OpenRegister)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveApplication)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SaveAfterOtherWorkstation)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(CopyMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    folder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
