// Start-up to the moment the main window is shown, on a data folder whose Cereri holds
// 1,000,000 rows, in a week when no packing is due (goal: under 1 s).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "core/QuietOperator.h"
#include "services/startup/Startup.h"
#include "support/CereriGenerator.h"

using namespace focuvia;

namespace {

startup::StartupEnvironment environment(const QString& root) {
    startup::StartupEnvironment e;
    e.programFolder = root + "/prog";
    e.machineSettingsFolders = {root + "/etc"};
    e.homeFolder = root + "/home";
    e.dataHome = root + "/share";
    e.operatorText = "BENCH - bench";
    e.startProcess = [](const QString&, const QStringList&, const QString&) { return true; };
    return e;
}

void BM_StartupMillionApplications(benchmark::State& state) {
    QTemporaryDir root;
    QuietOperator op;
    startup::StartupView view;
    Workplace w;
    admin::AdministrationValues admin;
    // A first start makes the folder and records this week's packing.
    if (startup::runStartup(environment(root.path()), w, admin, op, view).outcome !=
        startup::Outcome::ShowMainWindow) {
        state.SkipWithError("first start failed");
        return;
    }
    bench::CereriGenerator().writeDbf(w.table("Cereri"), 1000000);
    for (auto _ : state) {
        const auto result = startup::runStartup(environment(root.path()), w, admin, op, view);
        if (result.outcome != startup::Outcome::ShowMainWindow || !result.packed.isEmpty()) {
            state.SkipWithError("start failed or packed");
            return;
        }
    }
}
BENCHMARK(BM_StartupMillionApplications)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
