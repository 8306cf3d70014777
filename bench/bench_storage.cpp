// The storage engine against native SQLite on the same rows: a synthetic Cereri table of
// FOCUVIA_BENCH_ROWS rows (1,000,000 by default) in FOCUVIA_BENCH_DIR (/tmp/focuvia-bench),
// made once and kept for later runs. Each query runs on the .dbf through Database and on
// native SQLite tables without and with an index on LUNACRT.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <memory>

#include "storage/sql/Database.h"
#include "support/BenchFolder.h"
#include "support/CereriGenerator.h"

using namespace focuvia;

namespace {

// Stored with the row count in the marker. Raise it when the generated rows or the native tables
// change, so that kept data is made again.
constexpr int kGeneratorVersion = 1;

// The data shared by all the benchmarks here: one .dbf file and one SQLite connection, both
// holding the same generated rows, so that the engines' times can be compared.
struct Setup {
    QString dir;
    QString dbfPath;
    int64_t rows = 0;
    sqlite3* native = nullptr;

    Setup() {
        rows = bench::benchRows();
        dir = bench::benchDir();
        QDir().mkpath(dir);
        dbfPath = dir + "/Cereri.dbf";
        const bench::MadeMarker marker(dir, rows, kGeneratorVersion);
        // True when the kept data matches the row count and version, that is, when nothing has to
        // be generated.
        const bool fresh = marker.current();
        const QString nativePath = dir + "/native.sqlite";
        bench::CereriGenerator gen;
        if (!fresh) {
            std::fprintf(stderr, "generating %lld rows in %s ...\n", (long long)rows, qPrintable(dir));
            // An old native file would still hold both tables and the CREATE statements below
            // would fail, with their results not looked at.
            QFile::remove(nativePath);
            gen.writeDbf(dbfPath, rows);
        }
        sqlite3_open(nativePath.toUtf8().constData(), &native);
        // A negative cache_size counts KiB instead of pages. The setting belongs to the connection
        // and is not stored in the file, so it is made on every run.
        sqlite3_exec(native, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);  // 256 MB
        if (!fresh) {
            gen.fillSqlite(native, "cereri_plain", rows);
            // Copying the filled table gives both native tables the same rows, so the index is the
            // only difference between them. It is created after the copy, which builds it in one
            // pass instead of row by row.
            sqlite3_exec(native, "CREATE TABLE cereri_idx AS SELECT * FROM cereri_plain", nullptr, nullptr,
                         nullptr);
            sqlite3_exec(native, "CREATE INDEX cereri_idx_luna ON cereri_idx (LUNACRT)", nullptr, nullptr,
                         nullptr);
            // Written last, so an interrupted generation is repeated on the next run.
            marker.write();
        }
    }
    ~Setup() { sqlite3_close(native); }
};

// Made at the first call, which each benchmark makes before its timed loop, so generation is not
// measured. The connection closes when the program exits.
Setup& setup() {
    static Setup s;
    return s;
}

// These values are the benchmark arguments read back with state.range(0), and they show as
// engine:0, engine:1 and engine:2 in the results.
enum Engine { Dbf, NativePlain, NativeIndexed };

// Dbf would also give the plain table here, so callers handle that engine first.
const char* nativeTable(int engine) { return engine == NativeIndexed ? "cereri_idx" : "cereri_plain"; }

// A native query read the way Database reads one: every value of every row.
std::vector<QVariantList> nativeRows(sqlite3* db, const std::string& sql, const QVariantList& params) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    // SQLite numbers parameters from 1. Each is bound as an integer, so a text parameter would
    // arrive as 0; update10k therefore binds its own statement.
    for (int i = 0; i < params.size(); ++i) sqlite3_bind_int64(st, i + 1, params[i].toLongLong());
    std::vector<QVariantList> rows;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(n);
        for (int c = 0; c < n; ++c) {
            // SQLite keeps a type for each value rather than each column, so it is asked for again
            // in every row. NULL and blobs both become an empty QVariant.
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    row << QVariant(qint64(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT:
                    row << QVariant(sqlite3_column_double(st, c));
                    break;
                case SQLITE_TEXT:
                    row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                             sqlite3_column_bytes(st, c));
                    break;
                default:
                    row << QVariant();
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

std::string fromClause(int engine) {
    return engine == Dbf ? Database::table(setup().dbfPath).toStdString() : std::string(nativeTable(engine));
}

void monthCount(benchmark::State& state) {
    const int engine = int(state.range(0));
    Setup& s = setup();
    // One Database serves all the iterations, so a lookup built by an early filter helps the later
    // ones. monthCountFirstUses measures the case without that.
    Database db;
    const std::string sql = "SELECT COUNT(*) FROM " + fromClause(engine) + " WHERE LUNACRT = ?";
    int m = 0;
    int64_t total = 0;
    for (auto _ : state) {
        // Each iteration asks for the next month, so the same query is not simply repeated. The
        // counter is the average number of rows found.
        const int key = bench::CereriGenerator::monthKey(m++);
        if (engine == Dbf)
            total += db.scalar(QString::fromStdString(sql), {key}).toLongLong();
        else
            total += nativeRows(s.native, sql, {key})[0][0].toLongLong();
    }
    state.counters["rows/month"] = double(total) / double(state.iterations());
}

// The month filter of a workstation that has not filtered the table since it last changed
// (a new open of the file each time): the first filter scans every row (filters=1), the
// second builds the lookup of the month column and uses it (filters=2).
void monthCountFirstUses(benchmark::State& state) {
    Setup& s = setup();
    const QString sql = "SELECT COUNT(*) FROM " + Database::table(s.dbfPath) + " WHERE LUNACRT = ?";
    int m = 0;
    int64_t total = 0;
    for (auto _ : state) {
        // Made inside the loop so that nothing is carried over; opening and closing it are timed
        // too. With filters=2 the time covers both filters, so the second one's cost is the
        // difference from filters=1.
        Database db;
        for (int k = 0; k < state.range(0); ++k) total += db.scalar(sql, {bench::CereriGenerator::monthKey(m++)}).toLongLong();
    }
    state.counters["rows/month"] = double(total) / double(state.iterations() * state.range(0));
}

void registerMonth(benchmark::State& state) {
    const int engine = int(state.range(0));
    Setup& s = setup();
    Database db;
    QStringList cols;
    for (const auto& c : bench::CereriGenerator::columns()) cols << c.name;
    // The index on LUNACRT only helps to find the month's rows. They still have to be sorted by
    // SUBSEMN on every engine.
    const std::string sql = "SELECT " + cols.join(", ").toStdString() + " FROM " + fromClause(engine) +
                            " WHERE LUNACRT = ? ORDER BY SUBSEMN";
    int m = 0;
    int64_t total = 0;
    for (auto _ : state) {
        const int key = bench::CereriGenerator::monthKey(m++);
        if (engine == Dbf)
            total += db.query(QString::fromStdString(sql), {key}).rowCount();
        else
            total += int64_t(nativeRows(s.native, sql, {key}).size());
    }
    state.counters["rows"] = double(total) / double(state.iterations());
}

void supplierSums(benchmark::State& state) {
    const int engine = int(state.range(0));
    Setup& s = setup();
    Database db;
    // There is no month filter, so every engine reads the whole table and the index on LUNACRT
    // gives no advantage.
    const std::string sql = "SELECT FURNE, COUNT(*), SUM(SUMAE), SUM(TOTAL) FROM " + fromClause(engine) +
                            " GROUP BY FURNE ORDER BY FURNE";
    for (auto _ : state) {
        size_t n = engine == Dbf ? size_t(db.query(QString::fromStdString(sql)).rowCount())
                                 : nativeRows(s.native, sql, {}).size();
        benchmark::DoNotOptimize(n);
    }
}

void update10k(benchmark::State& state) {
    const int engine = int(state.range(0));
    Setup& s = setup();
    Database db;
    // NRCRT % 5 < 3 keeps the remainders 0, 1 and 2, about three fifths of the month. Adding 1 to
    // CUANTUM gives each of those rows a new value on every pass. The changes stay in the kept
    // tables, but the number of rows and their months do not change.
    const std::string sql = "UPDATE " + fromClause(engine) +
                            " SET STATUT = ?, CUANTUM = CUANTUM + 1 WHERE LUNACRT = ? AND NRCRT % 5 < 3";
    int m = 0;
    int64_t changed = 0;
    for (auto _ : state) {
        const int key = bench::CereriGenerator::monthKey(m++);
        // m has already been advanced, so the first iteration writes MODIFICAT, the second
        // APROBAT, and so on in turn.
        const QString status = (m % 2) ? "MODIFICAT" : "APROBAT";
        if (engine == Dbf) {
            changed += db.exec(QString::fromStdString(sql), {status, key});
        } else {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(s.native, sql.c_str(), -1, &st, nullptr);
            const QByteArray t = status.toUtf8();
            sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, key);
            sqlite3_step(st);
            sqlite3_finalize(st);
            // Counts the rows of the statement that has just finished, so it must be read before
            // anything else is changed on this connection.
            changed += sqlite3_changes(s.native);
        }
    }
    state.counters["rows"] = double(changed) / double(state.iterations());
}

void append10k(benchmark::State& state) {
    const int engine = int(state.range(0));
    Setup& s = setup();
    Database db;
    bench::CereriGenerator gen(7);
    std::string marks;
    // One placeholder for each of the 48 columns. INSERT names no columns, so gen.row() must
    // return its values in table order.
    for (int k = 0; k < 48; ++k) marks += k ? ",?" : "?";
    const std::string sql = "INSERT INTO " + fromClause(engine) + " VALUES (" + marks + ")";
    // Row index s.rows gets the id s.rows + 1, the first one not in use. It keeps rising across
    // iterations: three of them on 1,000,000 rows add ids 1,000,001 to 1,030,000, which the
    // cleanup finds by NRCRT > s.rows.
    int64_t next = s.rows;
    for (auto _ : state) {
        if (engine == Dbf) {
            // Both engines put the 10,000 rows in one transaction. Without it each insert would be
            // committed alone and the commits would dominate the time.
            db.exec("BEGIN");
            for (int i = 0; i < 10000; ++i) {
                const auto vals = gen.row(next++);
                QVariantList params;
                params.reserve(48);
                for (const auto& v : vals)
                    params << (v.kind == dbf::Value::Int    ? QVariant(qint64(v.i))
                               : v.kind == dbf::Value::Real ? QVariant(v.d)
                               : v.kind == dbf::Value::Text ? QVariant(QString::fromStdString(v.text))
                                                            : QVariant());
                db.exec(QString::fromStdString(sql), params);
            }
            db.exec("COMMIT");
        } else {
            sqlite3_exec(s.native, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(s.native, sql.c_str(), -1, &st, nullptr);
            for (int i = 0; i < 10000; ++i) {
                bench::CereriGenerator::bind(st, gen.row(next++));
                sqlite3_step(st);
                // A statement has to be reset before new values can be bound. The native side
                // prepares once and reuses it, while the .dbf side passes the SQL text to exec for
                // every row.
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            sqlite3_exec(s.native, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    // kIsRate divides the total by the measured time, so three iterations give 30,000 rows over
    // their time.
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * 10000, benchmark::Counter::kIsRate);
    // leave the tables as they were made (timing has ended)
    if (engine == Dbf) {
        db.exec("DELETE FROM " + Database::table(s.dbfPath) + " WHERE NRCRT > ?", {qint64(s.rows)});
        // DELETE alone leaves the deleted records in the .dbf file. Packing takes them out, so
        // later runs find the original size.
        db.packTable(s.dbfPath);
    } else {
        const std::string del =
            std::string("DELETE FROM ") + nativeTable(engine) + " WHERE NRCRT > " + std::to_string(s.rows);
        sqlite3_exec(s.native, del.c_str(), nullptr, nullptr, nullptr);
    }
}

void engines(benchmark::internal::Benchmark* b) {
    b->ArgName("engine")->Arg(Dbf)->Arg(NativePlain)->Arg(NativeIndexed)->Unit(benchmark::kMillisecond);
}

BENCHMARK(monthCount)->Apply(engines);
BENCHMARK(monthCountFirstUses)->ArgName("filters")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(registerMonth)->Apply(engines);
// The benchmarks that scan or change many rows get a fixed number of iterations. monthCount and
// registerMonth leave the choice to the library.
BENCHMARK(supplierSums)->Apply(engines)->Iterations(5);
BENCHMARK(update10k)->Apply(engines)->Iterations(5);
BENCHMARK(append10k)->Apply(engines)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
