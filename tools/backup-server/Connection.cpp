/*
 * Runs one client connection from TLS to the last byte of the reply, for a single request per
 * connection. The hello brings e-mail and password, the request is written to a scratch file, and
 * the password hash runs on a worker meanwhile; process() starts when both are done, tried from
 * either side by maybeProcess(). It normally answers through reply(), except for an upload, whose
 * archive is checked on a worker and answered by keepUpload(). phase_ decides which frames are
 * accepted, and workers come back by connection id, so a result for a connection that has left is
 * dropped.
 */
#include "Connection.h"

#include "periods/import/Vx3Archive.h"
#include "safety/envelope/Envelope.h"
#include "safety/remote/CommandFile.h"
#include "safety/remote/RemoteSession.h"
#include "storage/sql/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStringDecoder>

namespace focuvia::server {

using namespace focuvia::remote;

namespace {
// AuthPending holds process() back. AuthUnknown means no account was found for the hello,
// AuthRefused that the pair was in its refusal window and no hash was computed.
enum Auth { AuthPending = -1, AuthWrong = 0, AuthRight = 1, AuthUnknown = 2, AuthRefused = 3, AuthTemporary = 4 };

// Wrong tries a code survives, counted per account over all addresses; the fifth replaces the
// code.
constexpr int kMaxTriesPerCode = 5;
constexpr int kCodesPerDay = 5;
constexpr int kPasswordMailsPerDay = 5;
constexpr int kAccountsPerAddressHour = 5;
constexpr int kAccountFailuresHour = 100;
constexpr qint64 kTemporaryValid = 30 * 60;
constexpr qint64 kKeepHidden = 30LL * 86400;
// /DEL is refused while this many backups or fewer are listed: of four one can go, of three none.
constexpr int kUndeletable = 3;

// The request's command lines and attachments, with where the attachments' bytes begin.
struct Request {
    QStringList commands;
    std::vector<std::pair<QString, qint64>> attachments;
    qint64 dataStart = 0;
};

// Refuses control characters, tab included, and the Unicode line and paragraph separators, so that
// an accepted value is a single line.
bool cleanLine(const QString& s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) return false;
    }
    return true;
}

// nullopt for a command file that is not well formed: a line that is not UTF-8 or holds a
// control character, an empty line, no "/END", attachments that do not add up.
std::optional<Request> parseRequest(QFile& f) {
    Request r;
    f.seek(0);
    bool ended = false;
    while (!f.atEnd()) {
        // A longer line comes back without its newline and is refused by the next test, as is a
        // last line cut off by the end of the file.
        QByteArray raw = f.readLine(64 * 1024);
        if (!raw.endsWith('\n')) return std::nullopt;
        raw.chop(1);
        if (raw.endsWith('\r')) raw.chop(1);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(raw);
        if (utf8.hasError() || !cleanLine(decoded)) return std::nullopt;
        const QString line = decoded.trimmed();
        if (line.isEmpty()) return std::nullopt;
        if (line.toUpper() == QLatin1String("/END")) {
            ended = true;
            break;
        }
        if (line.startsWith(QLatin1String("#ATTACH "), Qt::CaseInsensitive)) {
            const QString arg = line.mid(8);
            const int colon = arg.indexOf(':');
            if (colon < 0) return std::nullopt;
            const QString name = arg.left(colon).trimmed();
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
            // At most 15 digits, so toLongLong() cannot overflow.
            const QString sizeText = arg.mid(colon + 1).trimmed();
            if (!digits.match(sizeText).hasMatch() || !IsPlainFileName(name)) return std::nullopt;
            r.attachments.push_back({name, sizeText.toLongLong()});
        } else {
            if (!r.attachments.empty()) return std::nullopt;  // commands come before the attachments
            r.commands << line;
        }
    }
    if (!ended) return std::nullopt;
    r.dataStart = f.pos();
    qint64 total = 0;
    for (const auto& a : r.attachments) total += a.second;
    // The bytes must fit exactly: with /END finishing at offset 60 and one attachment of 1000
    // bytes the file has to be 1060 bytes long, neither shorter nor with anything after it.
    if (r.dataStart + total != f.size()) return std::nullopt;
    return r;
}

