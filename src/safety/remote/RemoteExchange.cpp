/*
 * Runs one request and reply with the backup server over a TLS connection, and prepares the
 * address and the login fields for it. The exchange is a state machine inside a local event loop:
 * socket signals feed bytes to a frame reader, each frame is judged against the current phase, and
 * the request is sent piecemeal as the socket drains. The signal handlers share the local
 * variables of the running call through reference captures, so they are valid only until it
 * returns. Success, a stop, a timeout and errors all leave the loop the same way, and flags decide
 * afterwards which result is reported. Progress reaches the caller through optional view
 * callbacks, which may let further events through.
 */
#include "safety/remote/RemoteExchange.h"

#include "core/Helpers.h"
#include "safety/remote/CommandFile.h"
#include "safety/remote/Framing.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace focuvia::remote {

std::optional<ServerAddress> ParseServerAddress(const QString& text) {
    const QString all = text.trimmed();
    if (all.size() < 7 || all.size() > 20) return std::nullopt;
    const QString line = all.section('\n', 0, 0).trimmed();
    QString host = line;
    quint16 port = kRemotePort;
    const int colon = line.lastIndexOf(':');
    if (colon >= 0) {
        bool ok = false;
        const QString p = line.mid(colon + 1);
        const int v = p.toInt(&ok);
        // toInt alone would also accept a sign, as in "+80"; the pattern admits one to five plain
        // digits.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!ok || !digits.match(p).hasMatch() || v < 1 || v > 65535) return std::nullopt;
        port = quint16(v);
        host = line.left(colon);
    }
    if (host.isEmpty()) return std::nullopt;
    QHostAddress ip;
    // Text that is no IP address must be a host name: labels of at most 63 letters, digits and
    // hyphens, joined by dots, with no hyphen at either end of a label.
    if (!ip.setAddress(host)) {
        static const QRegularExpression name(
            QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
        if (!name.match(host).hasMatch()) return std::nullopt;
    }
    return ServerAddress{host, port};
}

// Wider than ParseServerAddress: up to 253 characters, IPv6 with or without brackets, and a host
// name ending in a dot. Blanks, control characters and anything outside ASCII are refused wherever
// they stand in the text.
std::optional<ServerAddress> ParseServerSetting(const QString& text) {
    const QString line = text.trimmed();
    if (line.isEmpty() || line.size() > 253) return std::nullopt;
    for (const QChar c : line)
        if (c.unicode() <= 32 || c.unicode() >= 127) return std::nullopt;
    QString host = line;
    quint16 port = kRemotePort;
    // Sets port only when the text is valid, so the default survives a refusal. Empty text fails
    // the pattern, which makes "host:" invalid.
    auto parsePort = [&](const QString& p) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || !digits.match(p).hasMatch() || v < 1 || v > 65535) return false;
        port = quint16(v);
        return true;
    };
    if (line.startsWith('[')) {
        // [IPv6] or [IPv6]:port
        const int close = line.indexOf(']');
        if (close < 0) return std::nullopt;
        // For "[::1]:1300" the bracket closes at index 4, so the host is the three characters
        // "::1" and the rest is ":1300".
        host = line.mid(1, close - 1);
        const QString rest = line.mid(close + 1);
        if (!rest.isEmpty() && (!rest.startsWith(':') || !parsePort(rest.mid(1)))) return std::nullopt;
        QHostAddress ip;
        if (!ip.setAddress(host) || ip.protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
        return ServerAddress{host, port};
    }
    if (line.count(':') > 1) {
        // A bare IPv6 address carries no port.
        QHostAddress ip;
        if (!ip.setAddress(line)) return std::nullopt;
        return ServerAddress{line, port};
    }
    // At most one colon is left at this point, so it can only introduce a port.
    const int colon = line.indexOf(':');
    if (colon >= 0) {
        if (!parsePort(line.mid(colon + 1))) return std::nullopt;
        host = line.left(colon);
    }
    QHostAddress ip;
    if (host.isEmpty()) return std::nullopt;
    if (!ip.setAddress(host)) {
        static const QRegularExpression name(QStringLiteral(
            "^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
        if (!name.match(host).hasMatch()) return std::nullopt;
    }
    return ServerAddress{host, port};
}

// Makes a text fit for a single line of the command file: "ab\tc\r\nd" becomes "ab cd". The tab
// has to be tested first, since it also lies in the control range that is dropped.
QString CleanFieldText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\t') {
            out += QLatin1Char(' ');
            continue;
        }
        // C0 and C1 controls, DEL, and the Unicode line and paragraph separators.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) continue;
        out += c;
    }
    return out;
}

