// One connection of the backup server: TLS, hello, the request file, its processing and
// the reply file. A request is done only when it has one of the shapes the program's
// remote backup window sends; anything else gets an error reply and changes nothing.
#pragma once

#include "AccountStore.h"
#include "BackupServer.h"
#include "safety/remote/Framing.h"

#include <QElapsedTimer>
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
    void close();

private:
    friend class BackupServer;
    struct Out {
        QString name, path;
        qint64 size;
    };
    void onReadyRead();
    bool onFrame(const remote::Frame& f);
    void onHello(const QString& user, const QString& room);
    void authenticated(int outcome);
    void maybeProcess();
    void process();
    // The upload's scratch archive checked off the event loop, then kept or refused.
    void keepUpload(const QString& part, qint64 size, const QString& remark, bool tooSlow = false);
    void reply(const QStringList& lines, const std::vector<Out>& outs, const QString& result);
    void sendMore();
    void checkRate();

    enum class Phase { Hello, Request, Verifying, Replying, Closing };
    BackupServer& server_;
    quint64 id_ = 0;
    QString address_, key_;
    bool handshaking_ = true, working_ = false, left_ = false;
    QSslSocket socket_;
    QTimer hello_, rate_, idle_;
    qint64 bytesThisWindow_ = 0;
    remote::FrameReader reader_;
    Phase phase_ = Phase::Hello;
    QString email_, password_;
    bool cleanHello_ = true;
    int auth_ = -1;
    qint64 announced_ = -1, received_ = 0;
    QFile request_, reply_;
    qint64 replySize_ = 0, replySent_ = 0;
    bool requestDone_ = false;
    bool awaitingCheck_ = false;  // an uploaded archive is being read on the thread pool
    QString command_;  // the words of the request, for the log
    QString scratchStoc_;
};

}  // namespace focuvia::server
