// Backup and restore of a large generated data folder: the archive writer at 1, 2, 4 and
// every core against single-stream zlib level 9, and the archive reader against plain
// zlib inflate. FOCUVIA_BENCH_MB sets the size of the data folder (default 1024).
//
//   bench_backup --benchmark_counters_tabular=true
//
// Counters: MB/s of data folder, and for the writers the archive size relative to
// single-stream zlib -9 (ratio_vs_zlib).
#include "periods/import/Vx3Archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <vector>

namespace {

using namespace focuvia;

struct Field {
    const char* name;
    char type;
    int width;
};

// The application table's layout, as the program creates it.
const std::vector<Field> kCereri = {
    {"NRCRT", 'N', 12},  {"LUNADEC", 'N', 10}, {"LUNACRT", 'N', 10}, {"SUBSEMN", 'C', 32}, {"CNP", 'C', 13},
    {"LOCALIT", 'C', 60}, {"ADRESA", 'C', 60}, {"NR_MEMBRI", 'N', 5}, {"TVENIT", 'N', 10}, {"VENITM", 'N', 10},
    {"L416", 'C', 1},    {"ASF", 'C', 1},      {"CUAJUT", 'C', 1},   {"SUMAL", 'N', 10},   {"TITG", 'C', 32},
    {"CNPG", 'C', 13},   {"FURNG", 'C', 60},   {"CODCLG", 'C', 20},  {"PODG", 'C', 20},    {"SUMAG", 'N', 10},
    {"TITE", 'C', 32},   {"CNPE", 'C', 13},    {"FURNE", 'C', 60},   {"CODCLE", 'C', 20},  {"PODE", 'C', 20},
    {"SUMAE", 'N', 10},  {"TITT", 'C', 32},    {"CNPT", 'C', 13},    {"FURNT", 'C', 60},   {"CODCLT", 'C', 20},
    {"SUMAT", 'N', 10},  {"CUANTUM", 'N', 10}, {"NR_LUNI", 'N', 5},  {"TOTAL", 'N', 10},   {"NR_DISP", 'C', 16},
    {"NR_CERE", 'N', 10}, {"DATACERE", 'D', 8}, {"DATADISP", 'D', 8}, {"STATUT", 'C', 10}, {"CUMODIF", 'C', 1},
    {"MOTIVR", 'C', 80}, {"STCIV", 'C', 2},    {"SITSCOL", 'C', 2},  {"NRCAM", 'N', 6},    {"ASIG", 'C', 1},
    {"COPII14", 'N', 6}, {"COPII18", 'N', 6},  {"SITPROF", 'C', 24}};
const std::vector<Field> kOameni = {{"NROM", 'N', 10},   {"NRCRT", 'N', 12}, {"TITULAR", 'C', 32},
                                    {"CNP", 'C', 13},    {"VENIT", 'N', 10}, {"CALITATE", 'C', 12}};

const char* kNames[] = {"POPESCU", "IONESCU", "POPA", "RADU", "DUMITRU", "STAN", "STOICA", "GHEORGHE", "MATEI",
                        "CONSTANTIN", "MARIN", "TUDOR", "DOBRE", "BARBU", "NISTOR", "FLOREA"};
const char* kFirst[] = {"ION", "MARIA", "ELENA", "VASILE", "GHEORGHE", "ANA", "IOANA", "MIHAI", "ANDREI", "ELISABETA"};
const char* kStreets[] = {"STR.PRINCIPALA", "STR.LIBERTATII", "STR.MIHAI EMINESCU", "STR.GARII", "BL.7 AP.12",
                          "STR.UNIRII NR.3", "STR.SCOLII", "STR.DEALULUI"};

QByteArray pad(const QByteArray& s, int w, bool right) {
    return right ? s.rightJustified(w, ' ', true) : s.leftJustified(w, ' ', true);
}

// A dBase III file of about `bytes` bytes with office-like rows.
void writeTable(const QString& path, const std::vector<Field>& fields, qint64 bytes, quint32 seed) {
    int recLen = 1;
    for (const Field& f : fields) recLen += f.width;
    const qint64 rows = std::max<qint64>(1, bytes / recLen);
    QByteArray h(32, 0);
    h[0] = 0x03;
    h[1] = 123;
    h[2] = 11;
    h[3] = 20;
    const quint32 n = quint32(rows);
    for (int i = 0; i < 4; ++i) h[4 + i] = char((n >> (8 * i)) & 0xFF);
    const quint16 headerLen = quint16(32 + 32 * fields.size() + 1);
    h[8] = char(headerLen & 0xFF);
    h[9] = char(headerLen >> 8);
    h[10] = char(recLen & 0xFF);
    h[11] = char(recLen >> 8);
    h[29] = char(0xC8);
    for (const Field& f : fields) {
        QByteArray d(32, 0);
        const QByteArray name(f.name);
        for (int i = 0; i < name.size(); ++i) d[i] = name[i];
        d[11] = f.type;
        d[16] = char(f.width);
        d[17] = char(f.type == 'N' && f.width == 10 && name != "NROM" && name != "NR_CERE" && name != "LUNADEC" &&
                             name != "LUNACRT"
                         ? 2
                         : 0);
        h += d;
    }
    h += char(0x0D);
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(h);
    QRandomGenerator g(seed);
    QByteArray chunk;
    for (qint64 r = 0; r < rows; ++r) {
        QByteArray rec(" ");
        for (const Field& f : fields) {
            const QByteArray fname(f.name);
            QByteArray v;
            if (f.type == 'D') {
                v = QByteArray::number(2021 + g.bounded(3)) + QByteArray::number(10 + g.bounded(3)) +
                    QByteArray::number(10 + g.bounded(18));
            } else if (f.type == 'N') {
                if (fname == "NRCRT" || fname == "NROM") v = QByteArray::number(r + 1);
                else if (fname == "LUNACRT" || fname == "LUNADEC") v = QByteArray::number(24270 + g.bounded(30));
                else if (g.bounded(3) == 0) v = QByteArray();
                else if (f.width == 10) v = QByteArray::number(g.bounded(4000)) + "." + QByteArray::number(10 + g.bounded(90));
                else v = QByteArray::number(g.bounded(6));
                v = pad(v, f.width, true);
            } else if (fname.startsWith("CNP")) {
                v = g.bounded(4) == 0 && fname != "CNP" ? QByteArray()
                                                        : QByteArray::number(1 + g.bounded(6)) +
                                                              QByteArray::number(qint64(g.bounded(999999)) * 1000000 +
                                                                                 g.bounded(999999))
                                                                  .rightJustified(12, '0');
            } else if (fname == "SUBSEMN" || fname == "TITULAR" || (fname.startsWith("TIT") && g.bounded(3) == 0)) {
                v = QByteArray(kNames[g.bounded(16)]) + " " + kFirst[g.bounded(10)];
            } else if (fname == "ADRESA") {
                v = kStreets[g.bounded(8)];
            } else if (fname == "LOCALIT") {
                v = "COMUNA EXEMPLU";
            } else if (fname == "STATUT") {
                v = g.bounded(5) == 0 ? "RESPINS" : "APROBAT";
            } else if (fname == "CALITATE") {
                v = g.bounded(2) ? "beneficiar" : "copil";
            } else if (fname.startsWith("FURN") && g.bounded(2)) {
                v = "ELECTRICA FURNIZARE SA";
            } else if ((fname.startsWith("CODCL") || fname.startsWith("POD")) && g.bounded(2)) {
                v = QByteArray::number(qint64(g.bounded(999999999)) * 1000 + g.bounded(999));
            } else if (f.width == 1) {
                v = g.bounded(3) == 0 ? "X" : "";
            }
            rec += pad(v, f.width, false);
        }
        chunk += rec;
        if (chunk.size() > (1 << 20)) {
            out.write(chunk);
            chunk.clear();
        }
    }
    chunk += char(0x1A);
    out.write(chunk);
}

// The generated data folder, made once per run.
struct Fixture {
    QTemporaryDir dir;
    QString data, archive;
    QStringList files;
    qint64 totalBytes = 0;
    qint64 zlibArchiveBytes = 0;  // the same files as single zlib -9 streams

