// Sealing and opening the envelope of an encrypted backup.
#include "safety/envelope/Envelope.h"

#include "core/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <functional>
#include <memory>
#include <vector>

namespace focuvia::envelope {

namespace {

// The literal is split after \xff because the E that follows is a hex digit and would be read as
// part of the escape.
const QByteArray kMagic("FOC\xff" "ENV\x1a", 8);
constexpr unsigned char kVersion = 1;
constexpr quint32 kLastBit = 0x80000000u;
constexpr qint64 kMaxCipher = kChunkBytes + crypto_secretstream_xchacha20poly1305_ABYTES;
// 8 + 1 + 8 + 24 = 41. The code below reads the key id at offset 9 and the stream header at offset
// 17, so a change in any of these sizes must stop the build.
static_assert(kHeaderBytes == 8 + 1 + kKeyIdBytes + crypto_secretstream_xchacha20poly1305_HEADERBYTES);

bool initSodium() {
    // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on
    // failure. The static runs it once per process and remembers the result, a failure too.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Lowest byte first, whatever the machine's own order: 0x80000016 becomes 16 00 00 80. readWord is
// the inverse and needs at least 4 bytes.
QByteArray word(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

quint32 readWord(const QByteArray& b) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | quint8(b[i]);
    return v;
}

// Loops because one read may return less than was asked for. On a short file it returns false with
// into already resized to n and the bytes that were read at its front; openInto still looks at
// those for the magic.
bool readExactly(QFile& f, QByteArray& into, qint64 n) {
    into.resize(n);
    qint64 got = 0;
    while (got < n) {
        const qint64 r = f.read(into.data() + got, n - got);
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

bool writeAll(QFile& f, const QByteArray& b) { return f.write(b) == b.size(); }

// The key stays in locked memory that is wiped when it goes.
struct SecretState {
    crypto_secretstream_xchacha20poly1305_state st;
    // sodium_memzero is not dropped by the optimiser as a plain memset of a dying object can be.
    // Being in the destructor, it covers the early returns too.
    ~SecretState() { sodium_memzero(&st, sizeof st); }
};

// Walks the chunks of an open envelope positioned after the header; onChunk gets each
// ciphertext and whether its word marks it the last. false on a framing fault.
template <typename F>
bool walkChunks(QFile& f, QString* error, F onChunk) {
    QByteArray w, cipher;
    for (;;) {
        // A file cut exactly between two chunks is caught here: no chunk so far was marked last,
        // so another word is due.
        if (!readExactly(f, w, 4)) {
            *error = QStringLiteral("salvarea se termina inaintea ultimei bucati");
            return false;
        }
        const quint32 v = readWord(w);
        const bool last = (v & kLastBit) != 0;
        const qint64 len = qint64(v & ~kLastBit);
        // The length is checked before anything is allocated for it, since 31 bits could ask for
        // almost 2 GiB. The lower bound, 17, is the size of an encrypted empty piece and keeps the
        // plaintext size computed in openInto from going negative.
        if (len < qint64(crypto_secretstream_xchacha20poly1305_ABYTES) || len > kMaxCipher) {
            *error = QStringLiteral("lungime de bucata gresita");
            return false;
        }
        if (!readExactly(f, cipher, len)) {
            *error = QStringLiteral("ultima bucata este trunchiata");
            return false;
        }
        // When onChunk refuses a chunk, setting the error text is left to it.
        if (!onChunk(cipher, last)) return false;
        if (last) {
            if (!f.atEnd()) {
                *error = QStringLiteral("dupa ultima bucata mai urmeaza octeti");
                return false;
            }
            return true;
        }
    }
}

bool readHeader(QFile& f, QByteArray& header, QString* error) {
    // A file shorter than the header and one with another magic get the same message; header keeps
    // what was read, so a caller can still tell them apart.
    if (!readExactly(f, header, kHeaderBytes) || !header.startsWith(kMagic)) {
        *error = QStringLiteral("fisierul nu este o salvare criptata");
        return false;
    }
    if (quint8(header[8]) != kVersion) {
        *error = QStringLiteral("versiune necunoscuta a salvarii criptate (%1)").arg(quint8(header[8]));
        return false;
    }
    return true;
}

}  // namespace

bool IsEnvelopeStart(const QByteArray& firstBytes) { return firstBytes.startsWith(kMagic); }

bool IsEnvelope(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && IsEnvelopeStart(f.read(kMagic.size()));
}

QByteArray EnvelopeKeyId(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray h = f.read(kHeaderBytes);
    if (h.size() != kHeaderBytes || !IsEnvelopeStart(h)) return {};
    // The id is returned as it stands in the file and the version is not looked at. Only openInto
    // ties the header to the key, by authenticating it along with the chunks.
    return h.mid(9, kKeyIdBytes);
}

bool CheckFraming(const QString& path, QString* errorOut) {
    QString scratch;
    QString* error = errorOut ? errorOut : &scratch;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    QByteArray header;
    if (!readHeader(f, header, error)) return false;
    // Accepting each chunk unseen leaves only the framing checks of walkChunks, so a file that
    // passes here can still fail to authenticate when it is opened.
    return walkChunks(f, error, [](const QByteArray&, bool) { return true; });
}

namespace {

// Opens an envelope and hands each piece of the archive to sink (false: stop, a write fault).
OpenResult openInto(const QString& path, const OfficeKey& key, QString* error,
                    const std::function<bool(const QByteArray&)>& sink) {
    if (!initSodium()) {
        *error = QStringLiteral("libsodium nu poate fi initializat");
        return OpenResult::Damaged;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return OpenResult::Damaged;
    }
    QByteArray header;
    // A file that has the magic but is cut short or has an unknown version counts as a damaged
    // envelope; without the magic it is no envelope at all.
    if (!readHeader(in, header, error)) return IsEnvelopeStart(header) ? OpenResult::Damaged : OpenResult::NotEnvelope;
    // Compared before decryption starts, so that a wrong key is reported as such and not as a
    // chunk that fails to authenticate.
    if (header.mid(9, kKeyIdBytes) != KeyId(key)) {
        *error = QStringLiteral("salvarea a fost criptata cu alta cheie");
        return OpenResult::OtherKey;
    }
    SecretState s;
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &s.st, reinterpret_cast<const unsigned char*>(header.constData()) + 17, key.data()) != 0) {
        *error = QStringLiteral("antetul salvarii este deteriorat");
        return OpenResult::Damaged;
    }
    bool writeFailed = false;
    QByteArray plain;
    const bool ok = walkChunks(in, error, [&](const QByteArray& cipher, bool last) {
        plain.resize(cipher.size() - qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES));
        unsigned long long plainLen = 0;
        unsigned char tag = 0;
        // The 41 header bytes go in as additional data, as they did in Seal, so a changed version
        // or key id makes authentication fail even though neither is encrypted. The stream state
        // moves on with each pull, so chunks that are reordered or left out fail as well.
        if (crypto_secretstream_xchacha20poly1305_pull(
                &s.st, reinterpret_cast<unsigned char*>(plain.data()), &plainLen, &tag,
                reinterpret_cast<const unsigned char*>(cipher.constData()), (unsigned long long)cipher.size(),
                reinterpret_cast<const unsigned char*>(header.constData()), (unsigned long long)header.size()) != 0) {
            *error = QStringLiteral("o bucata a salvarii nu se autentifica");
            return false;
        }
        // The last bit in the word is plain framing, while the tag is authenticated inside the
        // chunk, so the two must agree. If a file is cut after its second chunk of three and that
        // chunk's word is marked last, its tag is still MESSAGE and the file is refused. Tags
        // other than MESSAGE (0) and FINAL are refused too.
        const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        if (final != last || (tag != 0 && !final)) {
            *error = QStringLiteral("sfarsitul salvarii nu este cel scris");
            return false;
        }
        if (!sink(plain.left(qsizetype(plainLen)))) {
            // walkChunks returns the same false for a refused sink and for a bad chunk; this flag
            // lets the result tell a write fault from damage.
            writeFailed = true;
            return false;
        }
        return true;
    });
    if (!plain.isEmpty()) sodium_memzero(plain.data(), size_t(plain.size()));
    if (ok) return OpenResult::Opened;
    return writeFailed ? OpenResult::WriteFailed : OpenResult::Damaged;
}

}  // namespace

OpenResult Open(const QString& path, const OfficeKey& key, const QString& outPath, QString* errorOut) {
    QString scratch;
    QString* error = errorOut ? errorOut : &scratch;
    // Checked before outPath is opened, because opening truncates it: a file that is no envelope
    // leaves an existing outPath as it was.
    if (!IsEnvelope(path)) {
        *error = QStringLiteral("fisierul nu este o salvare criptata");
        return OpenResult::NotEnvelope;
    }
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = out.errorString();
        return OpenResult::WriteFailed;
    }
    // Access is narrowed while the file is still empty, before any decrypted byte reaches it.
    RestrictToOwner(outPath);
    OpenResult r = openInto(path, key, error, [&](const QByteArray& piece) {
        if (out.write(piece) == piece.size()) return true;
        *error = out.errorString();
        return false;
    });
    // QFile buffers its writes, so a full disk may show up only at the flush; without this check
    // the result could be Opened over an incomplete file.
    if (r == OpenResult::Opened && !out.flush()) {
        *error = out.errorString();
        r = OpenResult::WriteFailed;
    }
    out.close();
    // Pieces are written as they authenticate, before the end of the envelope is known to be
    // right, so a failure at a late chunk leaves a partial archive that has to go.
    if (r != OpenResult::Opened) QFile::remove(outPath);
    return r;
}

