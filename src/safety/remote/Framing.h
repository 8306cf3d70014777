// The framing of the remote backup exchange, spoken by the client (RemoteExchange) and
// by the reference server (tools/backup-server), inside TLS on TCP port 1235.
//
// Every frame is one type byte, a 4-byte big-endian payload length and the payload
// (at most kMaxFramePayload bytes). One exchange, one connection:
//
//   client  'H' hello: u16 length + user name (UTF-8), u16 length + room (UTF-8)
//   server  'A' accepted                        | 'N' not let in (then closes)
//   client  'S' stream: u64 size + information text ("\"trimit\""), then
//   client  'P' packets of the request file until size bytes are sent
//   server  'R' the whole request stream arrived
//   server  'S' stream: u64 size + information text, then 'P' packets of the reply file
//   server  closes the connection after the last packet
//
// Any other frame, a packet beyond the announced size or an oversized frame is a
// protocol error and ends the connection.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <optional>

namespace focuvia::remote {

inline constexpr quint16 kRemotePort = 1235;
inline constexpr int kMaxFramePayload = 1 << 20;
inline constexpr int kPacketSize = 64 * 1024;

enum FrameType : char {
    FrameHello = 'H',
    FrameAccepted = 'A',
    FrameNotLetIn = 'N',
    FrameStream = 'S',
    FramePacket = 'P',
    FrameReceived = 'R',
};

struct Frame {
    char type = 0;
    QByteArray payload;
};

inline QByteArray encodeFrame(char type, const QByteArray& payload = {}) {
    QByteArray out;
    out.reserve(5 + payload.size());
    out.append(type);
    char len[4];
    qToBigEndian<quint32>(quint32(payload.size()), len);
    out.append(len, 4);
    out.append(payload);
    return out;
}

inline QByteArray encodeText16(const QString& text) {
    const QByteArray utf8 = text.toUtf8().left(0xFFFF);
    char len[2];
    qToBigEndian<quint16>(quint16(utf8.size()), len);
    return QByteArray(len, 2) + utf8;
}

inline QByteArray helloPayload(const QString& user, const QString& room) {
    return encodeText16(user) + encodeText16(room);
}

inline bool parseHello(const QByteArray& p, QString* user, QString* room) {
    if (p.size() < 2) return false;
    const int a = qFromBigEndian<quint16>(p.constData());
    if (p.size() < 2 + a + 2) return false;
    const int b = qFromBigEndian<quint16>(p.constData() + 2 + a);
    if (p.size() != 2 + a + 2 + b) return false;
    *user = QString::fromUtf8(p.constData() + 2, a);
    *room = QString::fromUtf8(p.constData() + 4 + a, b);
    return true;
}

inline QByteArray streamPayload(qint64 size, const QString& info) {
    char s[8];
    qToBigEndian<quint64>(quint64(size), s);
    return QByteArray(s, 8) + info.toUtf8();
}

// The announced size; nullopt for a malformed payload or a size beyond 2^62.
inline std::optional<qint64> parseStreamSize(const QByteArray& p) {
    if (p.size() < 8) return std::nullopt;
    const quint64 v = qFromBigEndian<quint64>(p.constData());
    if (v > (quint64(1) << 62)) return std::nullopt;
    return qint64(v);
}

// Collects bytes from the socket and cuts them into frames.
class FrameReader {
public:
    void append(const QByteArray& bytes) { buffer_.append(bytes); }
    // The next complete frame, nullopt when more bytes are needed. bad() turns true on an
    // oversized frame; nothing more is returned afterwards.
    std::optional<Frame> next() {
        if (bad_ || buffer_.size() - pos_ < 5) return std::nullopt;
        const quint32 len = qFromBigEndian<quint32>(buffer_.constData() + pos_ + 1);
        if (len > quint32(kMaxFramePayload)) {
            bad_ = true;
            return std::nullopt;
        }
        if (buffer_.size() - pos_ < 5 + qsizetype(len)) return std::nullopt;
        Frame f{buffer_.at(pos_), buffer_.mid(pos_ + 5, len)};
        pos_ += 5 + len;
        if (pos_ > (1 << 20)) {
            buffer_.remove(0, pos_);
            pos_ = 0;
        }
        return f;
    }
    bool bad() const { return bad_; }

private:
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool bad_ = false;
};

}  // namespace focuvia::remote
