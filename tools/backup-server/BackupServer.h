// The TLS listener and one state machine per connection (the framing of
// safety/remote/Framing.h). Single-threaded on the Qt event loop; the slow password
// hashing, the archive checks and the hand-over of mails run on thread pools.
//
// Connections still in TLS and hello are counted apart from working ones, per client
// address and in all, so that idle peers never take the places of offices: past the
// bound of one address a new handshake is dropped, past the bound in all the oldest
// handshake gives way. Working connections are bounded per client address (an IPv6
// client counts by its /64) and in all; beyond, the hello is answered "not let in".
#pragma once

#include "AccountStore.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QThreadPool>
#include <QTimer>

namespace focuvia::server {

struct ServerLimits {
    int maxConnections = 256;          // working connections in all
    int perAddress = 16;               // working connections of one client address
    int handshakes = 128;              // connections in TLS or hello, in all
    int handshakesPerAddress = 16;     // connections in TLS or hello of one address
    int helloMs = 10000;               // TLS and the hello frame within this
    int rateWindowMs = 60000;          // while the client sends, every such window ...
    qint64 minRate = 16 * 1024;        // ... must bring this many bytes a second on average
    int idleMs = 120000;               // a peer that stops reading the reply is dropped
    qint64 maxArchive = 64LL << 20;    // one upload
    qint64 maxInflated = 4LL << 30;    // what one uploaded archive may inflate to
    qint64 quota = 5LL << 30;          // all backups of an account, hidden ones included
    bool registration = true;          // an unknown e-mail creates an unverified account
    QString sendmail;                  // a sendmail-compatible program; empty: the outbox stays
    int shutdownMs = 30000;            // SIGTERM: requests in progress get this long
    int checkMs = 45000;               // the check of an uploaded archive, within the client's wait
};

class Connection;

class BackupServer : public QTcpServer {
    Q_OBJECT
public:
    BackupServer(AccountStore& store, QSslCertificate cert, QSslKey key, ServerLimits limits);
    ~BackupServer() override;
    int activeConnections() const { return int(live_.size()); }
    // Stops taking connections, lets the working ones finish (at most shutdownMs), then
    // emits finished().
    void shutdown();
    // Hands every mail of the outbox to the sendmail program (when there is one).
    void flushOutbox();
    // One line on standard error: time, address, account, command, result.
    void log(const QString& address, const QString& account, const QString& command, const QString& result);

signals:
    void finished();

protected:
    void incomingConnection(qintptr handle) override;

private:
    friend class Connection;
    // Connection bookkeeping, called by the connections.
    bool enterWorking(Connection* c);
    void leave(Connection* c);
    void checkDrained();

    AccountStore& store_;
    QSslCertificate cert_;
    QSslKey key_;
    ServerLimits limits_;
    quint64 nextId_ = 1;
    QHash<quint64, Connection*> live_;
    QList<QPointer<Connection>> handshaking_;   // oldest first
    QHash<QString, int> handshakesOf_, workingOf_;
    int working_ = 0;
    bool stopping_ = false;
    QTimer shutdownTimer_;
    QThreadPool workers_, mailer_;
};

}  // namespace focuvia::server
