// Test helpers of the remote backup: a throwaway CA and server certificate made with
// openssl, the reference server started as a process on 127.0.0.1, and a scripted TLS
// peer in this process for the misbehaving servers.
#pragma once

#include "safety/remote/Framing.h"
#include "support/Programs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

namespace focuvia::test {

struct TestCertificates {
    QString dir, ca, cert, key, otherCa;
    bool ok = false;
};

inline bool runOpenssl(const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Made once per test program: a CA, a server certificate for 127.0.0.1 / localhost
// signed by it, and an unrelated CA that must not be trusted.
inline const TestCertificates& certificates() {
    static QTemporaryDir dir;
    static TestCertificates c = [] {
        TestCertificates t;
        t.dir = dir.path();
        QFile ext(dir.filePath("ext.cnf"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
        ext.close();
        t.ok = runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                           "-days", "2", "-subj", "/CN=Focuvia Test CA"},
                          t.dir) &&
               runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out",
                           "other.pem", "-days", "2", "-subj", "/CN=Other CA"},
                          t.dir) &&
               runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                           "-subj", "/CN=localhost"},
                          t.dir) &&
               runOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                           "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                          t.dir);
        t.ca = dir.filePath("ca.pem");
        t.otherCa = dir.filePath("other.pem");
        t.cert = dir.filePath("server.pem");
        t.key = dir.filePath("server.key");
        return t;
    }();
    return c;
}

inline QString serverProgram() { return backupServerPath(); }

// The reference server on 127.0.0.1 with a fresh store.
class ServerProcess {
public:
    ServerProcess() {
        store_ = storeDir_.path() + "/store";
    }
    bool addAccount(const QString& email, const QString& password) {
        QProcess p;
        p.start(serverProgram(), {"--store", store_, "add-account", email, password});
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }
    bool start(const QStringList& extra = {}) {
        const auto& c = certificates();
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(serverProgram(), QStringList{"--listen", "127.0.0.1:0", "--store", store_, "--cert", c.cert,
                                                    "--key", c.key} +
                                            extra);
        if (!process_.waitForStarted(10000)) return false;
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(10000)) out += process_.readAllStandardOutput();
        const int colon = out.lastIndexOf(':');
        port_ = quint16(out.mid(colon + 1).trimmed().toInt());
        return out.startsWith("listening on 127.0.0.1:") && port_ != 0;
    }
    ~ServerProcess() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    quint16 port() const { return port_; }
    QString store() const { return store_; }
    // The last verification code mailed to the outbox.
    QString lastCode() const {
        QDir outbox(store_ + "/outbox");
        const auto files = outbox.entryList(QDir::Files, QDir::Name);
        if (files.isEmpty()) return {};
        QFile f(outbox.filePath(files.last()));
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll()).trimmed();
        return text.right(6);
    }

private:
    QTemporaryDir storeDir_;
    QString store_;
    QProcess process_;
    quint16 port_ = 0;
};

// A TLS peer that follows a script: whether it accepts the login, whether it confirms
// the request, the reply bytes it sends with the size it announces, and whether it cuts
// the connection after them.
class ScriptedServer : public QTcpServer {
public:
    bool sendAccepted = true;
    bool sendReceived = true;
    bool sendReply = true;
    QByteArray reply;
    qint64 announce = -1;  // -1: the size of reply
    bool cutOnRequest = false;  // drop the connection when the request starts to come
    QByteArray request;    // the request file as received

    ScriptedServer() { listen(QHostAddress::LocalHost, 0); }

protected:
    void incomingConnection(qintptr handle) override {
        auto* s = new QSslSocket(this);
        s->setSocketDescriptor(handle);
        const auto& c = certificates();
        QFile cf(c.cert), kf(c.key);
        cf.open(QIODevice::ReadOnly);
        kf.open(QIODevice::ReadOnly);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(&cf, QSsl::Pem));
        conf.setPrivateKey(QSslKey(&kf, QSsl::Rsa, QSsl::Pem));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        s->setSslConfiguration(conf);
        auto reader = std::make_shared<remote::FrameReader>();
        auto expected = std::make_shared<qint64>(-1);
        connect(s, &QIODevice::readyRead, this, [this, s, reader, expected]() {
            reader->append(s->readAll());
            while (auto f = reader->next()) {
                if (f->type == remote::FrameHello) {
                    if (sendAccepted) s->write(remote::encodeFrame(remote::FrameAccepted));
                } else if (f->type == remote::FrameStream) {
                    *expected = *remote::parseStreamSize(f->payload);
                    request.clear();
                } else if (f->type == remote::FramePacket) {
                    if (cutOnRequest) {
                        s->abort();
                        return;
                    }
                    request += f->payload;
                }
                if (f->type != remote::FrameHello && request.size() == *expected) {
                    *expected = -2;
                    if (sendReceived) s->write(remote::encodeFrame(remote::FrameReceived));
                    if (sendReply) {
                        s->write(remote::encodeFrame(remote::FrameStream,
                                                     remote::streamPayload(announce < 0 ? reply.size() : announce, "x")));
                        for (qsizetype i = 0; i < reply.size(); i += 7)
                            s->write(remote::encodeFrame(remote::FramePacket, reply.mid(i, 7)));
                        s->disconnectFromHost();
                    }
                }
            }
        });
        s->startServerEncryption();
    }
};

}  // namespace focuvia::test