// The requests the program's window sends, and nothing else: the commands of one
// operation in their order, with the attachment of the upload.
bool knownShape(const Request& r) {
    const QStringList& c = r.commands;
    const size_t n = r.attachments.size();
    static const QRegularExpression checkCode(QStringLiteral("^/CHECKCOD [0-9]{6}$"));
    static const QRegularExpression setPass(QStringLiteral("^/SET_PASS \\S.{0,39}$"));
    static const QRegularExpression putFile(QStringLiteral("^/PUT_FILE \\S.{0,119}$"));
    // Ids have 1 to 18 digits and no leading zero, so they fit a qint64 when process() converts
    // them.
    static const QRegularExpression byId(QStringLiteral("^/(DEL|GET_FILE) [1-9][0-9]{0,17}$"));
    if (c.size() == 1 && n == 0) {
        const QString& l = c[0];
        return l == QLatin1String("/INFO") || l == QLatin1String("/EMAIL_PASS") || l == QLatin1String("/GET_STOC") ||
               setPass.match(l).hasMatch() || byId.match(l).hasMatch();
    }
    if (c.size() == 1 && n == 1)
        return putFile.match(c[0]).hasMatch() && r.attachments[0].first.compare(QLatin1String("Srv"), Qt::CaseInsensitive) == 0;
    if (c.size() == 2 && n == 0) return checkCode.match(c[0]).hasMatch() && c[1] == QLatin1String("/INFO");
    // An empty command list ends here too, which is why process() may read commands[0] once this
    // has passed.
    return false;
}

// Copies in pieces of at most 256 KiB: 600 KiB go as 256, 256 and 88. A source that ends early or
// a short write gives false, and the output may then hold part of the data.
bool copyRange(QFile& in, qint64 offset, qint64 size, QIODevice& out) {
    if (!in.seek(offset)) return false;
    while (size > 0) {
        const QByteArray chunk = in.read(qMin<qint64>(size, 256 * 1024));
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) return false;
        size -= chunk.size();
    }
    return true;
}

QString word(const QString& c) { return c.section(' ', 0, 0).toUpper(); }
QString arg(const QString& c) { return c.section(' ', 1).trimmed(); }

QString tooMany(qint64 seconds) {
    // Rounded up, and never below one minute: 61 seconds become 2 minutes, 0 seconds become 1.
    const qint64 minutes = qMax<qint64>(1, (seconds + 59) / 60);
    return QStringLiteral("/MSG_DLG Prea multe incercari. Reincercati peste %1 minute.").arg(minutes);
}
}  // namespace

// Registers with the server first, because close() and the worker results rely on live_. Early
// exits go through close(), which only schedules the deletion, so the object outlives its
// constructor.
Connection::Connection(BackupServer& server, qintptr handle) : QObject(&server), server_(server) {
    id_ = server_.nextId_++;
    server_.live_.insert(id_, this);
    if (!socket_.setSocketDescriptor(handle)) {
        close();
        return;
    }
    address_ = socket_.peerAddress().toString();
    key_ = ClientKey(socket_.peerAddress());
    // Handshakes are bounded per address (a new one beyond is dropped) and in all (the
    // oldest gives way): working connections are counted elsewhere.
    if (server_.handshakesOf_.value(key_) >= server_.limits_.handshakesPerAddress) {
        // This handshake was not counted yet; with the flag set, leave() would take one off the
        // others of the address.
        handshaking_ = false;
        close();
        return;
    }
    while (server_.handshaking_.size() >= server_.limits_.handshakes) {
        // Taken off the list before it is closed, so each round shortens the list; close() then
        // gives back the count of its address through leave().
        QPointer<Connection> oldest = server_.handshaking_.takeFirst();
        if (oldest) oldest->close();
    }
    server_.handshaking_.append(QPointer<Connection>(this));
    ++server_.handshakesOf_[key_];

    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(server_.cert_);
    conf.setPrivateKey(server_.key_);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    socket_.setSslConfiguration(conf);
    connect(&socket_, &QIODevice::readyRead, this, &Connection::onReadyRead);
    connect(&socket_, &QIODevice::bytesWritten, this, [this](qint64) { sendMore(); });
    // Written bytes first move to the encrypted buffer and then to the network; sendMore() looks
    // at both, so both signals must wake it.
    connect(&socket_, &QSslSocket::encryptedBytesWritten, this, [this](qint64) { sendMore(); });
    connect(&socket_, &QAbstractSocket::disconnected, this, &Connection::close);
    connect(&socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError || phase_ != Phase::Closing) close();
    });
    hello_.setSingleShot(true);
    connect(&hello_, &QTimer::timeout, this, &Connection::close);
    hello_.start(server_.limits_.helloMs);
    connect(&rate_, &QTimer::timeout, this, &Connection::checkRate);
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &Connection::close);
    socket_.startServerEncryption();
}

