/*
 * Accepts TLS clients, keeps count of their connections and hands written mails to the sendmail
 * program. Each accepted socket becomes a Connection owned by the server, which enters live_
 * itself, calls enterWorking once its hello arrives and leave when it ends. The counts are plain
 * members touched on the event loop thread alone, while the pool jobs get copies of what they need
 * and post results back. During a shutdown, leave also finds out whether the last connection is
 * gone, and finished() follows from that or from the grace timer.
 */
#include "BackupServer.h"

#include "Connection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>

namespace focuvia::server {

BackupServer::BackupServer(AccountStore& store, QSslCertificate cert, QSslKey key, ServerLimits limits)
    : store_(store), cert_(std::move(cert)), key_(std::move(key)), limits_(std::move(limits)) {
    mailer_.setMaxThreadCount(1);  // one hand-over at a time, in the order the mails were written
    shutdownTimer_.setSingleShot(true);
    connect(&shutdownTimer_, &QTimer::timeout, this, [this]() {
        // The requests still running after the grace period are cut.
        const auto all = live_.values();
        // close() removes the connection from live_, so the loop runs over a copy. The timer has
        // already fired and is inactive, so checkDrained stays quiet and finished() is emitted
        // once.
        for (Connection* c : all) c->close();
        emit finished();
    });
}

BackupServer::~BackupServer() {
    // The connections leave while the bookkeeping they leave from still exists.
    const auto all = findChildren<Connection*>(Qt::FindDirectChildrenOnly);
    // Each destructor still calls leave() unless close() did, which needs live_ and the counters;
    // left to QObject, the children would go after these members.
    for (Connection* c : all) delete c;
    workers_.waitForDone();
    mailer_.waitForDone();
}

void BackupServer::log(const QString& address, const QString& account, const QString& command, const QString& result) {
    // A field of the peer's choosing never starts a line of its own or a second field.
    auto field = [](const QString& v) {
        if (v.isEmpty()) return QStringLiteral("-");
        QString out = v.left(254);
        for (QChar& c : out)
            if (c.unicode() <= 32 || c.unicode() == 127 || (c.unicode() >= 0x80 && c.unicode() <= 0x9F) ||
                c.unicode() == 0x2028 || c.unicode() == 0x2029)
                c = QLatin1Char('?');
        return out;
    };
    const QString line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + " " + field(address) + " " +
                         field(account) + " " + field(command) + " " + field(result) + "\n";
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

void BackupServer::incomingConnection(qintptr handle) {
    if (stopping_) {
        QTcpSocket s;
        s.setSocketDescriptor(handle);
        s.abort();
        return;
    }
    new Connection(*this, handle);
}

bool BackupServer::enterWorking(Connection* c) {
    // The handshake place is given back before the limits are tested, so a refused connection
    // holds no count and leave() has nothing to undo for it.
    handshaking_.removeAll(QPointer<Connection>(c));
    if (--handshakesOf_[c->key_] <= 0) handshakesOf_.remove(c->key_);
    c->handshaking_ = false;
    if (stopping_ || working_ >= limits_.maxConnections || workingOf_.value(c->key_) >= limits_.perAddress) return false;
    ++working_;
    ++workingOf_[c->key_];
    c->working_ = true;
    return true;
}

void BackupServer::leave(Connection* c) {
    if (c->handshaking_) {
        handshaking_.removeAll(QPointer<Connection>(c));
        if (--handshakesOf_[c->key_] <= 0) handshakesOf_.remove(c->key_);
        c->handshaking_ = false;
    }
    if (c->working_) {
        --working_;
        if (--workingOf_[c->key_] <= 0) workingOf_.remove(c->key_);
        c->working_ = false;
    }
    live_.remove(c->id_);
    checkDrained();
}

void BackupServer::checkDrained() {
    if (stopping_ && live_.isEmpty() && shutdownTimer_.isActive()) {
        shutdownTimer_.stop();
        // Queued, because this can run inside a connection's close() or destructor; the stopped
        // timer keeps the signal to one.
        QMetaObject::invokeMethod(this, &BackupServer::finished, Qt::QueuedConnection);
    }
}

void BackupServer::shutdown() {
    if (stopping_) return;
    stopping_ = true;
    close();
    // Nobody waits for a connection that has not said hello yet.
    const auto pending = handshaking_;
    for (const QPointer<Connection>& c : pending)
        if (c) c->close();
    // Started after the handshakes were closed, so their leave() calls find no active timer; the
    // check below covers a server that is already empty.
    shutdownTimer_.start(limits_.shutdownMs);
    checkDrained();
}

void BackupServer::flushOutbox() {
    if (limits_.sendmail.isEmpty()) return;
    const QString program = limits_.sendmail;
    const QString outbox = store_.outboxFolder();
    mailer_.start([this, program, outbox]() {
        const QDir dir(outbox);
        for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            const QString path = dir.filePath(name);
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray mail = f.readAll();
            f.close();
            // The recipient is the checked account address of the "To:" header.
            QString to;
            for (const QByteArray& line : mail.split('\n')) {
                // The headers end at the empty line, so a "To: " in the body is not taken for the
                // recipient.
                if (line.trimmed().isEmpty()) break;
                if (line.startsWith("To: ")) to = QString::fromUtf8(line.mid(4)).trimmed();
            }
            if (!IsAccountEmail(to)) continue;
            QProcess p;
            p.start(program, {QStringLiteral("-i"), QStringLiteral("--"), to});
            if (!p.waitForStarted(10000)) {
                QMetaObject::invokeMethod(this, [this]() { log("-", "-", "sendmail", "cannot-start"); });
                return;
            }
            p.write(mail);
            p.closeWriteChannel();
            const bool handed = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            if (!handed) p.kill(), p.waitForFinished(5000);
            // A mail is deleted only once the program exits with 0; otherwise it waits in the
            // outbox for the next flush.
            if (handed) QFile::remove(path);
            QMetaObject::invokeMethod(this, [this, to, handed]() {
                log("-", to, "sendmail", handed ? QStringLiteral("ok") : QStringLiteral("failed"));
            });
        }
    });
}

}  // namespace focuvia::server
