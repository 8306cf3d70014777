// Single-instance guard over QLocalServer / QLocalSocket.
#include "services/startup/SingleInstance.h"

#include "core/Platform.h"

#include <QLocalSocket>

namespace focuvia::startup {

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains("raise")) emit raiseRequested();
                peer->disconnectFromServer();
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
}

QString SingleInstance::defaultName() {
    const QString forced = qEnvironmentVariable("FOCUVIA_INSTANCE");
    if (!forced.isEmpty()) return forced;
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    // Per user and login session: two users of one PC (or one user on two sessions of a
    // terminal server) each run their own copy.
    const QString session = platform::sessionTag();
    return "focuvia-" + user + (session.isEmpty() ? QString() : "-" + session);
}

bool SingleInstance::start(int timeoutMs) {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(timeoutMs)) {
        probe.write("raise\n");
        probe.waitForBytesWritten(timeoutMs);
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket left behind by a copy that crashed is removed.
    QLocalServer::removeServer(name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(name_);
}

}  // namespace focuvia::startup
