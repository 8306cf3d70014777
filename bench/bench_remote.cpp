// The reference backup server under load: 50 clients upload a 10 MB archive each at the
// same time over TLS on 127.0.0.1. After each round every stored archive is compared
// byte for byte with what its client sent; a failed or corrupted upload fails the run.
// And one 60 MB archive uploaded alone, beside the time the server's guess bookkeeping
// (the account store's refusal windows, known addresses and event counts that one login
// and one upload go through) takes: "throttle_%" is that time over the upload's.
//
//   bench_remote --benchmark_counters_tabular=true
//
// FOCUVIA_BENCH_CLIENTS and FOCUVIA_BENCH_MB change the 50 clients and 10 MB;
// FOCUVIA_BACKUP_SERVER names the server program (default: beside this build's tools).
// Needs openssl for the throwaway certificates. Counters: MB/s of archives stored.
#include "AccountStore.h"
#include "core/Workplace.h"
#include "periods/import/Vx3Archive.h"
#include "safety/remote/CommandFile.h"
#include "safety/remote/RemoteExchange.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace focuvia;
using namespace focuvia::remote;

int envInt(const char* name, int def) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : def;
}

bool openssl(const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("openssl", args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

struct Server {
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
    QString ca;
    bool ok = false;

    explicit Server(int accounts, const QStringList& extra = {}) {
        const QString d = dir.path();
        QFile ext(d + "/ext.cnf");
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        ca = d + "/ca.pem";
        if (!openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
                      "1", "-subj", "/CN=bench CA"}, d) ||
            !openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "srv.key", "-out", "srv.csr", "-subj",
                      "/CN=127.0.0.1"}, d) ||
            !openssl({"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                      "srv.pem", "-days", "1", "-extfile", "ext.cnf"}, d))
            return;
        QString program = qEnvironmentVariable("FOCUVIA_BACKUP_SERVER");
        if (program.isEmpty())
            program = QCoreApplication::applicationDirPath() + "/../tools/backup-server/focuvia-backup-server";
        for (int a = 0; a < accounts; ++a) {
            QProcess add;
            add.start(program, {"--config", "/dev/null", "--store", d + "/store", "add-account", QString("cont%1@bench.ro").arg(a), "PAROLA"});
            if (!add.waitForFinished(30000) || add.exitCode() != 0) return;
        }
        process.start(program, QStringList{"--listen", "127.0.0.1:0", "--store", d + "/store", "--cert", d + "/srv.pem", "--key",
                                d + "/srv.key", "--config", "/dev/null", "--max-connections", "256",
                                "--max-per-address", "256", "--max-handshakes", "256",
                                "--max-handshakes-per-address", "256", "--quota", "1000000000000",
                                "--max-archive", QString::number(qint64(1) << 30)} +
                                   extra);
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(10000)) out += process.readAllStandardOutput();
        port = quint16(out.mid(out.lastIndexOf(':') + 1).trimmed().toInt());
        ok = port != 0;
    }
    ~Server() {
        process.kill();
        process.waitForFinished(5000);
    }
};

constexpr int kAccounts = 10;

// An archive of one file of size incompressible bytes at path (stored with the fastest
// level: the server reads it whole either way); its SHA-256.
QByteArray makeArchive(const QString& path, qint64 size, quint32 seed) {
    QTemporaryDir dir;
    const QString data = dir.filePath("Date.bin");
    QFile f(data);
    f.open(QIODevice::WriteOnly);
    QRandomGenerator gen(seed);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0; left -= block.size()) {
        gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        f.write(block.left(int(qMin<qint64>(left, block.size()))));
    }
    f.close();
    vx3::WriteOptions o;
    o.level = 1;
    vx3::writeArchive({data}, path, o);
    QFile a(path);
    a.open(QIODevice::ReadOnly);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&a);
    return h.result();
}

