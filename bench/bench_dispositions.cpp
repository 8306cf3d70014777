// The separate dispositions of a large month: 2,000 approved applications listed into one
// RTF document with the shipped model (the office's goal: under 2 s).
#include "applications/aid/Aid.h"
#include "core/ConsoleOperator.h"
#include "core/Settings.h"
#include "documents/Dispositions.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace focuvia;

static void BM_SeparateDispositions2000(benchmark::State& state) {
    QTemporaryDir dir;
    const Workplace w = workplaceForDataFolder(dir.path() + "/Data");
    QDir().mkpath(w.dataFolder);
    QDir().mkpath(w.tempFolder);
    Database db;
    CreateMissingTables(db, w);
    const QString model = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../resources/files/models/Stabilire.rtf";
    QFile::copy(model, w.dataFile("Stabilire.rtf"));
    const Settings settings(w);
    settings.write("SETARI", "JUDET", "CLUJ");
    settings.write("SETARI", "PRIMARIA", "FLORESTI");
    const int n = int(state.range(0));
    const int month = 11 + 12 * 2021 - 1;
    for (int i = 1; i <= n; ++i)
        db.exec("INSERT INTO " + Database::table(w.table("Cereri")) +
                    " (NRCRT, LUNACRT, NR_CERE, NR_DISP, DATADISP, SUBSEMN, CNP, ADRESA, LOCALIT, STATUT, CUANTUM,"
                    " NR_LUNI, TOTAL, SUMAL, SUMAG, SUMAE, SUMAT, CUAJUT, DATACERE)"
                    " VALUES (?, ?, ?, ?, '2021-11-20', ?, '1800101120015', 'Str. Mare 1', 'Floresti', 'APROBAT',"
                    " 200, 5, 1000, 0, 10, 30, 0, 'X', '2021-11-05')",
                {i, month, i, QString::number(i), QString("Popescu Ion %1").arg(i)});
    ConsoleOperator op;
    docs::ListingOptions o;
    o.open = false;
    o.output = w.tempFolder + "/bench.rtf";
    for (auto _ : state) {
        const QString out = docs::listSeparateDispositions(db, w, settings, op, aid::loadedBrackets(), month,
                                                           docs::DispositionKind::Stabilire, {1, n, QDate(2021, 12, 1)}, o);
        if (out.isEmpty()) state.SkipWithError("no document written");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SeparateDispositions2000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
