// focuvia-backup-server [--config FILE] --listen ADDR:PORT --store DIR --cert FILE --key FILE
//     [--outbox DIR] [--sendmail PATH] [--mail-from ADDR] [--max-connections N]
//     [--max-per-address N] [--max-handshakes N] [--max-handshakes-per-address N] [--max-archive BYTES]
//     [--max-inflated BYTES] [--quota BYTES] [--rate-window SECONDS] [--no-register]
// focuvia-backup-server --store DIR add-account EMAIL PASSWORD
// focuvia-backup-server --store DIR undelete EMAIL ID
//
// ADDR is an IPv4 or IPv6 address (in brackets or not) or "*" for every address of both.
// Without --config, /etc/focuvia-backup-server.conf is read when it exists: one option a
// line, without the leading "--" ("listen 0.0.0.0:1235", "no-register"), "#" starts a
// comment. The command line comes after it and wins.
//
// --test-clock FILE (tests only): the server's clock is the number of seconds since the
// epoch written in FILE, read each time the server needs the time.
#include "AccountStore.h"
#include "BackupServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace focuvia::server;

namespace {
// Read only when no --config is given. If it doesn't exist that is no error, but if it exists and
// cannot be opened, startup stops.
const char* kDefaultConfig = "/etc/focuvia-backup-server.conf";
// Index 1 is written by the signal handler, index 0 is watched by the notifier in main. Both stay
// -1 until socketpair fills them, which happens before the handler is installed.
int signalPipe[2] = {-1, -1};

// A handler may only make async-signal-safe calls, and write is one of them; logging or Qt calls
// here could deadlock or corrupt state. The byte's value carries nothing, its arrival wakes the
// event loop.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// Returns 2 so that callers can write "return usage()"; failures at run time mostly exit with 1
// instead.
int usage() {
    std::fprintf(stderr,
                 "usage: focuvia-backup-server [--config FILE] --listen ADDR:PORT --store DIR --cert FILE --key FILE\n"
                 "         [--outbox DIR] [--sendmail PATH] [--mail-from ADDR] [--max-connections N]\n"
                 "         [--max-per-address N] [--max-handshakes N] [--max-handshakes-per-address N]\n"
                 "         [--max-archive BYTES] [--max-inflated BYTES]\n"
                 "         [--quota BYTES] [--rate-window SECONDS] [--no-register]\n"
                 "       focuvia-backup-server --store DIR add-account EMAIL PASSWORD\n"
                 "       focuvia-backup-server --store DIR undelete EMAIL ID\n");
    return 2;
}

// The options of a configuration file as command-line words; nullopt when it cannot be read.
std::optional<QStringList> readConfig(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QStringList words;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        QString line = QString::fromUtf8(raw);
        // The cut is made at the first "#" anywhere in the line, so a value cannot contain that
        // character.
        const int hash = line.indexOf('#');
        if (hash >= 0) line = line.left(hash);
        line = line.trimmed();
        if (line.isEmpty()) continue;
        // The name ends at the first run of blanks or "=". "quota = 5000" gives the name "quota"
        // and the remainder "= 5000", from which the "=" is then stripped to leave "5000".
        QString name = line.section(QRegularExpression(QStringLiteral("[\\s=]+")), 0, 0);
        QString value = line.mid(name.size()).trimmed();
        if (value.startsWith('=')) value = value.mid(1).trimmed();
        words << "--" + name;
        // The value stays one word even with spaces inside. A bare switch such as "no-register"
        // must add no empty word, because main would collect it as a command word and end in
        // usage().
        if (!value.isEmpty()) words << value;
    }
    return words;
}
}  // namespace

