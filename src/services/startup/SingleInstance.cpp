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
    // The user's identity, which every session has, rather than USER, which a session
    // may lack (all such users would then share one name); per login session too, so
    // that one user on two sessions of a terminal server runs two copies.
    const QString session = platform::sessionTag();
    return "focuvia-" + platform::userId() + (session.isEmpty() ? QString() : "-" + session);
}

SingleInstance::Start SingleInstance::start(int timeoutMs) {
    error_.clear();
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(timeoutMs)) {
        probe.write("raise\n");
        probe.waitForBytesWritten(timeoutMs);
        probe.disconnectFromServer();
        return Start::OtherCopy;
    }
    // Nobody answers: a socket left behind by a copy that crashed is removed.
    QLocalServer::removeServer(name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(name_)) return Start::First;
    error_ = server_.errorString();
    if (error_.isEmpty()) error_ = probe.errorString();
    return Start::Unavailable;
}

}  // namespace focuvia::startup