    Fixture() {
        const qint64 mb = qEnvironmentVariableIntValue("FOCUVIA_BENCH_MB") > 0
                              ? qEnvironmentVariableIntValue("FOCUVIA_BENCH_MB")
                              : 1024;
        const qint64 bytes = mb << 20;
        data = dir.path() + "/Data";
        QDir().mkpath(data);
        writeTable(data + "/Cereri.dbf", kCereri, bytes * 70 / 100, 1);
        writeTable(data + "/Oameni.dbf", kOameni, bytes * 29 / 100, 2);
        QFile set(data + "/Focuvia.set");
        set.open(QIODevice::WriteOnly);
        set.write("[INDEX]\r\nNRCRT=1000\r\nNROM=3000\r\n");
        set.close();
        for (const QFileInfo& fi : QDir(data).entryInfoList(QDir::Files, QDir::Name)) {
            files << fi.absoluteFilePath();
            totalBytes += fi.size();
        }
        archive = dir.path() + "/a.VX3";
        vx3::writeArchive(files, archive);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Single-stream zlib level 9 of one file, streamed through 1 MiB buffers.
qint64 zlibDeflateFile(const QString& path) {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<unsigned char> ib(1 << 20), ob(1 << 20);
    qint64 outBytes = 0;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 got = in.read(reinterpret_cast<char*>(ib.data()), qint64(ib.size()));
        flush = in.atEnd() ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = ib.data();
        z.avail_in = uInt(std::max<qint64>(got, 0));
        do {
            z.next_out = ob.data();
            z.avail_out = uInt(ob.size());
            deflate(&z, flush);
            outBytes += qint64(ob.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return outBytes;
}

void BM_Zlib9SingleStream(benchmark::State& state) {
    Fixture& f = fixture();
    qint64 out = 0;
    for (auto _ : state) {
        out = 0;
        for (const QString& file : f.files) out += zlibDeflateFile(file);
    }
    f.zlibArchiveBytes = out;
    state.counters["MB/s"] = benchmark::Counter(double(f.totalBytes) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_out"] = double(out);
}

void BM_WriteArchive(benchmark::State& state) {
    Fixture& f = fixture();
    const QString target = f.dir.path() + "/w.VX3";
    for (auto _ : state) vx3::writeArchive(f.files, target, {int(state.range(0)), 512 * 1024, 9});
    const qint64 size = QFileInfo(target).size();
    state.counters["MB/s"] = benchmark::Counter(double(f.totalBytes) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_out"] = double(size);
    if (f.zlibArchiveBytes > 0) state.counters["ratio_vs_zlib"] = double(size) / double(f.zlibArchiveBytes);
    QFile::remove(target);
}

// Plain zlib inflate of every stream of the archive, dropped (toFiles = 0) or written to
// files through 1 MiB writes (toFiles = 1): the ceilings of a check and of a restore.
void BM_ZlibInflate(benchmark::State& state) {
    Fixture& f = fixture();
    const bool toFiles = state.range(0) != 0;
    const QString target = f.dir.path() + "/plain";
    QDir().mkpath(target);
    QFile in(f.archive);
    in.open(QIODevice::ReadOnly);
    const QByteArray a = in.readAll();
    std::vector<unsigned char> ob(1 << 20);
    for (auto _ : state) {
        qint64 at = 4;
        const auto get = [&](qint64 p) {
            return qint32(quint32(quint8(a[p])) | quint32(quint8(a[p + 1])) << 8 | quint32(quint8(a[p + 2])) << 16 |
                          quint32(quint8(a[p + 3])) << 24);
        };
        const qint32 n = get(0);
        for (qint32 k = 0; k < n; ++k) {
            at += 4 + get(at);
            at += 4;
            QFile out(target + "/" + QString::number(k));
            if (toFiles) out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            z_stream z{};
            inflateInit(&z);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(a.constData() + at));
            z.avail_in = uInt(a.size() - at);
            int rc;
            do {
                z.next_out = ob.data();
                z.avail_out = uInt(ob.size());
                rc = inflate(&z, Z_NO_FLUSH);
                if (toFiles) out.write(reinterpret_cast<const char*>(ob.data()), qint64(ob.size() - z.avail_out));
            } while (rc == Z_OK);
            at += qint64(z.total_in);
            inflateEnd(&z);
        }
        benchmark::DoNotOptimize(at);
    }
    QDir(target).removeRecursively();
    state.counters["MB/s"] = benchmark::Counter(double(f.totalBytes) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
}

// The program's reader checking every entry (what a restore does before it writes).
void BM_VerifyArchive(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto r = vx3::verify(f.archive);
        if (!r.ok) state.SkipWithError(r.error.toStdString().c_str());
    }
    state.counters["MB/s"] = benchmark::Counter(double(f.totalBytes) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
}

// Unpacking to files, as the restore does.
void BM_UnpackArchive(benchmark::State& state) {
    Fixture& f = fixture();
    const QString target = f.dir.path() + "/out";
    for (auto _ : state) {
        const auto r = vx3::unpack(f.archive, target);
        if (!r.ok) state.SkipWithError(r.error.toStdString().c_str());
    }
    state.counters["MB/s"] = benchmark::Counter(double(f.totalBytes) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
    QDir(target).removeRecursively();
}

// Rates are over wall-clock time: the writers' work runs on other threads.
BENCHMARK(BM_Zlib9SingleStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WriteArchive)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VerifyArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnpackArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
