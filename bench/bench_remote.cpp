// The reference backup server under load: 50 clients upload a 10 MB archive each at the
// same time over TLS on 127.0.0.1. After each round every stored archive is compared
// byte for byte with what its client sent; a failed or corrupted upload fails the run.
//
//   bench_remote --benchmark_counters_tabular=true
//
// FOCUVIA_BENCH_CLIENTS and FOCUVIA_BENCH_MB change the 50 clients and 10 MB;
// FOCUVIA_BACKUP_SERVER names the server program (default: beside this build's tools).
// Needs openssl for the throwaway certificates. Counters: MB/s of archives stored.
#include "core/Workplace.h"
#include "safety/remote/CommandFile.h"
#include "safety/remote/RemoteExchange.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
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

    explicit Server(int accounts) {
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
            add.start(program, {"--store", d + "/store", "add-account", QString("cont%1@bench.ro").arg(a), "PAROLA"});
            if (!add.waitForFinished(30000) || add.exitCode() != 0) return;
        }
        process.start(program, {"--listen", "127.0.0.1:0", "--store", d + "/store", "--cert", d + "/srv.pem", "--key",
                                d + "/srv.key", "--max-connections", "256", "--quota", "1000000000000"});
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

void BM_FiftyClientsUpload(benchmark::State& state) {
    const int clients = envInt("FOCUVIA_BENCH_CLIENTS", 50);
    const qint64 size = qint64(envInt("FOCUVIA_BENCH_MB", 10)) << 20;
    Server server(kAccounts);
    if (!server.ok) {
        state.SkipWithError("the server could not be started (openssl, focuvia-backup-server)");
        return;
    }
    // Each client's archive: incompressible bytes, different for every client.
    QTemporaryDir files;
    std::vector<QByteArray> digests(clients);
    for (int c = 0; c < clients; ++c) {
        QDir().mkpath(files.filePath(QString("c%1/Temp").arg(c)));
        QFile f(files.filePath(QString("c%1/Srv").arg(c)));
        f.open(QIODevice::WriteOnly);
        QRandomGenerator gen(quint32(c + 1));
        QByteArray block(1 << 20, Qt::Uninitialized);
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (qint64 left = size; left > 0; left -= block.size()) {
            gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            const QByteArray part = block.left(int(qMin<qint64>(left, block.size())));
            f.write(part);
            h.addData(part);
        }
        digests[c] = h.result();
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
