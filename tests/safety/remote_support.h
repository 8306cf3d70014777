// Test helpers of the remote backup: a throwaway CA and server certificate made with
// openssl, the reference server started as a process on 127.0.0.1, and a scripted TLS
// peer in this process for the misbehaving servers.
#pragma once

#include "safety/remote/Framing.h"
#include "support/Programs.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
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
    // Faulty server certificates (each with its key): signed by the CA for another name,
    // signed by the CA but expired, and self-signed for 127.0.0.1.
    QString wrongNameCert, wrongNameKey, expiredCert, expiredKey, selfSignedCert, selfSignedKey;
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
        QFile other(dir.filePath("other.cnf"));
        other.open(QIODevice::WriteOnly);
        other.write("subjectAltName=DNS:backup.other.example\nbasicConstraints=CA:FALSE\n");
        other.close();
        t.ok = t.ok &&
               runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "wrong.key", "-out", "wrong.csr", "-subj",
                           "/CN=backup.other.example"},
                          t.dir) &&
               runOpenssl({"x509", "-req", "-in", "wrong.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                           "-out", "wrong.pem", "-days", "2", "-extfile", "other.cnf"},
                          t.dir) &&
               runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "expired.key", "-out", "expired.csr",
                           "-subj", "/CN=localhost"},
                          t.dir) &&
               runOpenssl({"x509", "-req", "-in", "expired.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                           "-out", "expired.pem", "-days", "-1", "-extfile", "ext.cnf"},
                          t.dir) &&
               runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-out", "self.pem",
                           "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                          t.dir);
        t.wrongNameCert = dir.filePath("wrong.pem");
        t.wrongNameKey = dir.filePath("wrong.key");
        t.expiredCert = dir.filePath("expired.pem");
        t.expiredKey = dir.filePath("expired.key");
        t.selfSignedCert = dir.filePath("self.pem");
        t.selfSignedKey = dir.filePath("self.key");
        t.ca = dir.filePath("ca.pem");
        t.otherCa = dir.filePath("other.pem");
        t.cert = dir.filePath("server.pem");
        t.key = dir.filePath("server.key");
        return t;
    }();
    return c;
}

inline QString serverProgram() { return backupServerPath(); }

