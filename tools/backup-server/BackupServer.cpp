#include "BackupServer.h"

#include "Connection.h"

namespace focuvia::server {

BackupServer::BackupServer(AccountStore& store, QSslCertificate cert, QSslKey key, ServerLimits limits)
    : store_(store), cert_(std::move(cert)), key_(std::move(key)), limits_(limits) {}

void BackupServer::incomingConnection(qintptr handle) {
    new Connection(*this, handle);
}

}  // namespace focuvia::server