bool Seal(const QString& plainPath, const OfficeKey& key, const QString& outPath, QString* errorOut) {
    QString scratch;
    QString* error = errorOut ? errorOut : &scratch;
    // Failures that come before outPath is created use this too, so an unreadable plainPath also
    // removes an earlier file of that name.
    auto fail = [&](const QString& why) {
        *error = why;
        QFile::remove(outPath);
        return false;
    };
    if (!initSodium()) return fail(QStringLiteral("libsodium nu poate fi initializat"));
    QFile in(plainPath);
    if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Nu pot citi %1: %2").arg(plainPath, in.errorString()));
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("Nu pot crea %1: %2").arg(outPath, out.errorString()));
    RestrictToOwner(outPath);

    SecretState s;
    unsigned char streamHeader[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    // init_push fills streamHeader with fresh random bytes, so sealing the same archive twice
    // gives different envelopes. Opening needs these bytes, which is why they are stored in the
    // header.
    crypto_secretstream_xchacha20poly1305_init_push(&s.st, streamHeader, key.data());
    QByteArray header = kMagic;
    header += char(kVersion);
    header += KeyId(key);
    header += QByteArray(reinterpret_cast<const char*>(streamHeader), sizeof streamHeader);
    if (!writeAll(out, header)) return fail(QStringLiteral("Nu pot scrie %1: %2").arg(outPath, out.errorString()));

    // The hash of what was sealed, to compare with what opens again.
    crypto_generichash_state sealedHash, openedHash;
    crypto_generichash_init(&sealedHash, nullptr, 0, 32);
    // One piece is held while the next is read, because the tag has to be chosen when a piece is
    // pushed. An archive of exactly 2 MiB gives two chunks, the second tagged FINAL, and an empty
    // archive gives a single chunk of 17 bytes.
    QByteArray piece = in.read(kChunkBytes);
    QByteArray cipher;
    for (;;) {
        if (piece.isNull() && in.error() != QFileDevice::NoError)
            return fail(QStringLiteral("Nu pot citi %1: %2").arg(plainPath, in.errorString()));
        const QByteArray next = in.atEnd() ? QByteArray() : in.read(kChunkBytes);
        const bool last = next.isEmpty();
        crypto_generichash_update(&sealedHash, reinterpret_cast<const unsigned char*>(piece.constData()),
                                  (unsigned long long)piece.size());
        cipher.resize(piece.size() + qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES));
        unsigned long long cipherLen = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &s.st, reinterpret_cast<unsigned char*>(cipher.data()), &cipherLen,
            reinterpret_cast<const unsigned char*>(piece.constData()), (unsigned long long)piece.size(),
            reinterpret_cast<const unsigned char*>(header.constData()), (unsigned long long)header.size(),
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        // A final piece of 5 bytes gives 22 bytes of ciphertext and the word 0x80000016. A full
        // piece gives 1048593, far below bit 31, so length and mark cannot collide.
        if (!writeAll(out, word(quint32(cipherLen) | (last ? kLastBit : 0u))) ||
            !writeAll(out, cipher.left(qsizetype(cipherLen))))
            return fail(QStringLiteral("Nu pot scrie %1: %2").arg(outPath, out.errorString()));
        if (last) break;
        piece = next;
    }
    // openInto below reads the file by its name through another handle, so everything must have
    // left this one's buffer first.
    if (!out.flush()) return fail(QStringLiteral("Nu pot scrie %1: %2").arg(outPath, out.errorString()));
    out.close();
    in.close();

    // What was written is opened again in full before anybody relies on it.
    unsigned char a[32], b[32];
    crypto_generichash_final(&sealedHash, a, sizeof a);
    QString why;
    crypto_generichash_init(&openedHash, nullptr, 0, 32);
    // The sink only hashes, so the check writes no decrypted copy to disk and holds one piece at a
    // time.
    const OpenResult r = openInto(outPath, key, &why, [&](const QByteArray& piece) {
        crypto_generichash_update(&openedHash, reinterpret_cast<const unsigned char*>(piece.constData()),
                                  (unsigned long long)piece.size());
        return true;
    });
    if (r != OpenResult::Opened) return fail(QStringLiteral("Salvarea criptata nu se verifica: %1").arg(why));
    crypto_generichash_final(&openedHash, b, sizeof b);
    if (sodium_memcmp(a, b, sizeof a) != 0) return fail(QStringLiteral("Salvarea criptata nu se verifica."));
    return true;
}