Connection::~Connection() {
    if (!left_) server_.leave(this);
    if (request_.isOpen()) request_.close();
    if (!request_.fileName().isEmpty()) QFile::remove(request_.fileName());
    if (reply_.isOpen()) reply_.close();
    if (!reply_.fileName().isEmpty()) QFile::remove(reply_.fileName());
    if (!scratchStoc_.isEmpty()) QDir(scratchStoc_).removeRecursively();
}

// Can be called more than once, for abort() may itself emit disconnected(). left_ lets the
// bookkeeping run a single time, and first skips the abort for a socket already disconnected in
// the closing phase. Deletion is deferred because callers are often still inside a method of this
// object or a signal of its socket.
void Connection::close() {
    hello_.stop();
    rate_.stop();
    idle_.stop();
    const bool first = phase_ != Phase::Closing || socket_.state() != QAbstractSocket::UnconnectedState;
    phase_ = Phase::Closing;
    if (!left_) server_.leave(this);
    left_ = true;
    if (first) socket_.abort();
    deleteLater();
}

void Connection::checkRate() {
    // While the client sends, every window must bring the minimum average rate: trickled
    // bytes do not keep a place.
    const qint64 needed = server_.limits_.minRate * server_.limits_.rateWindowMs / 1000;
    // With the defaults, needed is 16384 * 60000 / 1000 = 983040 bytes. The count starts at zero
    // when the hello is accepted, and the timer stops with the last packet, so an unfinished last
    // window is not judged.
    if (bytesThisWindow_ < needed) {
        server_.log(address_, email_, command_, QStringLiteral("too-slow"));
        close();
        return;
    }
    bytesThisWindow_ = 0;
}

void Connection::onReadyRead() {
    const QByteArray bytes = socket_.readAll();
    bytesThisWindow_ += bytes.size();
    reader_.append(bytes);
    // One read can hold several frames or only part of one; what is incomplete stays in the reader
    // until more arrives.
    while (auto f = reader_.next()) {
        // An earlier frame may have ended the connection, for instance a hello that was not let
        // in.
        if (phase_ == Phase::Closing) return;
        if (!onFrame(*f)) {
            close();
            return;
        }
    }
    if (reader_.bad()) close();
}

void Connection::onHello(const QString& user, const QString& room) {
    hello_.stop();
    // enterWorking() stands first so that the handshake count is released whatever the user text
    // is. A connection let in but refused for its prefix keeps its working place until close().
    if (!server_.enterWorking(this) || !user.startsWith(QLatin1String("095"))) {
        server_.log(address_, QString(), QStringLiteral("hello"), QStringLiteral("not-let-in"));
        socket_.write(encodeFrame(FrameNotLetIn));
        phase_ = Phase::Closing;
        // disconnectFromHost() sends the pending answer before it closes; the idle timer ends the
        // connection if the peer lets that hang.
        idle_.start(server_.limits_.helloMs);
        socket_.disconnectFromHost();
        return;
    }
    email_ = user.mid(3).trimmed();
    password_ = room.left(40).trimmed();
    // A malformed hello is still accepted here: no account is looked up, and process() answers it
    // as a bad request.
    cleanHello_ = cleanLine(user) && cleanLine(room) && !email_.isEmpty() && email_.size() <= 254 && !password_.isEmpty();
    socket_.write(encodeFrame(FrameAccepted));
    phase_ = Phase::Request;
    bytesThisWindow_ = 0;
    rate_.start(server_.limits_.rateWindowMs);
    AccountStore& store = server_.store_;
    const auto account = cleanHello_ ? store.account(email_) : std::nullopt;
    if (!account) {
        auth_ = AuthUnknown;
        return;
    }
    // From here on the stored form of the e-mail is used, so counts, events and log lines share
    // one key.
    email_ = account->email;
    if (store.refusedFor(Guess::Password, email_, key_) > 0) {
        // A refused pair is not even checked: its guesses cost nothing.
        auth_ = AuthRefused;
        return;
    }
    // The slow hash runs beside the transfer of the request.
    const QString hash = account->hash;
    const QString temp = account->tempUntil > store.now() ? account->tempHash : QString();
    const QString password = password_;
    const quint64 id = id_;
    QPointer<BackupServer> srv(&server_);
    // The worker gets copies only and no Connection pointer. It tries the account's password
    // first, and the temporary one only if that fails.
    server_.workers_.start([srv, id, hash, temp, password]() {
        int outcome = AuthWrong;
        if (VerifyPassword(password, hash))
            outcome = AuthRight;
        else if (!temp.isEmpty() && VerifyPassword(password, temp))
            outcome = AuthTemporary;
        QMetaObject::invokeMethod(
            srv.data(),
            [srv, id, outcome]() {
                if (!srv) return;
                // Ids are handed out once, so a connection that has left is simply not found.
                if (Connection* c = srv->live_.value(id)) c->authenticated(outcome);
            },
            Qt::QueuedConnection);
    });
}

