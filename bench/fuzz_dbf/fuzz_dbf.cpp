// Feeds damaged table files to the reader: the header parser, the record walk, every
// field decoder, the SQL module and the table check. Any input must end in rows or in a
// StorageError, never in a crash or a sanitizer report.
//
// Without libFuzzer: fuzz_dbf [SECONDS] mutates a few sound tables at random for that long
// (60 s by default) and prints how many inputs it tried.
#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfTable.h"
#include "storage/sql/Database.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <random>

using namespace focuvia;

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

void writeBytes(const QString& path, const uint8_t* data, size_t size) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(reinterpret_cast<const char*>(data), qint64(size));
}

void runOne(const uint8_t* data, size_t size) {
    const QString path = scratch().path() + "/F.dbf";
    writeBytes(path, data, size);
    // a memo file beside it, from the same bytes, for the memo fields
    writeBytes(scratch().path() + "/F.dbt", data, size);
    try {
        dbf::DbfTable t(path, dbf::DbfTable::ReadOnly);
        t.setShowDeleted(true);
        const int n = int(t.columns().size());
        int rows = 0;
        for (bool ok = t.first(); ok && rows < 5000; ok = t.next(), ++rows)
            for (int c = 0; c < n; ++c) (void)t.value(c);
    } catch (const StorageError&) {
    }
    try {
        Database db;
        db.forEach("SELECT * FROM " + Database::table(path), {}, [](const QStringList&, const QVariantList&) { return true; });
        db.scalar("SELECT COUNT(*) FROM " + Database::table(path) + " WHERE rowid = 1");
        // the equality pushed into the scan, on each column the seeds have
        for (const char* where : {"NR = 3", "NUME = 'ION'", "SUMA = 2.5", "DATA = '2023-03-02'"})
            db.scalar("SELECT COUNT(*) FROM " + Database::table(path) + " WHERE " + where);
    } catch (const StorageError&) {
    }
    (void)dbf::checkTable(path);
}

QByteArray seedTable(int kind) {
    const QString path = scratch().path() + QString("/seed%1.dbf").arg(kind);
    QFile::remove(path);
    QList<ColumnDef> cols = {ColumnDef::number("NR", 10), ColumnDef::text("NUME", 12), ColumnDef::number("SUMA", 10, 2),
                             ColumnDef::date("DATA"), ColumnDef{"OK", 'L', 1, 0}};
    dbf::DbfTable::create(path, cols, kind == 1 ? dbf::CreateOptions{dbf::kFoxPro, 0x03} : dbf::CreateOptions{});
    {
        dbf::DbfTable t(path);
        for (int i = 0; i < 5; ++i) {
            t.append();
            t.setValue("NR", i);
            t.setValue("NUME", QString::fromUtf8("ŞTEFAN %1").arg(i));
            t.setValue("SUMA", i * 1.25);
            t.setValue("DATA", "2023-03-0" + QString::number(i + 1));
            t.setValue("OK", i % 2);
            t.post();
        }
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    if (kind == 2) bytes[0] = char(0x83), bytes[32 + 32 + 11] = 'M', bytes[32 + 32 + 16] = 10;  // a memo column
    return bytes;
}

}  // namespace

#ifdef FOCUVIA_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runOne(data, size);
    return 0;
}
#else
int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    std::vector<QByteArray> seeds = {seedTable(0), seedTable(1), seedTable(2)};
    std::mt19937_64 rng(12345);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long tried = 0;
    while (std::chrono::steady_clock::now() < end) {
        QByteArray b = seeds[rng() % seeds.size()];
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 5) {
            case 0: if (!b.isEmpty()) b[int(rng() % b.size())] = char(rng()); break;                 // a byte
            case 1: if (b.size() > 40) b[int(rng() % 40)] = char(rng()); break;                      // the header
            case 2: b.truncate(int(rng() % (b.size() + 1))); break;                                  // cut short
            case 3: b.insert(int(rng() % (b.size() + 1)), QByteArray(int(rng() % 64), char(rng()))); break;
            case 4: if (b.size() > 12) b[4 + int(rng() % 8)] = char(rng() % 4 == 0 ? 0xFF : rng()); break;  // counts
            }
        }
        runOne(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
        ++tried;
    }
    std::printf("fuzz_dbf: %ld inputs, no crash\n", tried);
    return 0;
}
#endif