void BM_FiftyClientsUpload(benchmark::State& state) {
    const int clients = envInt("FOCUVIA_BENCH_CLIENTS", 50);
    const qint64 size = qint64(envInt("FOCUVIA_BENCH_MB", 10)) << 20;
    Server server(kAccounts);
    if (!server.ok) {
        state.SkipWithError("the server could not be started (openssl, focuvia-backup-server)");
        return;
    }
    // Each client's archive: one file of incompressible bytes, different for every client.
    QTemporaryDir files;
    std::vector<QByteArray> digests(clients);
    for (int c = 0; c < clients; ++c) {
        QDir().mkpath(files.filePath(QString("c%1/Temp").arg(c)));
        digests[c] = makeArchive(files.filePath(QString("c%1/Srv").arg(c)), size, quint32(c + 1));
    }
    qint64 stored = 0;
    int round = 0;
    for (auto _ : state) {
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c]() {
                Workplace w = workplaceForDataFolder(files.filePath(QString("c%1/Data").arg(c)));
                w.tempFolder = files.filePath(QString("c%1/Temp").arg(c));
                ExchangeOptions o;
                o.address = [&]() { return std::optional<ServerAddress>(ServerAddress{"127.0.0.1", server.port}); };
                o.caFile = server.ca;
                o.timeoutMs = 120000;
                RemoteExchange ex(w, o);
                QString reply, error;
                const QString email = QString("cont%1@bench.ro").arg(c % kAccounts);
                const bool ok = ex.run(RemoteUserName(email), RemoteRoom("PAROLA", "", ""),
                                       {QString("/PUT_FILE r%1 c%2").arg(round).arg(c)},
                                       {files.filePath(QString("c%1/Srv").arg(c))}, &reply, &error);
                if (!ok) {
                    ++failures;
                    return;
                }
                const auto r = ReadReplyFile(reply, w.tempFolder, {}, {}, &error);
                QFile::remove(reply);
                if (!r || r->failed || r->passwordWrong) ++failures;
            });
        }
        for (auto& t : threads) t.join();
        state.PauseTiming();
        // Every archive stored this round, byte for byte (the store names them by id, in
        // the order the uploads completed; the remark says whose each is).
        QDir archives(server.dir.path() + "/store/archives");
        int verified = 0;
        for (const QString& name : archives.entryList({"*.vx3"}, QDir::Files)) {
            QFile f(archives.filePath(name));
            f.open(QIODevice::ReadOnly);
            QCryptographicHash h(QCryptographicHash::Sha256);
            h.addData(&f);
            for (int c = 0; c < clients; ++c)
                if (h.result() == digests[c]) {
                    ++verified;
                    break;
                }
            f.close();
            f.remove();
        }
        ++round;
        state.ResumeTiming();
        if (failures > 0 || verified != clients) {
            state.SkipWithError(QString("%1 failed uploads, %2 of %3 archives intact")
                                    .arg(int(failures)).arg(verified).arg(clients).toUtf8().constData());
            return;
        }
        stored += size * clients;
    }
    state.SetBytesProcessed(stored);
    state.counters["MB/s"] = benchmark::Counter(double(stored) / (1 << 20), benchmark::Counter::kIsRate);
    state.counters["clients"] = clients;
}
BENCHMARK(BM_FiftyClientsUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One 60 MB archive uploaded alone over loopback, and the bookkeeping of guesses that
// one login and one upload cost the server, timed with the server's own store code on a
// store of the same kind (SQLite, WAL) holding the refusal windows of 1,000 addresses.
void BM_Upload60MBThrottleShare(benchmark::State& state) {
    const qint64 size = qint64(60) << 20;
    Server server(1);
    if (!server.ok) {
        state.SkipWithError("the server could not be started (openssl, focuvia-backup-server)");
        return;
    }
    QTemporaryDir files;
    QDir().mkpath(files.filePath("Temp"));
    makeArchive(files.filePath("Srv"), size, 60);
    Workplace w = workplaceForDataFolder(files.filePath("Data"));
    w.tempFolder = files.filePath("Temp");
    QElapsedTimer uploadTime;
    qint64 uploadNs = 0;
    int uploads = 0;
    for (auto _ : state) {
        ExchangeOptions o;
        o.address = [&]() { return std::optional<ServerAddress>(ServerAddress{"127.0.0.1", server.port}); };
        o.caFile = server.ca;
        o.timeoutMs = 120000;
        RemoteExchange ex(w, o);
        QString reply, error;
        uploadTime.start();
        const bool ok = ex.run(RemoteUserName("cont0@bench.ro"), RemoteRoom("PAROLA", "", ""), {"/PUT_FILE 60 MB"},
                               {files.filePath("Srv")}, &reply, &error);
        uploadNs += uploadTime.nsecsElapsed();
        ++uploads;
        const auto r = ok ? ReadReplyFile(reply, w.tempFolder, {}, {}, &error) : std::nullopt;
        QFile::remove(reply);
        if (!r || r->failed || r->passwordWrong) {
            state.SkipWithError(("the upload failed: " + error).toUtf8().constData());
            return;
        }
        state.PauseTiming();
        for (const QString& name : QDir(server.dir.path() + "/store/archives").entryList(QDir::Files))
            QFile::remove(server.dir.path() + "/store/archives/" + name);
        state.ResumeTiming();
    }
    // What the connection asks of the store for a login and an upload besides the account
    // itself: the refusal window of its pair, whether the address is known, the account's
    // failures of the hour, the success, the purge of hidden backups and the quota twice.
    QTemporaryDir storeDir;
    server::AccountStore store(storeDir.path() + "/store");
    QString error;
    if (!store.open(&error) || !store.createAccount("cont0@bench.ro", "$argon2id$x", true, QString())) {
        state.SkipWithError("the bench store could not be made");
        return;
    }
    for (int a = 0; a < 1000; ++a) store.failure(server::Guess::Password, "cont0@bench.ro", QString("10.0.%1.%2").arg(a / 250).arg(a % 250));
    const int rounds = 500;
    QElapsedTimer book;
    book.start();
    for (int i = 0; i < rounds; ++i) {
        const QString address = "127.0.0.1";
        benchmark::DoNotOptimize(store.refusedFor(server::Guess::Password, "cont0@bench.ro", address));
        benchmark::DoNotOptimize(store.knownAddress("cont0@bench.ro", address));
        benchmark::DoNotOptimize(store.events("fail", "cont0@bench.ro", 3600));
        store.success(server::Guess::Password, "cont0@bench.ro", address);
        benchmark::DoNotOptimize(store.purgeHidden(30LL * 86400));
        benchmark::DoNotOptimize(store.usedBytes("cont0@bench.ro"));
        benchmark::DoNotOptimize(store.usedBytes("cont0@bench.ro"));
    }
    const double bookkeepingMs = double(book.nsecsElapsed()) / rounds / 1e6;
    const double uploadMs = double(uploadNs) / qMax(1, uploads) / 1e6;
    state.counters["upload_ms"] = uploadMs;
    state.counters["bookkeeping_ms"] = bookkeepingMs;
    state.counters["throttle_%"] = 100.0 * bookkeepingMs / uploadMs;
    state.SetBytesProcessed(size * uploads);
}
BENCHMARK(BM_Upload60MBThrottleShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
