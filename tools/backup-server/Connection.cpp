#include "Connection.h"

#include "safety/remote/CommandFile.h"
#include "safety/remote/RemoteSession.h"
#include "storage/sql/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QThreadPool>

namespace focuvia::server {

using namespace focuvia::remote;

namespace {
enum Auth { AuthPending = -1, AuthWrong = 0, AuthRight = 1, AuthUnknown = 2 };

// The request's command lines and attachments, with where the attachments' bytes begin.
struct Request {
    QStringList commands;
    std::vector<std::pair<QString, qint64>> attachments;
    qint64 dataStart = 0;
};

std::optional<Request> parseRequest(QFile& f) {
    Request r;
    f.seek(0);
    bool ended = false;
    while (!f.atEnd()) {
        QByteArray raw = f.readLine(64 * 1024);
        if (!raw.endsWith('\n')) return std::nullopt;
        raw.chop(1);
        if (raw.endsWith('\r')) raw.chop(1);
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.toUpper() == QLatin1String("/END")) {
            ended = true;
            break;
        }
        if (line.startsWith(QLatin1String("#ATTACH "), Qt::CaseInsensitive)) {
            const QString arg = line.mid(8);
            const int colon = arg.indexOf(':');
            if (colon < 0) return std::nullopt;
            const QString name = arg.left(colon).trimmed();
            bool ok = false;
            const qint64 size = arg.mid(colon + 1).trimmed().toLongLong(&ok);
            if (!ok || size < 0 || !IsPlainFileName(name)) return std::nullopt;
            r.attachments.push_back({name, size});
        } else if (!line.isEmpty()) {
            r.commands << line;
        }
    }
    if (!ended) return std::nullopt;
    r.dataStart = f.pos();
    qint64 total = 0;
    for (const auto& a : r.attachments) total += a.second;
    if (r.dataStart + total != f.size()) return std::nullopt;
    return r;
}

bool copyRange(QFile& in, qint64 offset, qint64 size, QIODevice& out) {
    if (!in.seek(offset)) return false;
    while (size > 0) {
        const QByteArray chunk = in.read(qMin<qint64>(size, 256 * 1024));
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) return false;
        size -= chunk.size();
    }
    return true;
}
}  // namespace

Connection::Connection(BackupServer& server, qintptr handle) : QObject(&server), server_(server) {
    const quint64 id = server_.nextId_++;
    server_.live_.insert(id, this);
    setProperty("connectionId", QVariant::fromValue(id));
    ++server_.active_;
    if (!socket_.setSocketDescriptor(handle)) {
        deleteLater();
        return;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(server_.cert_);
    conf.setPrivateKey(server_.key_);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    socket_.setSslConfiguration(conf);
    connect(&socket_, &QIODevice::readyRead, this, &Connection::onReadyRead);
    connect(&socket_, &QIODevice::bytesWritten, this, [this](qint64) { sendMore(); });
    connect(&socket_, &QSslSocket::encryptedBytesWritten, this, [this](qint64) { sendMore(); });
    connect(&socket_, &QAbstractSocket::disconnected, this, &Connection::close);
    connect(&socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError || phase_ != Phase::Closing) close();
    });
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &Connection::close);
    idle_.start(server_.limits_.idleMs);
    socket_.startServerEncryption();
}

Connection::~Connection() {
    server_.live_.remove(property("connectionId").toULongLong());
    --server_.active_;
    if (request_.isOpen()) request_.close();
    if (!request_.fileName().isEmpty()) QFile::remove(request_.fileName());
    if (reply_.isOpen()) reply_.close();
    if (!reply_.fileName().isEmpty()) QFile::remove(reply_.fileName());
}