QString RemoteUserName(const QString& email) { return QStringLiteral("095") + CleanFieldText(email); }

QString RemoteRoom(const QString& password, const QString& primaria, const QString& judet) {
    // The password is padded with blanks to 40 characters, so after one of 8 characters come 32
    // blanks and the place text starts at index 40. The whole is then padded to 140.
    QString room = CleanFieldText(password).leftJustified(40, ' ') + CleanFieldText(CleanText(primaria + "/" + judet));
    return room.leftJustified(140, ' ');
}

RemoteExchange::RemoteExchange(const Workplace& w, ExchangeOptions options, ExchangeView view)
    : w_(w), options_(std::move(options)), view_(std::move(view)) {}

RemoteExchange::~RemoteExchange() = default;

void RemoteExchange::stop() {
    // The hook exists only while run has its event loop set up; at other times it is empty and the
    // call does nothing.
    if (stopHook_) stopHook_();
}

namespace {
// An exchange passes through these in order and never goes back. The phase reached also decides
// which error text run gives at the end.
enum class Phase { Connecting, Sending, Waiting, Receiving, Done };
}

// Blocks in a nested event loop until the exchange is over, while other events of the thread go on
// being handled. On success the reply file stays on disk and its path goes to the caller, who then
// has to deal with it; on failure both temporary files are removed.
bool RemoteExchange::run(const QString& user, const QString& room, const QStringList& commands,
                         const QStringList& attachments, QString* replyPath, QString* error) {
    auto say = [&](const QString& s) {
        if (view_.status) view_.status(s);
    };
    auto setMax = [&](qint64 v) {
        if (view_.maximum) view_.maximum(v);
    };
    auto setPos = [&](qint64 v) {
        if (view_.position) view_.position(v);
    };
    auto show = [&](bool v) {
        if (view_.visible) view_.visible(v);
    };
    QString err;
    const QString requestPath = TempFileName(w_, QStringLiteral("Comanda"), QStringLiteral(".cmd"));
    const QString replyFile = TempFileName(w_, QStringLiteral("Primit"), QStringLiteral(".cmd"));
    // Every return goes through here. Clearing stopHook_ is essential, because it refers to local
    // variables that are gone once run has returned.
    auto finish = [&](bool ok) {
        show(false);
        if (!ok) {
            QFile::remove(requestPath);
            QFile::remove(replyFile);
            if (error) *error = err;
        } else if (replyPath) {
            *replyPath = replyFile;
        }
        running_ = false;
        stopHook_ = nullptr;
        return ok;
    };
    running_ = true;
    if (requestPath.isEmpty() || replyFile.isEmpty() || !WriteCommandFile(requestPath, commands, attachments)) {
        err = QStringLiteral("Nu pot scrie fisierul de comanda!");
        return finish(false);
    }
    show(true);
    say(QStringLiteral("Verific conexiunea..."));
    // Without a lookup function the address stays empty, which ends in the same error as a lookup
    // that fails without a text.
    const AddressLookup lookup = options_.address ? options_.address() : AddressLookup();
    const std::optional<ServerAddress>& address = lookup.address;
    if (!address) {
        err = lookup.error.isEmpty() ? QStringLiteral("Nu aveti internet!") : lookup.error;
        return finish(false);
    }
    server_ = address->host + ":" + QString::number(address->port);

    QSslSocket socket;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!options_.caFile.isEmpty()) {
        const auto cas = QSslCertificate::fromPath(options_.caFile, QSsl::Pem);
        // Replaces the default list, so with a CA file set only the authorities in it are
        // accepted.
        conf.setCaCertificates(cas);
    }
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    socket.setSslConfiguration(conf);

    // This loop is the context object of the connections below. It is declared after the socket
    // and so destroyed before it, which disconnects the handlers before the socket itself goes.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    Phase phase = Phase::Connecting;
    bool stopped = false, timedOut = false, broken = false, complete = false, busy = false;
    QString certificateFault;
    FrameReader reader;
    QFile request(requestPath);
    QFile reply(replyFile);
    qint64 requestSize = QFileInfo(requestPath).size();
    // The value -1 marks that no reply size has been announced yet; 0 is a valid size.
    qint64 sent = 0, announced = -1, received = 0;

    auto end = [&]() { loop.quit(); };
    stopHook_ = [&]() {
        stopped = true;
        end();
    };
    // Called once when the stream opens and again whenever the socket has written something, so
    // the file is never loaded whole. The test comes before each packet: with less than 256 KiB
    // waiting, one more packet of up to 64 KiB is added.
    auto pump = [&]() {
        // The next packets of the request, keeping a bounded amount in the socket's buffer.
        while (phase == Phase::Sending && request.isOpen() && sent < requestSize && socket.bytesToWrite() + socket.encryptedBytesToWrite() < 4 * kPacketSize) {
            const QByteArray chunk = request.read(qMin<qint64>(kPacketSize, requestSize - sent));
            // The file ended before requestSize bytes were read. The size has already been
            // announced, so the exchange cannot be completed.
            if (chunk.isEmpty()) {
                broken = true;
                end();
                return;
            }
            socket.write(encodeFrame(FramePacket, chunk));
            sent += chunk.size();
            setPos(sent);
        }
    };
    // Judges one frame by the current phase and performs the step it triggers. False means a frame
    // that does not belong here or a local file error, and consume then ends the exchange.
    auto onFrame = [&](const Frame& f) -> bool {
        switch (phase) {
        case Phase::Connecting:
            // The frame still ends the exchange through the next line. As the phase remains
            // Connecting, the flag later selects the message about a busy server.
            if (f.type == FrameNotLetIn) busy = true;
            if (f.type != FrameAccepted) return false;
            // The state is complete before the view hears of it: a view that lets events
            // through must find the request open.
            if (!request.open(QIODevice::ReadOnly)) return false;
            phase = Phase::Sending;
            // The size has to precede the packets, so this frame is written before pump is called
            // for the first time.
            socket.write(encodeFrame(FrameStream, streamPayload(requestSize, QStringLiteral("\"trimit\""))));
            say(QStringLiteral("Transmit comanda..."));
            setMax(requestSize);
            setPos(0);
            pump();
            return true;
        case Phase::Sending:
            // A receipt that arrives before the last packet has been handed to the socket is a
            // protocol error.
            if (f.type != FrameReceived || sent != requestSize) return false;
            phase = Phase::Waiting;
            request.close();
            say(QStringLiteral("Astept raspuns..."));
            setPos(0);
            QFile::remove(requestPath);
            return true;
        case Phase::Waiting: {
            if (f.type != FrameStream) return false;
            const auto size = parseStreamSize(f.payload);
            // No reply is larger than an archive can be (2 GiB) with its list: a peer
            // announcing more would only fill the disk.
            if (!size || *size > (qint64(3) << 30)) return false;
            // Until now the limit was still running from the last bytes of the request that left,
            // so it also covered the wait for the reply.
            limit.stop();
            announced = *size;
            if (!reply.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
            phase = Phase::Receiving;
            // An empty reply has no packets to wait for, so it is complete at once and the timer
            // stays off.
            if (announced == 0) {
                complete = true;
                phase = Phase::Done;
            } else {
                limit.start(options_.timeoutMs);  // a reply that stalls half-way does not hang the window
            }
            setMax(announced);
            setPos(0);
            say(QStringLiteral("Primesc raspunsul..."));
            return true;
        }
        case Phase::Receiving:
            // Checked before writing, so the reply file never exceeds the announced size: with 100
            // bytes announced and 90 received, a packet of 11 is refused.
            if (f.type != FramePacket || received + f.payload.size() > announced) return false;
            if (reply.write(f.payload) != f.payload.size()) return false;
            received += f.payload.size();
            setPos(received);
            limit.start(options_.timeoutMs);
            if (received == announced) {
                complete = true;
                phase = Phase::Done;
            }
            return true;
        case Phase::Done:
            return false;  // nothing may follow the announced reply
        }
        return false;
    };
    // Everything that has arrived, frame by frame. Not re-entered: a view that lets events
    // through while a frame is handled leaves the new bytes to the loop below. A closed
    // connection is judged only after the bytes that came before the close are handled.
    int depth = 0;
    bool peerClosed = false;
    // Takes in all waiting bytes and decides whether the exchange is over. Each way out lowers
    // depth again; otherwise later calls would return at the first line and the loop would never
    // end.
    auto consume = [&]() {
        if (depth > 0) return;
        ++depth;
        do {
            reader.append(socket.readAll());
            while (auto f = reader.next()) {
                if (!onFrame(*f)) {
                    broken = true;
                    complete = false;
                    --depth;
                    end();
                    return;
                }
            }
            if (reader.bad()) {
                broken = true;
                complete = false;
                --depth;
                end();
                // Reached when the reader has met an oversized frame, after which it yields
                // nothing more.
                return;
            }
        } while (socket.bytesAvailable() > 0);
        --depth;
        // Completion is tested before the close, because a server that hangs up after its last
        // packet is the normal end.
        if (complete) {
            end();
        } else if (peerClosed) {
            broken = true;
            end();
        }
    };
    // Serves both the disconnect and the error signal. While a frame is being handled it only sets
    // the flag, which the running consume looks at when it finishes.
    auto closedByPeer = [&]() {
        peerClosed = true;
        if (depth == 0) consume();
    };
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, [&]() {
        // User name and room leave only after the TLS handshake has finished, certificate check
        // included.
        socket.write(encodeFrame(FrameHello, helloPayload(user, room)));
    });
    QObject::connect(&socket, &QSslSocket::sslErrors, &loop, [&](const QList<QSslError>& errors) {
        QStringList reasons;
        for (const QSslError& e : errors)
            if (!reasons.contains(e.errorString())) reasons << e.errorString();
        // The reasons are only recorded. Since ignoreSslErrors is not called, the socket drops the
        // connection and the text is used for the final message.
        certificateFault = reasons.join(QStringLiteral("; "));
    });
    QObject::connect(&socket, &QIODevice::readyRead, &loop, consume);
    QObject::connect(&socket, &QIODevice::bytesWritten, &loop, [&](qint64) { pump(); });
    QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &loop, [&](qint64) {
        // A large archive on a slow line is not a silent server: the limit counts from the
        // last bytes that left while the request goes out.
        if (phase == Phase::Sending) limit.start(options_.timeoutMs);
        pump();
    });
    QObject::connect(&socket, &QAbstractSocket::disconnected, &loop, closedByPeer);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop,
                     [&](QAbstractSocket::SocketError) { closedByPeer(); });
    QObject::connect(&limit, &QTimer::timeout, &loop, [&]() {
        timedOut = true;
        end();
    });

    say(QStringLiteral("Conectare Server..."));
    // Started before connecting, so one limit spans the connection, the handshake and the server's
    // acceptance.
    limit.start(options_.timeoutMs);
    socket.connectToHostEncrypted(address->host, address->port);
    loop.exec();
    // A last look at bytes that came with the final packet: a reply longer than announced
    // is refused even when the server closed at once.
    if (complete && !broken) {
        reader.append(socket.readAll());
        // Even one complete further frame behind the finished reply turns success into an error.
        if (reader.next() || reader.bad()) {
            complete = false;
            broken = true;
        }
    }
    limit.stop();
    socket.abort();
    request.close();
    // Closing writes out buffered data before the caller reads the file, and releases it before
    // finish may delete it.
    reply.close();

    if (complete && !broken && !stopped && !timedOut) return finish(true);
    // Until the server has accepted the hello, the cause is reported in detail, and a stop by the
    // user shares the text of a timeout. Past that point stop and timeout count as a forced end
    // and the rest as a transmission error.
    if (phase == Phase::Connecting) {
        if (timedOut || stopped)
            err = QStringLiteral("Timp de asteptare prea mare!");
        else if (busy)
            err = QStringLiteral("Serverul este ocupat. Reincercati in cateva minute.");
        else if (!certificateFault.isEmpty())
            err = QStringLiteral("Certificatul serverului nu este valid: ") + certificateFault;
        else
            err = QStringLiteral("Serverul nu raspunde!");
        return finish(false);
    }
    if (timedOut) say(QStringLiteral("Serverul nu raspunde!"));
    err = (stopped || timedOut) ? QStringLiteral("Oprire fortata.") : QStringLiteral("Eroare la transmisie.");
    return finish(false);
}

}  // namespace focuvia::remote
