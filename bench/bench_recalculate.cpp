// The batch recomputation of a working month of 20,000 applications (goal: under 2 s),
// in a data folder that also holds another month of the same size.
#include "applications/aid/Aid.h"
#include "core/QuietOperator.h"
#include "core/Workplace.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace focuvia;

namespace {

// n applications in month key `month`, with mixed statuses, incomes, months and supplements.
void fillMonth(Database& db, const Workplace& w, int month, int first, int n) {
    db.exec("INSERT INTO " + Database::table(w.table("Cereri")) +
                " (NRCRT, LUNACRT, SUBSEMN, CNP, STATUT, TVENIT, NR_MEMBRI, VENITM, NR_LUNI, CUAJUT,"
                " CUANTUM, TOTAL, SUMAL, SUMAG, SUMAT, SUMAE)"
                " WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i + 1 < ?)"
                " SELECT ? + i, ?, 'NUME PRENUME ' || i, '1800101221144',"
                " CASE i % 7 WHEN 0 THEN 'RESPINS' WHEN 1 THEN 'MODIFICAT' ELSE 'APROBAT' END,"
                " (i % 53) * 97.35, 1 + i % 5, 0, i % 6, 'X', 0, 0,"
                " CASE WHEN i % 3 = 0 THEN 20 ELSE 0 END, CASE WHEN i % 4 = 0 THEN 10 ELSE 0 END,"
                " 0, CASE WHEN i % 2 = 0 THEN 30 ELSE 0 END FROM c",
            {n, first, month});
}

void BM_RecalculateMonth(benchmark::State& state) {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Data");
    const Workplace w = workplaceForDataFolder(dir.path() + "/Data");
    const int n = int(state.range(0));
    {
        Database db;
        CreateMissingTables(db, w);
        fillMonth(db, w, 24285, 1, n);
        fillMonth(db, w, 24286, n + 1, n);
    }
    QuietOperator op;
    bool flip = false;
    for (auto _ : state) {
        // Alternate two tables so that every run rewrites every row of the month.
        aid::BracketTable t;
        t.setAmountText(1, flip ? "510" : "500");
        t.indE2 = flip ? 71 : 70;
        flip = !flip;
        Database db;
        const int rows = aid::recalculateMonth(db, w, op, t, "11.2023");
        if (rows != n) state.SkipWithError("the recomputation did not run to its end");
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_RecalculateMonth)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