// The reference server on 127.0.0.1 with a fresh store, an empty configuration and a
// clock the test moves (setClock).
class ServerProcess {
public:
    ServerProcess() {
        store_ = storeDir_.path() + "/store";
        config_ = storeDir_.path() + "/server.conf";
        clock_ = storeDir_.path() + "/clock";
        QFile c(config_);
        c.open(QIODevice::WriteOnly);
        setClock(QDateTime::currentSecsSinceEpoch());
    }
    // The server's time from now on (seconds since the epoch).
    void setClock(qint64 secs) {
        now_ = secs;
        QFile f(clock_ + ".new");
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(secs));
        f.close();
        QFile::remove(clock_);
        QFile::rename(clock_ + ".new", clock_);
    }
    void advance(qint64 secs) { setClock(now_ + secs); }
    // The configuration file the server reads at its next start.
    void writeConfig(const QByteArray& text) {
        QFile c(config_);
        c.open(QIODevice::WriteOnly | QIODevice::Truncate);
        c.write(text);
    }
    qint64 clock() const { return now_; }
    // A command of the server on this store (add-account, undelete); its exit code.
    int command(const QStringList& args, QByteArray* out = nullptr) {
        QProcess p;
        p.start(serverProgram(), QStringList{"--config", config_, "--test-clock", clock_, "--store", store_} + args);
        if (!p.waitForFinished(30000)) return -1;
        if (out) *out = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    bool addAccount(const QString& email, const QString& password) {
        return command({"add-account", email, password}) == 0;
    }
    bool start(const QStringList& extra = {}) {
        const auto& c = certificates();
        extra_ = extra;
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(serverProgram(), QStringList{"--config", config_, "--test-clock", clock_, "--listen",
                                                    "127.0.0.1:0", "--store", store_, "--cert", c.cert, "--key", c.key} +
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
    // SIGKILL, then a new start on the same store with the same options.
    bool restart() {
        process_.kill();
        process_.waitForFinished(5000);
        log_ += process_.readAllStandardError();
        return start(extra_);
    }
    void kill() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // SIGTERM; true when the server ended by itself within waitMs with exit code 0.
    bool terminate(int waitMs) {
        process_.terminate();
        return process_.waitForFinished(waitMs) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }
    QProcess& process() { return process_; }
    // What the server wrote on standard error so far.
    QByteArray log() {
        log_ += process_.readAllStandardError();
        return log_;
    }
    // Whether the log says text within waitMs.
    bool waitForLog(const QByteArray& text, int waitMs) {
        QElapsedTimer t;
        t.start();
        while (!log().contains(text) && t.elapsed() < waitMs) process_.waitForReadyRead(100);
        return log().contains(text);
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
    QString store_, config_, clock_;
    QStringList extra_;
    QByteArray log_;
    qint64 now_ = 0;
    QProcess process_;
    quint16 port_ = 0;
};

// One exchange spoken by hand from a chosen loopback address: the hello with these
// texts, the request file as given, and the reply as it comes.
struct RawReply {
    bool letIn = false;       // 'A'
    bool notLetIn = false;    // 'N'
    bool complete = false;    // the whole announced reply arrived
    QByteArray reply;         // the reply file
    QString text() const { return QString::fromUtf8(reply); }
};

inline RawReply rawExchange(quint16 port, const QString& local, const QString& user, const QString& room,
                            const QByteArray& requestFile, int waitMs = 20000) {
    RawReply r;
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(certificates().ca));
    s.setSslConfiguration(conf);
    if (!local.isEmpty() && !s.bind(QHostAddress(local), 0)) return r;
    s.connectToHostEncrypted("127.0.0.1", port);
    if (!s.waitForEncrypted(waitMs)) return r;
    s.write(remote::encodeFrame(remote::FrameHello, remote::helloPayload(user, room)));
    remote::FrameReader reader;
    qint64 announced = -1;
    bool sent = false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < waitMs) {
        while (auto f = reader.next()) {
            if (f->type == remote::FrameNotLetIn) {
                r.notLetIn = true;
                return r;
            }
            if (f->type == remote::FrameAccepted && !sent) {
                r.letIn = true;
                sent = true;
                s.write(remote::encodeFrame(remote::FrameStream, remote::streamPayload(requestFile.size(), "\"trimit\"")));
                for (qsizetype i = 0; i < requestFile.size(); i += remote::kPacketSize)
                    s.write(remote::encodeFrame(remote::FramePacket, requestFile.mid(i, remote::kPacketSize)));
            } else if (f->type == remote::FrameStream) {
                announced = *remote::parseStreamSize(f->payload);
            } else if (f->type == remote::FramePacket) {
                r.reply += f->payload;
            }
            if (announced >= 0 && r.reply.size() == announced) {
                r.complete = true;
                return r;
            }
        }
        if (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0) break;
        if (s.bytesAvailable() == 0) s.waitForReadyRead(200);
        reader.append(s.readAll());
    }
    return r;
}

// A request file: the lines (each ended by CR LF), "#ATTACH" lines, "/END", the bytes.
inline QByteArray requestFile(const QList<QByteArray>& lines,
                              const QList<std::pair<QByteArray, QByteArray>>& attachments = {}) {
    QByteArray out;
    for (const QByteArray& l : lines) out += l + "\r\n";
    for (const auto& a : attachments) out += "#ATTACH " + a.first + " : " + QByteArray::number(a.second.size()) + "\r\n";
    out += "/END\r\n";
    for (const auto& a : attachments) out += a.second;
    return out;
}

// A TLS peer that follows a script: whether it accepts the login, whether it confirms
// the request, the reply bytes it sends with the size it announces, and whether it cuts
// the connection after them.
class ScriptedServer : public QTcpServer {
public:
    QString certFile = certificates().cert, keyFile = certificates().key;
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
        QFile cf(certFile), kf(keyFile);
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