bool Connection::onFrame(const Frame& f) {
    switch (phase_) {
    case Phase::Hello: {
        QString user, room;
        if (f.type != FrameHello || !parseHello(f.payload, &user, &room)) return false;
        onHello(user, room);
        return true;
    }
    case Phase::Request:
        // The first frame must announce the size of the whole request; announced_ below zero marks
        // that it has not come yet.
        if (announced_ < 0) {
            if (f.type != FrameStream) return false;
            const auto size = parseStreamSize(f.payload);
            // One MiB above the archive limit leaves room for the command lines; with the default
            // that is 65 MiB. The attachment itself is held to the limit in process().
            if (!size || *size > server_.limits_.maxArchive + (1 << 20)) return false;
            announced_ = *size;
            request_.setFileName(server_.store_.tempFolder() + "/req-" + QString::number(id_) + "-" + NewCode() + ".part");
            if (!request_.open(QIODevice::ReadWrite | QIODevice::Truncate)) return false;
        } else {
            if (f.type != FramePacket || received_ + f.payload.size() > announced_) return false;
            if (request_.write(f.payload) != f.payload.size()) return false;
            received_ += f.payload.size();
        }
        if (received_ == announced_) {
            rate_.stop();  // the server works now: the client waits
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
    // The hash can finish before the transfer or after it, and only the later of the two passes
    // this test.
    if (phase_ == Phase::Verifying && requestDone_ && auth_ != AuthPending) process();
}

void Connection::process() {
    AccountStore& store = server_.store_;
    const ServerLimits& limits = server_.limits_;
    QStringList lines;
    std::vector<Out> outs;
    // Runs on each request, before the quota is looked at, so that bytes of backups hidden for
    // over 30 days no longer count.
    store.purgeHidden(kKeepHidden);

    const auto request = parseRequest(request_);
    if (request) {
        QStringList words;
        for (const QString& c : request->commands) words << word(c);
        command_ = words.join(',');
    }
    // Tested before the password result is used, so a malformed request changes no counter and
    // creates no account.
    if (!request || !cleanHello_ || !knownShape(*request)) {
        reply({QStringLiteral("/MSG_DLG Cerere necunoscuta: nu s-a facut nimic."), QStringLiteral("/FAIL")}, {},
              QStringLiteral("bad-request"));
        return;
    }
    const QStringList& commands = request->commands;

    if (commands[0] == QLatin1String("/EMAIL_PASS")) {
        // A temporary password goes to the account's own mailbox; the old one keeps
        // working. The answer is the same whether the account exists, whatever the
        // password, and at most five mails a day go to one account.
        QString result = QStringLiteral("ok");
        const auto account = store.account(email_);
        // Someone who gave a valid password gets no mail; everybody else, refused pairs included,
        // may ask for one, since this command is answered before the password checks.
        if (account && auth_ != AuthRight && auth_ != AuthTemporary) {
            if (store.events(QStringLiteral("mail"), account->email, 86400) < kPasswordMailsPerDay) {
                const QString fresh = NewPassword();
                const QString hash = HashPassword(fresh);
                // The hash is stored before the mail is written, so the mailed password already
                // works; a failure to store sends nothing and uses up none of the day's mails.
                if (!hash.isEmpty() && store.setTemporary(account->email, hash, store.now() + kTemporaryValid)) {
                    store.addEvent(QStringLiteral("mail"), account->email);
                    store.mail(account->email, QStringLiteral("Parola temporara a contului de salvari"),
                               QStringLiteral("Parola temporara a contului dvs., valabila 30 de minute, este: ") + fresh);
                    server_.flushOutbox();
                    result = QStringLiteral("mailed");
                }
            } else {
                result = QStringLiteral("mail-limit");
            }
        }
        reply({QStringLiteral("/MSG_DLG Daca adresa are un cont, o parola temporara a fost trimisa pe e-mail.")}, {}, result);
        return;
    }
    if (auth_ == AuthRefused) {
        reply({tooMany(store.refusedFor(Guess::Password, email_, key_)), QStringLiteral("/PASS NO")}, {},
              QStringLiteral("throttled"));
        return;
    }
    // The hourly limit of an account holds only for addresses that never logged in to it;
    // a temporary password from the mailbox passes it.
    const bool overAccountLimit =
        (auth_ == AuthWrong || auth_ == AuthRight) && !store.knownAddress(email_, key_) &&
        store.events(QStringLiteral("fail"), email_, 3600) >= kAccountFailuresHour;
    if (auth_ == AuthWrong) {
        // The failure is recorded first, so refusedFor() already sees the window it may have
        // opened. overAccountLimit was computed before it: with 99 earlier failures in the hour it
        // is false here, and the next try from an unknown address meets the limit.
        store.failure(Guess::Password, email_, key_);
        const qint64 refused = store.refusedFor(Guess::Password, email_, key_);
        QStringList l;
        if (refused > 0)
            l << tooMany(refused);
        else if (overAccountLimit)
            l << tooMany(store.eventsWait(QStringLiteral("fail"), email_, 3600, kAccountFailuresHour));
        reply(l << QStringLiteral("/PASS NO"), {}, QStringLiteral("wrong-password"));
        return;
    }
    // Only a right password gets here with the limit set: from an address that never logged in it
    // is turned away as long as the account is over its hourly failures.
    if (overAccountLimit) {
        reply({tooMany(store.eventsWait(QStringLiteral("fail"), email_, 3600, kAccountFailuresHour)),
               QStringLiteral("/PASS NO")},
              {}, QStringLiteral("throttled-account"));
        return;
    }
    QString result = QStringLiteral("ok");
    if (auth_ == AuthUnknown) {
        if (!limits.registration) {
            reply({QStringLiteral("/PASS NO")}, {}, QStringLiteral("unknown-account"));
            return;
        }
        if (!IsAccountEmail(email_)) {
            reply({QStringLiteral("/MSG_DLG Adresa de e-mail nu este corecta: contul nu a fost creat."),
                   QStringLiteral("/PASS NO")},
                  {}, QStringLiteral("bad-email"));
            return;
        }
        if (store.events(QStringLiteral("reg"), key_, 3600) >= kAccountsPerAddressHour) {
            reply({QStringLiteral("/MSG_DLG Prea multe conturi noi de la aceasta adresa. Reincercati peste %1 minute.")
                       .arg(qMax<qint64>(1, (store.eventsWait(QStringLiteral("reg"), key_, 3600, kAccountsPerAddressHour) + 59) / 60)),
                   QStringLiteral("/PASS NO")},
                  {}, QStringLiteral("throttled-registration"));
            return;
        }
        const QString hash = HashPassword(password_);
        const QString code = NewCode();
        if (hash.isEmpty() || !store.createAccount(email_, hash, false, code)) {
            close();
            return;
        }
        store.addEvent(QStringLiteral("reg"), key_);
        // The code sent at registration counts towards the five a day, so up to four renewals
        // remain within the same 24 hours.
        store.addEvent(QStringLiteral("code"), email_);
        store.mail(email_, QStringLiteral("Cod de verificare"), QStringLiteral("Codul de verificare al contului: ") + code);
        server_.flushOutbox();
        lines << QStringLiteral("/MSG_DLG Contul a fost creat. Codul de verificare a fost trimis pe e-mail.");
        result = QStringLiteral("registered");
    }
    // Reached by right and temporary passwords and by new accounts: the failure count of the pair
    // starts again and the address is known from now on.
    store.success(Guess::Password, email_, key_);
    lines.prepend(QStringLiteral("/PASS OK"));
    // The account exists here: onHello() found it or the branch above created it. A new one goes
    // on with its command, though unverified it gets past only with /INFO and /CHECKCOD.
    const QString email = store.account(email_)->email;
    // Reads the account when called, not here, so a code accepted by /CHECKCOD shows up as
    // /CODCONF OK in the same reply.
    auto trailer = [&store, email]() {
        const auto acc = store.account(email);
        return QStringList{acc->verified ? QStringLiteral("/CODCONF OK") : QStringLiteral("/CODCONF NO"),
                           QStringLiteral("/DATAIN ") + acc->created.toString(QStringLiteral("dd.MM.yyyy"))};
    };
    const QString c = commands[0];
    const QString w = word(c);
    const QString a = arg(c);
    const bool verified = store.account(email)->verified;
    auto refuse = [&](const QString& text, const QString& why) {
        lines << QStringLiteral("/MSG_DLG ") + text << QStringLiteral("/FAIL");
        result = why;
    };
    if (w == QLatin1String("/INFO")) {
        // Encrypted backups are taken (their framing checked); other clients skip the line.
        lines << QStringLiteral("/ENVELOPE DA");
    } else if (w == QLatin1String("/CHECKCOD")) {
        const auto acc = store.account(email);
        const qint64 refused = store.refusedFor(Guess::Code, email, key_);
        auto renew = [&]() {
            if (store.events(QStringLiteral("code"), email, 86400) >= kCodesPerDay) {
                // An empty code with its tries used up leads each later /CHECKCOD back to renew(),
                // until fewer than five codes fall into the last 24 hours.
                store.setCode(email, QString(), kMaxTriesPerCode);
                lines << QStringLiteral("/MSG_DLG Prea multe coduri trimise astazi: reincercati maine.");
                return;
            }
            const QString code = NewCode();
            store.setCode(email, code, 0);
            store.addEvent(QStringLiteral("code"), email);
            store.mail(email, QStringLiteral("Cod de verificare"), QStringLiteral("Codul de verificare al contului: ") + code);
            server_.flushOutbox();
            lines << QStringLiteral("/MSG_DLG Prea multe incercari: v-am trimis un cod nou pe e-mail.");
        };
        if (acc->verified) {
        } else if (refused > 0) {
            lines << tooMany(refused);
            result = QStringLiteral("throttled-code");
        } else if (acc->code.isEmpty() || acc->codeAttempts >= kMaxTriesPerCode) {
            // The code of yesterday's last tries: a new one when the day allows it.
            renew();
            result = QStringLiteral("code-renewed");
        } else if (a == acc->code) {
            store.setVerified(email);
            store.success(Guess::Code, email, key_);
            result = QStringLiteral("verified");
        } else {
            // Two counts run side by side: failure() counts for this address, codeAttempts for the
            // code from any address. With 4 tries stored this is the fifth, 4 + 1 >= 5, and the
            // code is replaced.
            store.failure(Guess::Code, email, key_);
            result = QStringLiteral("wrong-code");
            if (acc->codeAttempts + 1 >= kMaxTriesPerCode)
                renew();
            else
                store.setCode(email, acc->code, acc->codeAttempts + 1);
        }
    } else if (!verified) {
        refuse(QStringLiteral("Contul nu este verificat: introduceti codul primit pe e-mail."), QStringLiteral("unverified"));
    } else if (w == QLatin1String("/SET_PASS")) {
        const QString hash = HashPassword(a);
        if (hash.isEmpty() || !store.setHash(email, hash)) {
            lines << QStringLiteral("/FAIL");
            result = QStringLiteral("failed");
        } else {
            lines << QStringLiteral("/MSG_DLG Parola a fost schimbata.");
        }
    } else if (w == QLatin1String("/PUT_FILE")) {
        const qint64 size = request->attachments[0].second;
        if (size > limits.maxArchive) {
            refuse(QStringLiteral("Salvarea este prea mare pentru server."), QStringLiteral("too-large"));
        } else if (store.usedBytes(email) + size > limits.quota) {
            refuse(QStringLiteral("Spatiul contului este plin: stergeti salvari vechi."), QStringLiteral("quota"));
        } else {
            // The attachment is copied to a file of its own, since that file is later moved into
            // the archives as it is.
            const QString part = request_.fileName() + ".vx3";
            QFile out(part);
            const bool ok = out.open(QIODevice::WriteOnly) && copyRange(request_, request->dataStart, size, out) &&
                            out.flush();
            out.close();
            if (!ok) {
                QFile::remove(part);
                refuse(QStringLiteral("Salvarea nu a putut fi pastrata pe server."), QStringLiteral("failed"));
            } else {
                request_.close();
                // The request is no longer needed once its attachment is copied, so the scratch
                // folder holds the upload only once during the check.
                QFile::remove(request_.fileName());
                // The archive is read whole off the event loop before it becomes a backup.
                const qint64 maxInflated = limits.maxInflated;
                const quint64 id = id_;
                QPointer<BackupServer> srv(&server_);
                const QString remark = a.left(120);
                phase_ = Phase::Verifying;
                // The client waits 60 s for the reply to begin: a check that takes longer
                // is answered as failed, and its result later is thrown away.
                awaitingCheck_ = true;
                // Timer and worker both end on the event loop, and whichever comes first clears
                // awaitingCheck_ and answers. With this as context the timer call is dropped when
                // the connection is deleted.
                QTimer::singleShot(server_.limits_.checkMs, this, [this, part, size, remark]() {
                    if (!awaitingCheck_) return;
                    awaitingCheck_ = false;
                    keepUpload(QString(), size, remark, true);
                });
                server_.workers_.start([srv, id, part, maxInflated, size, remark]() {
                    vx3::ReadLimits rl;
                    rl.maxTotal = maxInflated;
                    bool good = false;
                    try {
                        // An encrypted backup cannot be read here: its framing is what
                        // the server can check.
                        if (envelope::IsEnvelope(part)) {
                            good = envelope::CheckFraming(part);
                        } else {
                            const vx3::ReadResult r = vx3::verify(part, rl);
                            // An archive that reads well but gives a count of 0 is not taken as a
                            // backup.
                            good = r.ok && r.count > 0;
                        }
                    } catch (const std::exception&) {
                        good = false;
                    }
                    QMetaObject::invokeMethod(
                        srv.data(),
                        [srv, id, part, good, size, remark]() {
                            if (!srv) return;
                            Connection* c = srv->live_.value(id);
                            // Nobody waits for this result any more, so the copy is deleted here;
                            // the timeout path never touches it.
                            if (!c || !c->awaitingCheck_) {
                                QFile::remove(part);
                                return;
                            }
                            c->awaitingCheck_ = false;
                            if (!good) {
                                QFile::remove(part);
                                c->keepUpload(QString(), size, remark);
                            } else {
                                c->keepUpload(part, size, remark);
                            }
                        },
                        Qt::QueuedConnection);
                });
                // No reply yet: keepUpload() sends it, with lines of its own, so what was
                // collected in lines is dropped.
                return;
            }
        }
    } else if (w == QLatin1String("/GET_STOC")) {
        // The table gets a folder of its own, which reply() removes after copying the file; the
        // destructor does it if reply() is not reached.
        scratchStoc_ = request_.fileName() + ".stoc";
        QDir().mkpath(scratchStoc_);
        const QString path = scratchStoc_ + "/Stoc.dbf";
        try {
            Database db;
            db.exec("CREATE TABLE " + Database::table(path) + " (IDSTOC NUMERIC(10,0), DATAORA NUMERIC(16,6), OBS CHAR(120))");
            for (const StoredBackup& b : store.backups(email))
                db.exec("INSERT INTO " + Database::table(path) + " (IDSTOC, DATAORA, OBS) VALUES (?, ?, ?)",
                        {b.id, DayCountFromDateTime(b.when), b.remark});
            outs.push_back({QStringLiteral("Stoc.dbf"), path, QFileInfo(path).size()});
        } catch (const std::exception&) {
            lines << QStringLiteral("/FAIL");
            result = QStringLiteral("failed");
        }
    } else if (w == QLatin1String("/DEL")) {
        const qint64 id = a.toLongLong();
        const auto listed = store.backups(email);
        const bool theirs = std::any_of(listed.begin(), listed.end(), [id](const StoredBackup& b) { return b.id == id; });
        if (!theirs)
            refuse(QStringLiteral("Salvarea nu exista pe server."), QStringLiteral("no-such-backup"));
        else if (int(listed.size()) <= kUndeletable)
            refuse(QStringLiteral("Ultimele 3 salvari nu pot fi sterse."), QStringLiteral("last-three"));
        else if (!store.hideBackup(email, id))
            refuse(QStringLiteral("Salvarea nu exista pe server."), QStringLiteral("no-such-backup"));
    } else if (w == QLatin1String("/GET_FILE")) {
        const qint64 id = a.toLongLong();
        const QString path = store.archivePath(email, id);
        if (path.isEmpty() || !QFile::exists(path))
            refuse(QStringLiteral("Salvarea nu exista pe server."), QStringLiteral("no-such-backup"));
        else
            outs.push_back({QString::number(id), path, QFileInfo(path).size()});
    }
    reply(lines + trailer(), outs, result);
}

void Connection::keepUpload(const QString& part, qint64 size, const QString& remark, bool tooSlow) {
    AccountStore& store = server_.store_;
    QStringList lines{QStringLiteral("/PASS OK")};
    QString result = QStringLiteral("ok");
    // Tested first, because a timeout also comes with an empty part.
    if (tooSlow) {
        lines << QStringLiteral("/MSG_DLG Salvarea nu a putut fi verificata la timp: reincercati.") << QStringLiteral("/FAIL");
        result = QStringLiteral("check-too-slow");
    } else if (part.isEmpty()) {
        lines << QStringLiteral("/MSG_DLG Fisierul trimis nu este o salvare a programului.") << QStringLiteral("/FAIL");
        result = QStringLiteral("not-an-archive");
    } else if (store.usedBytes(email_) + size > server_.limits_.quota) {
        // Another upload of the account may have come first.
        QFile::remove(part);
        lines << QStringLiteral("/MSG_DLG Spatiul contului este plin: stergeti salvari vechi.") << QStringLiteral("/FAIL");
        result = QStringLiteral("quota");
    } else if (store.addBackup(email_, part, size, remark) == 0) {
        QFile::remove(part);
        lines << QStringLiteral("/MSG_DLG Salvarea nu a putut fi pastrata pe server.") << QStringLiteral("/FAIL");
        result = QStringLiteral("failed");
    }
    const auto acc = store.account(email_);
    lines << (acc->verified ? QStringLiteral("/CODCONF OK") : QStringLiteral("/CODCONF NO"))
          << QStringLiteral("/DATAIN ") + acc->created.toString(QStringLiteral("dd.MM.yyyy"));
    reply(lines, {}, result);
}

void Connection::reply(const QStringList& lines, const std::vector<Out>& outs, const QString& result) {
    server_.log(address_, email_, command_, result);
    // The reply file: lines, "#ATTACH" lines, "/END", the attachments' bytes.
    reply_.setFileName(server_.store_.tempFolder() + "/rep-" + QString::number(id_) + "-" + NewCode() + ".part");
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
    if (!scratchStoc_.isEmpty()) QDir(scratchStoc_).removeRecursively();
    scratchStoc_.clear();
    if (request_.isOpen()) request_.close();
    if (!request_.fileName().isEmpty()) QFile::remove(request_.fileName());
    // A reply that could not be built whole is not sent in part; the client sees the connection
    // close.
    if (!ok || !reply_.flush()) {
        close();
        return;
    }
    replySize_ = reply_.size();
    reply_.seek(0);
    phase_ = Phase::Replying;
    socket_.write(encodeFrame(FrameStream, streamPayload(replySize_, QStringLiteral("\"raspuns\""))));
    idle_.start(server_.limits_.idleMs);
    sendMore();
}

void Connection::sendMore() {
    if (phase_ != Phase::Replying) return;
    // A new packet is read only while less than four packet sizes wait in the two buffers, so a
    // slow reader does not pull a large archive into memory.
    while (replySent_ < replySize_ && socket_.bytesToWrite() + socket_.encryptedBytesToWrite() < 4 * kPacketSize) {
        const QByteArray chunk = reply_.read(qMin<qint64>(kPacketSize, replySize_ - replySent_));
        if (chunk.isEmpty()) {
            close();
            return;
        }
        socket_.write(encodeFrame(FramePacket, chunk));
        replySent_ += chunk.size();
        // Each packet queued restarts the timer. A peer that stops reading leaves the buffers
        // full, no packet is queued, and the timer closes the connection.
        idle_.start(server_.limits_.idleMs);
    }
    // Closes only when both buffers are empty. The phase changes first, so signals from the
    // disconnect find nothing more to send; the timer covers a peer that does not finish.
    if (replySent_ == replySize_ && socket_.bytesToWrite() + socket_.encryptedBytesToWrite() == 0) {
        phase_ = Phase::Closing;
        idle_.start(server_.limits_.idleMs);
        socket_.disconnectFromHost();
    }
}

}  // namespace focuvia::server
