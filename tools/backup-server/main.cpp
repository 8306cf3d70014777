// focuvia-backup-server --listen ADDR:PORT --store DIR --cert FILE --key FILE
//                       [--outbox DIR] [--max-connections N] [--max-archive BYTES]
//                       [--quota BYTES] [--no-register]
// focuvia-backup-server --store DIR add-account EMAIL PASSWORD
#include "AccountStore.h"
#include "BackupServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QStringList>
#include <cstdio>
#include <sodium.h>

using namespace focuvia::server;

namespace {
int usage() {
    std::fprintf(stderr,
                 "usage: focuvia-backup-server --listen ADDR:PORT --store DIR --cert FILE --key FILE\n"
                 "         [--outbox DIR] [--max-connections N] [--max-archive BYTES] [--quota BYTES] [--no-register]\n"
                 "       focuvia-backup-server --store DIR [--outbox DIR] add-account EMAIL PASSWORD\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) return 1;
    QStringList args = app.arguments().mid(1);
    QString listen, storeDir, cert, key, outbox;
    ServerLimits limits;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        auto value = [&](QString* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        QString v;
        if (a == "--listen") {
            if (!value(&listen)) return usage();
        } else if (a == "--store") {
            if (!value(&storeDir)) return usage();
        } else if (a == "--cert") {
            if (!value(&cert)) return usage();
        } else if (a == "--key") {
            if (!value(&key)) return usage();
        } else if (a == "--outbox") {
            if (!value(&outbox)) return usage();
        } else if (a == "--max-connections") {
            if (!value(&v) || v.toInt() < 1) return usage();
            limits.maxConnections = v.toInt();
        } else if (a == "--max-archive") {
            if (!value(&v) || v.toLongLong() < 1) return usage();
            limits.maxArchive = v.toLongLong();
        } else if (a == "--quota") {
            if (!value(&v) || v.toLongLong() < 1) return usage();
            limits.quota = v.toLongLong();
        } else if (a == "--no-register") {
            limits.registration = false;
        } else {
            rest << a;
        }
    }
    if (storeDir.isEmpty()) return usage();
    AccountStore store(storeDir, outbox);
    QString error;
    if (!store.open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!rest.isEmpty()) {
        if (rest.size() != 3 || rest[0] != "add-account") return usage();
        const QString email = rest[1].trimmed(), password = rest[2].trimmed();
        if (email.isEmpty() || password.isEmpty() || password.size() > 40) return usage();
        if (store.account(email)) {
            std::fprintf(stderr, "account exists: %s\n", qPrintable(email));
            return 1;
        }
        if (!store.createAccount(email, HashPassword(password), true, QString())) return 1;
        std::printf("account created: %s\n", qPrintable(email));
        return 0;
    }
    if (listen.isEmpty() || cert.isEmpty() || key.isEmpty()) return usage();
    const int colon = listen.lastIndexOf(':');
    bool ok = false;
    const int port = listen.mid(colon + 1).toInt(&ok);
    QHostAddress address;
    if (colon < 0 || !ok || port < 0 || port > 65535 || !address.setAddress(listen.left(colon))) return usage();
    QFile certFile(cert), keyFile(key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the certificate or the key\n");
        return 1;
    }
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    QSslKey privateKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (privateKey.isNull()) {
        keyFile.seek(0);
        privateKey = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
    }
    if (certificate.isNull() || privateKey.isNull()) {
        std::fprintf(stderr, "the certificate or the key cannot be read\n");
        return 1;
    }
    BackupServer server(store, certificate, privateKey, limits);
    server.setMaxPendingConnections(limits.maxConnections);
    if (!server.listen(address, quint16(port))) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", qPrintable(listen), qPrintable(server.errorString()));
        return 1;
    }
    std::printf("listening on %s:%d\n", qPrintable(address.toString()), int(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
