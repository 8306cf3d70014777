// The TLS listener and one state machine per connection (the framing of
// safety/remote/Framing.h). Single-threaded on the Qt event loop; only the slow
// password hashing runs on the thread pool.
#pragma once

#include "AccountStore.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QHash>
#include <QTcpServer>

namespace focuvia::server {

struct ServerLimits {
    int maxConnections = 64;
    qint64 maxArchive = 64LL << 20;   // one upload
    qint64 quota = 1LL << 30;         // all backups of an account
    int idleMs = 120000;              // a silent peer is dropped
    bool registration = true;         // an unknown e-mail creates an unverified account
};

class BackupServer : public QTcpServer {
    Q_OBJECT
public:
    BackupServer(AccountStore& store, QSslCertificate cert, QSslKey key, ServerLimits limits);
    int activeConnections() const { return active_; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    friend class Connection;
    AccountStore& store_;
    QSslCertificate cert_;
    QSslKey key_;
    ServerLimits limits_;
    int active_ = 0;
    quint64 nextId_ = 1;
    QHash<quint64, class Connection*> live_;
};

}  // namespace focuvia::server