void Connection::close() {
    if (phase_ == Phase::Closing && socket_.state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    phase_ = Phase::Closing;
    idle_.stop();
    socket_.abort();
    deleteLater();
}

void Connection::onReadyRead() {
    idle_.start(server_.limits_.idleMs);
    reader_.append(socket_.readAll());
    while (auto f = reader_.next()) {
        if (phase_ == Phase::Closing) return;
        if (!onFrame(*f)) {
            close();
            return;
        }
    }
    if (reader_.bad()) close();
}

bool Connection::onFrame(const Frame& f) {
    switch (phase_) {
    case Phase::Hello: {
        QString user, room;
        if (f.type != FrameHello || !parseHello(f.payload, &user, &room)) return false;
        if (server_.active_ > server_.limits_.maxConnections || !user.startsWith(QLatin1String("095"))) {
            socket_.write(encodeFrame(FrameNotLetIn));
            socket_.disconnectFromHost();
            phase_ = Phase::Closing;
            return true;
        }
        email_ = user.mid(3).trimmed();
        password_ = room.left(40).trimmed();
        socket_.write(encodeFrame(FrameAccepted));
        phase_ = Phase::Request;
        // The slow hash runs beside the transfer of the request.
        const auto account = server_.store_.account(email_);
        const QString hash = account ? account->hash : QString();
        const QString password = password_;
        const bool known = account.has_value();
        const quint64 id = property("connectionId").toULongLong();
        QPointer<BackupServer> srv(&server_);
        QThreadPool::globalInstance()->start([srv, id, hash, password, known]() {
            const int outcome = !known ? AuthUnknown : (VerifyPassword(password, hash) ? AuthRight : AuthWrong);
            QMetaObject::invokeMethod(
                srv.data(),
                [srv, id, outcome]() {
                    if (!srv) return;
                    if (Connection* c = srv->live_.value(id)) c->authenticated(outcome);
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    case Phase::Request:
        if (announced_ < 0) {
            if (f.type != FrameStream) return false;
            const auto size = parseStreamSize(f.payload);
            if (!size || *size > server_.limits_.maxArchive + (1 << 20)) return false;
            announced_ = *size;
            request_.setFileName(server_.store_.tempFolder() + "/req-" + property("connectionId").toString() + "-" +
                                 NewCode() + ".part");
            if (!request_.open(QIODevice::ReadWrite | QIODevice::Truncate)) return false;
        } else {
            if (f.type != FramePacket || received_ + f.payload.size() > announced_) return false;
            if (request_.write(f.payload) != f.payload.size()) return false;
            received_ += f.payload.size();
        }
        if (received_ == announced_) {
            socket_.write(encodeFrame(FrameReceived));
            requestDone_ = true;
            phase_ = Phase::Verifying;
            maybeProcess();
        }
        return true;
    default:
        return false;  // nothing more is expected from the client
    }
}

void Connection::authenticated(int outcome) {
    auth_ = outcome;
    maybeProcess();
}

void Connection::maybeProcess() {
    if (phase_ == Phase::Verifying && requestDone_ && auth_ != AuthPending) process();
}

void Connection::process() {
    AccountStore& store = server_.store_;
    const ServerLimits& limits = server_.limits_;
    QStringList lines;
    struct Out {
        QString name, path;
        qint64 size;
    };
    std::vector<Out> outs;
    QString scratchStoc;

    const auto request = parseRequest(request_);
    if (!request) {
        close();
        return;
    }
    const QStringList& commands = request->commands;
    auto word = [](const QString& c) { return c.section(' ', 0, 0).toUpper(); };
    auto arg = [](const QString& c) { return c.section(' ', 1).trimmed(); };
    const bool onlyEmailPass = commands.size() == 1 && word(commands[0]) == QLatin1String("/EMAIL_PASS");

    if (onlyEmailPass && auth_ != AuthRight) {
        // Only a hash is kept, so a new password goes to the account's own mailbox; the
        // answer is the same whether the account exists, and a mail goes at most once in
        // ten minutes.
        const auto account = store.account(email_);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (account && now - account->resetAt > 600) {
            const QString fresh = NewPassword();
            const QString hash = HashPassword(fresh);
            if (!hash.isEmpty() && store.setHash(account->email, hash)) {
                store.setResetAt(account->email, now);
                store.mail(account->email, QStringLiteral("Parola contului de salvari"),
                           QStringLiteral("Parola noua a contului dvs. este: ") + fresh);
            }
        }
        lines << QStringLiteral("/MSG_DLG Daca adresa are un cont, parola a fost trimisa pe e-mail.");
    } else if (auth_ == AuthWrong || (auth_ == AuthUnknown && !limits.registration)) {
        lines << QStringLiteral("/PASS NO");
    } else {
        if (auth_ == AuthUnknown) {
            const QString hash = HashPassword(password_);
            const QString code = NewCode();
            if (hash.isEmpty() || !store.createAccount(email_, hash, false, code)) {
                close();
                return;
            }
            store.mail(email_, QStringLiteral("Cod de verificare"), QStringLiteral("Codul de verificare al contului: ") + code);
            lines << QStringLiteral("/MSG_DLG Contul a fost creat. Codul de verificare a fost trimis pe e-mail.");
        }
        lines.prepend(QStringLiteral("/PASS OK"));
        const QString email = store.account(email_)->email;
        for (const QString& c : commands) {
            const QString w = word(c);
            const QString a = arg(c);
            const bool verified = store.account(email)->verified;
            if (w == QLatin1String("/INFO")) continue;
            if (w == QLatin1String("/CHECKCOD")) {
                const auto acc = store.account(email);
                if (acc->verified) continue;
                if (!acc->code.isEmpty() && a == acc->code) {
                    store.setVerified(email);
                } else if (acc->codeAttempts + 1 >= 5) {
                    const QString code = NewCode();
                    store.setCode(email, code, 0);
                    store.mail(email, QStringLiteral("Cod de verificare"), QStringLiteral("Codul de verificare al contului: ") + code);
                    lines << QStringLiteral("/MSG_DLG Prea multe incercari: v-am trimis un cod nou pe e-mail.");
                } else {
                    store.setCode(email, acc->code, acc->codeAttempts + 1);
                }
                continue;
            }
            if (w == QLatin1String("/EMAIL_PASS")) {
                lines << QStringLiteral("/MSG_DLG Sunteti conectat cu parola contului.");
                continue;
            }
            const bool known = w == QLatin1String("/SET_PASS") || w == QLatin1String("/PUT_FILE") ||
                               w == QLatin1String("/GET_STOC") || w == QLatin1String("/DEL") ||
                               w == QLatin1String("/GET_FILE");
            if (!known) continue;
            if (!verified) {
                lines << QStringLiteral("/MSG_DLG Contul nu este verificat: introduceti codul primit pe e-mail.")
                      << QStringLiteral("/FAIL");
                continue;
            }
            if (w == QLatin1String("/SET_PASS")) {
                if (a.isEmpty() || a.size() > 40) {
                    lines << QStringLiteral("/MSG_DLG Parola noua nu este potrivita.") << QStringLiteral("/FAIL");
                    continue;
                }
                const QString hash = HashPassword(a);
                if (hash.isEmpty() || !store.setHash(email, hash)) {
                    lines << QStringLiteral("/FAIL");
                    continue;
                }
                lines << QStringLiteral("/MSG_DLG Parola a fost schimbata.");
            } else if (w == QLatin1String("/PUT_FILE")) {
                if (request->attachments.size() != 1) {
                    lines << QStringLiteral("/MSG_DLG Lipseste fisierul salvarii.") << QStringLiteral("/FAIL");
                    continue;
                }
                const qint64 size = request->attachments[0].second;
                if (size > limits.maxArchive) {
                    lines << QStringLiteral("/MSG_DLG Salvarea este prea mare pentru server.") << QStringLiteral("/FAIL");
                    continue;
                }
                if (store.usedBytes(email) + size > limits.quota) {
                    lines << QStringLiteral("/MSG_DLG Spatiul contului este plin: stergeti salvari vechi.")
                          << QStringLiteral("/FAIL");
                    continue;
                }
                const QString part = request_.fileName() + ".vx3";
                QFile out(part);
                bool ok = out.open(QIODevice::WriteOnly) && copyRange(request_, request->dataStart, size, out) && out.flush();
                out.close();
                QString remark = a.left(120);
                if (remark.isEmpty()) remark = QStringLiteral("***");
                if (!ok || store.addBackup(email, part, size, remark) == 0) {
                    QFile::remove(part);
                    lines << QStringLiteral("/MSG_DLG Salvarea nu a putut fi pastrata pe server.") << QStringLiteral("/FAIL");
                }
            } else if (w == QLatin1String("/GET_STOC")) {
                scratchStoc = request_.fileName() + ".stoc";
                QDir().mkpath(scratchStoc);
                const QString path = scratchStoc + "/Stoc.dbf";
                try {
                    Database db;
                    db.exec("CREATE TABLE " + Database::table(path) +
                            " (IDSTOC NUMERIC(10,0), DATAORA NUMERIC(16,6), OBS CHAR(120))");
                    for (const StoredBackup& b : store.backups(email))
                        db.exec("INSERT INTO " + Database::table(path) + " (IDSTOC, DATAORA, OBS) VALUES (?, ?, ?)",
                                {b.id, DayCountFromDateTime(b.when), b.remark});
                    outs.push_back({QStringLiteral("Stoc.dbf"), path, QFileInfo(path).size()});
                } catch (const std::exception&) {
                    lines << QStringLiteral("/FAIL");
                }
            } else if (w == QLatin1String("/DEL")) {
                bool ok = false;
                const qint64 id = a.toLongLong(&ok);
                if (!ok || !store.deleteBackup(email, id))
                    lines << QStringLiteral("/MSG_DLG Salvarea nu exista pe server.") << QStringLiteral("/FAIL");
            } else if (w == QLatin1String("/GET_FILE")) {
                bool ok = false;
                const qint64 id = a.toLongLong(&ok);
                const QString path = ok ? store.archivePath(email, id) : QString();
                if (path.isEmpty() || !QFile::exists(path)) {
                    lines << QStringLiteral("/MSG_DLG Salvarea nu exista pe server.") << QStringLiteral("/FAIL");
                    continue;
                }
                outs.push_back({QString::number(id), path, QFileInfo(path).size()});
            }
        }
        const auto acc = store.account(email);
        lines << (acc->verified ? QStringLiteral("/CODCONF OK") : QStringLiteral("/CODCONF NO"))
              << QStringLiteral("/DATAIN ") + acc->created.toString(QStringLiteral("dd.MM.yyyy"));
    }

    // The reply file: lines, "#ATTACH" lines, "/END", the attachments' bytes.
    reply_.setFileName(request_.fileName() + ".reply");
    bool ok = reply_.open(QIODevice::ReadWrite | QIODevice::Truncate);
    QByteArray head;
    for (const QString& l : lines) head += l.toUtf8() + "\r\n";
    for (const Out& o : outs) head += "#ATTACH " + o.name.toUtf8() + " : " + QByteArray::number(o.size) + "\r\n";
    head += "/END\r\n";
    ok = ok && reply_.write(head) == head.size();
    for (const Out& o : outs) {
        QFile in(o.path);
        ok = ok && in.open(QIODevice::ReadOnly) && copyRange(in, 0, o.size, reply_);
    }
    if (!scratchStoc.isEmpty()) QDir(scratchStoc).removeRecursively();
    request_.close();
    QFile::remove(request_.fileName());
    if (!ok || !reply_.flush()) {
        close();
        return;
    }
    replySize_ = reply_.size();
    reply_.seek(0);
    phase_ = Phase::Replying;
    socket_.write(encodeFrame(FrameStream, streamPayload(replySize_, QStringLiteral("\"raspuns\""))));
    sendMore();
}

void Connection::sendMore() {
    if (phase_ != Phase::Replying) return;
    while (replySent_ < replySize_ && socket_.bytesToWrite() + socket_.encryptedBytesToWrite() < 4 * kPacketSize) {
        const QByteArray chunk = reply_.read(qMin<qint64>(kPacketSize, replySize_ - replySent_));
        if (chunk.isEmpty()) {
            close();
            return;
        }
        socket_.write(encodeFrame(FramePacket, chunk));
        replySent_ += chunk.size();
        idle_.start(server_.limits_.idleMs);
    }
    if (replySent_ == replySize_ && socket_.bytesToWrite() + socket_.encryptedBytesToWrite() == 0) {
        phase_ = Phase::Closing;
        socket_.disconnectFromHost();
    }
}

}  // namespace focuvia::server