int main(int argc, char** argv) {
    // Everything the server writes is its own: the store, the mails, the logs of SQLite.
    ::umask(077);
    QCoreApplication app(argc, argv);
    // libsodium has to be initialised before its other functions are used; a negative result means
    // it failed, while 1 only means it was already done.
    if (sodium_init() < 0) return 1;
    QStringList cli = app.arguments().mid(1);
    QString configPath;
    // A first pass over the command line, since the file's words must be known before the options
    // are parsed. With several --config the last one counts.
    for (int i = 0; i + 1 < cli.size(); ++i)
        if (cli[i] == "--config") configPath = cli[i + 1];
    QStringList args;
    if (!configPath.isEmpty()) {
        const auto words = readConfig(configPath);
        if (!words) {
            std::fprintf(stderr, "cannot read the configuration %s\n", qPrintable(configPath));
            return 1;
        }
        args = *words;
    } else if (QFile::exists(QString::fromLatin1(kDefaultConfig))) {
        const auto words = readConfig(QString::fromLatin1(kDefaultConfig));
        if (!words) {
            std::fprintf(stderr, "cannot read the configuration %s\n", kDefaultConfig);
            return 1;
        }
        args = *words;
    }
    // Later words overwrite earlier ones in the loop below, so "quota 5000" in the file and
    // --quota 9000 on the command line leave 9000. A "no-register" in the file cannot be switched
    // back on this way.
    args += cli;

    QString listen, storeDir, cert, key, outbox, clockFile, mailFrom;
    ServerLimits limits;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        QString v;
        // Takes the next word as the option's value and moves i past it, so the loop doesn't see
        // it again. Returns false when the option is the last word.
        auto value = [&](QString* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        // Rejects text that is not a whole decimal number, overflow of 64 bits and values below
        // min. The target is written only on success; upper bounds are left to the caller.
        auto number = [&](qint64 min, qint64* out) {
            bool ok = false;
            if (!value(&v)) return false;
            const qint64 n = v.toLongLong(&ok);
            if (!ok || n < min) return false;
            *out = n;
            return true;
        };
        qint64 n = 0;
        // The file was already read above, so the path is only skipped here. It follows that a
        // "config" line inside a configuration file loads nothing.
        if (a == "--config") {
            if (!value(&v)) return usage();
        } else if (a == "--listen") {
            if (!value(&listen)) return usage();
        } else if (a == "--store") {
            if (!value(&storeDir)) return usage();
        } else if (a == "--cert") {
            if (!value(&cert)) return usage();
        } else if (a == "--key") {
            if (!value(&key)) return usage();
        } else if (a == "--outbox") {
            if (!value(&outbox)) return usage();
        } else if (a == "--sendmail") {
            if (!value(&limits.sendmail)) return usage();
        } else if (a == "--mail-from") {
            if (!value(&mailFrom) || !IsAccountEmail(mailFrom)) return usage();
        } else if (a == "--test-clock") {
            if (!value(&clockFile)) return usage();
        } else if (a == "--max-connections") {
            // The upper bound also keeps the value within int, so the cast below loses nothing.
            if (!number(1, &n) || n > 100000) return usage();
            limits.maxConnections = int(n);
        } else if (a == "--max-per-address") {
            if (!number(1, &n) || n > 100000) return usage();
            limits.perAddress = int(n);
        } else if (a == "--max-handshakes") {
            if (!number(1, &n) || n > 100000) return usage();
            limits.handshakes = int(n);
        } else if (a == "--max-handshakes-per-address") {
            if (!number(1, &n) || n > 100000) return usage();
            limits.handshakesPerAddress = int(n);
        } else if (a == "--max-archive") {
            if (!number(1, &limits.maxArchive)) return usage();
        } else if (a == "--max-inflated") {
            if (!number(1, &limits.maxInflated)) return usage();
        } else if (a == "--quota") {
            if (!number(1, &limits.quota)) return usage();
        } else if (a == "--rate-window") {
            // Seconds become milliseconds: 10 is stored as 10000, and the largest value, 3600,
            // gives 3600000, which still fits an int.
            if (!number(1, &n) || n > 3600) return usage();
            limits.rateWindowMs = int(n * 1000);
        } else if (a == "--no-register") {
            limits.registration = false;
        } else if (a.startsWith("--")) {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(a));
            return usage();
        } else {
            // Words without "--" are gathered in order, so options may stand before or after the
            // command.
            rest << a;
        }
    }
    if (storeDir.isEmpty()) return usage();
    Clock clock = SystemClock();
    if (!clockFile.isEmpty()) {
        // The file is opened anew at each call, so a test can move the time while the server runs.
        // If it cannot be read or holds no number, the system time is used.
        clock = [clockFile]() {
            QFile f(clockFile);
            bool ok = false;
            const qint64 t = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong(&ok) : 0;
            return ok ? t : QDateTime::currentSecsSinceEpoch();
        };
    }
    AccountStore store(storeDir, outbox, clock);
    if (!mailFrom.isEmpty()) store.setMailFrom(mailFrom);
    QString error;
    if (!store.open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Any command word means a single administrative action: it needs only the store, and the
    // process exits without listening.
    if (!rest.isEmpty()) {
        if (rest.size() == 3 && rest[0] == "add-account") {
            const QString email = rest[1].trimmed(), password = rest[2].trimmed();
            if (!IsAccountEmail(email)) {
                std::fprintf(stderr, "not an e-mail address: %s\n", qPrintable(email));
                return 2;
            }
            // One to 40 UTF-16 units after trimming, with no control characters (below 32, or
            // 127).
            bool clean = !password.isEmpty() && password.size() <= 40;
            for (const QChar c : password) clean = clean && c.unicode() >= 32 && c.unicode() != 127;
            if (!clean) return usage();
            // An existing account is refused, so this command doesn't replace a password.
            if (store.account(email)) {
                std::fprintf(stderr, "account exists: %s\n", qPrintable(email));
                return 1;
            }
            if (!store.createAccount(email, HashPassword(password), true, QString())) return 1;
            std::printf("account created: %s\n", qPrintable(email));
            return 0;
        }
        if (rest.size() == 3 && rest[0] == "undelete") {
            bool ok = false;
            const qint64 id = rest[2].toLongLong(&ok);
            if (!ok || !store.undelete(rest[1].trimmed(), id)) {
                std::fprintf(stderr, "no deleted backup %s of %s\n", qPrintable(rest[2]), qPrintable(rest[1]));
                return 1;
            }
            std::printf("backup %lld of %s is listed again\n", id, qPrintable(rest[1]));
            return 0;
        }
        return usage();
    }
    if (listen.isEmpty() || cert.isEmpty() || key.isEmpty()) return usage();
    // The last colon separates the port because IPv6 addresses contain colons themselves:
    // "[::1]:1235" splits into "[::1]" and 1235, and the brackets are then removed.
    const int colon = listen.lastIndexOf(':');
    bool ok = false;
    const int port = listen.mid(colon + 1).toInt(&ok);
    QHostAddress address;
    QString host = listen.left(colon);
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    // "*": every address, IPv4 and IPv6.
    const bool any = host == QLatin1String("*");
    if (any) address = QHostAddress(QHostAddress::Any);
    // setAddress both checks the host and fills in address; for "*" it is skipped, which keeps the
    // value set above. Port 0 is accepted and lets the system pick a free port.
    if (colon < 0 || !ok || port < 0 || port > 65535 || (!any && !address.setAddress(host))) return usage();
    QFile certFile(cert), keyFile(key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the certificate or the key\n");
        return 1;
    }
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    QSslKey privateKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (privateKey.isNull()) {
        // QSslKey must be told the algorithm, so RSA is tried first and then EC. The first attempt
        // consumed the file, hence the rewind.
        keyFile.seek(0);
        privateKey = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
    }
    if (certificate.isNull() || privateKey.isNull()) {
        std::fprintf(stderr, "the certificate or the key cannot be read\n");
        return 1;
    }
    // 30 days in seconds, 2592000. This runs at each server start, but not for the commands above,
    // which have already returned.
    store.purgeHidden(30LL * 86400);
    BackupServer server(store, certificate, privateKey, limits);
    // Has to be set before listen(), which passes it to the system.
    server.setListenBacklogSize(1024);
    if (!server.listen(address, quint16(port))) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", qPrintable(listen), qPrintable(server.errorString()));
        return 1;
    }
    // SIGTERM and SIGINT: no new connections, the requests in progress finish.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
    // Turns the handler's byte into an ordinary event, so logging and shutdown run in the event
    // loop and not inside the signal handler.
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &server, [&]() {
        char c;
        // The byte has to be taken out, otherwise the notifier would keep firing.
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
        server.log("-", "-", "signal", "stopping");
        server.shutdown();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls interrupted by the signal are restarted where possible instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    QObject::connect(&server, &BackupServer::finished, &app, &QCoreApplication::quit);
    server.flushOutbox();
    // The port comes from the server and not from the option, so the real one is shown when 0 was
    // asked for.
    std::printf("listening on %s:%d\n", qPrintable(address.toString()), int(server.serverPort()));
    // Output to a pipe or file is buffered; without the flush a program waiting for this line
    // would not see it while the server runs.
    std::fflush(stdout);
    const int rc = app.exec();
    server.log("-", "-", "signal", "stopped");
    return rc;
}
