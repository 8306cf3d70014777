// Settings and counters: one value read from a shared settings file of a usual size, one
// value written (lock, read, atomic replace), one counter taken, the counters of a save
// taken in one step, one change-log entry.
// Files live in a fresh temporary folder.
#include "core/Settings.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"
#include "storage/Tables.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace focuvia;

namespace {

struct Folder {
    QTemporaryDir dir;
    Workplace w;
    Folder() {
        QDir(dir.path()).mkpath("Data");
        w = workplaceForDataFolder(dir.path() + "/Data");
        const Settings s(w);
        // About the keys a working data folder holds.
        for (int i = 1; i <= 11; ++i) {
            s.write("SETARI", QString("Lim%1").arg(i), QString::number(200 + 120 * i));
            s.write("SETARI", QString("Cu%1").arg(i), QString::number(500 - 50 * i));
        }
        for (int i = 0; i < 60; ++i) s.write("CODURIP", QString("LOCALITATEA %1").arg(i), QString::number(i));
        s.write("INDEX", "NRCRT", "1");
    }
};

void BM_ReadSetting(benchmark::State& state) {
    Folder f;
    const Settings s(f.w);
    for (auto _ : state) benchmark::DoNotOptimize(s.readNumber("SETARI", "Cu7"));
}
BENCHMARK(BM_ReadSetting);

void BM_WriteSetting(benchmark::State& state) {
    Folder f;
    const Settings s(f.w);
    int i = 0;
    for (auto _ : state) s.write("CONST", "PERSTAT", QString::number(++i));
}
BENCHMARK(BM_WriteSetting);

void BM_NextId(benchmark::State& state) {
    Folder f;
    const Settings s(f.w);
    for (auto _ : state) benchmark::DoNotOptimize(NextId(s, "NRCRT"));
}
BENCHMARK(BM_NextId);

// What an accepted save of a new application with five members takes: NR_CERE stored,
// NRCRT, IDLOG and five NROM values, in one locked step.
void BM_SaveCounters(benchmark::State& state) {
    Folder f;
    const Settings s(f.w);
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(UpdateCounters(s, {{"NRCRT", 1}, {"IDLOG", 1}, {"NROM", 5}}, {{"NR_CERE", ++n}}));
}
BENCHMARK(BM_SaveCounters);

void BM_AddLog(benchmark::State& state) {
    Folder f;
    Database db;
    CreateMissingTables(db, f.w);
    for (auto _ : state) AddLog(db, f.w, "Modificare Cerere 12 - POPESCU ION");
}
BENCHMARK(BM_AddLog);

}  // namespace

BENCHMARK_MAIN();