UnsealResult OpenWithOfficeKey(const QString& path, const Settings& s,
                               const std::function<std::optional<QString>()>& askCode, const QString& outPath,
                               QString* errorOut) {
    QString scratch;
    QString* error = errorOut ? errorOut : &scratch;
    std::optional<OfficeKey> key = LoadOfficeKey(s);
    // A file that is no envelope has an empty key id, which matches no key, so the operator is
    // asked for a code and Open then refuses the file. Without an askCode the result is Cancelled,
    // with no error text set.
    if (!key || KeyId(*key) != EnvelopeKeyId(path)) {
        const std::optional<QString> typed = askCode ? askCode() : std::nullopt;
        if (!typed) return UnsealResult::Cancelled;
        key = KeyFromRecoveryCode(*typed);
        if (!key) {
            *error = QStringLiteral("codul de recuperare nu este corect scris");
            return UnsealResult::Refused;
        }
    }
    switch (Open(path, *key, outPath, error)) {
    case OpenResult::Opened: return UnsealResult::Opened;
    case OpenResult::WriteFailed: return UnsealResult::WriteFailed;
    // NotEnvelope, OtherKey and Damaged all become Refused; the text Open put in error still says
    // which it was.
    default: return UnsealResult::Refused;
    }
}

}  // namespace focuvia::envelope
