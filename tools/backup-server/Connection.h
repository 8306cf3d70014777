#pragma once

#include "AccountStore.h"
#include "BackupServer.h"
#include "safety/remote/Framing.h"

#include <QFile>
#include <QObject>
#include <QSslSocket>
#include <QTimer>

namespace focuvia::server {

class Connection : public QObject {
    Q_OBJECT
public:
    Connection(BackupServer& server, qintptr handle);
    ~Connection() override;

private:
    void onReadyRead();
    bool onFrame(const remote::Frame& f);
    void authenticated(int outcome);
    void maybeProcess();
    void process();
    void sendMore();
    void close();

    enum class Phase { Hello, Request, Verifying, Replying, Closing };
    BackupServer& server_;
    QSslSocket socket_;
    QTimer idle_;
    remote::FrameReader reader_;
    Phase phase_ = Phase::Hello;
    QString email_, password_;
    int auth_ = -1;  // -1 pending, 0 wrong, 1 right, 2 unknown account
    qint64 announced_ = -1, received_ = 0;
    QFile request_, reply_;
    qint64 replySize_ = 0, replySent_ = 0;
    bool requestDone_ = false;
};

}  // namespace focuvia::server
