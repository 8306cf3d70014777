// The office key, its recovery code and the setting of encrypted uploads.
#include "safety/envelope/OfficeKey.h"

#include <sodium.h>

namespace focuvia::envelope {

namespace {

const QString kSection = QStringLiteral("CRIPTARE");
const QString kKeyKey = QStringLiteral("CHEIE");
const QString kConfirmedKey = QStringLiteral("CONFIRMAT");
const QString kActiveKey = QStringLiteral("ACTIVA");
// Position in this array is the value of a character, and codePoint computes the same mapping
// backwards, so the two must change together: index 2 is 'C', index 27 is '3'.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int codePoint(QChar c) {
    const ushort u = c.unicode();
    if (u >= 'A' && u <= 'Z') return u - 'A';
    if (u >= '2' && u <= '7') return 26 + (u - '2');
    return -1;
}

// Luhn mod 32: the character that makes the weighted sum of the whole code a multiple of 32.
int checkPoint(const QString& chars) {
    // Weights alternate 2, 1, 2 from the last character backwards, so the order of the characters
    // counts as well as their values.
    int factor = 2;
    int sum = 0;
    for (qsizetype i = chars.size() - 1; i >= 0; --i) {
        int addend = factor * codePoint(chars[i]);
        factor = factor == 2 ? 1 : 2;
        // Adds the two base-32 digits of the product: '7' (31) with weight 2 gives 62, which
        // becomes 1 + 30 = 31.
        addend = addend / 32 + addend % 32;
        sum += addend;
    }
    // The outer modulo turns 32 into 0: "B7" sums to 31 + 1 = 32, so its check value is 0, the
    // letter 'A'.
    return (32 - sum % 32) % 32;
}

bool initSodium() {
    // sodium_init returns 1 when the library is already initialised and a negative value on
    // failure, hence the test for >= 0. The static runs it once and keeps the result.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

QByteArray toBytes(const OfficeKey& k) { return QByteArray(reinterpret_cast<const char*>(k.data()), kKeyBytes); }

std::optional<OfficeKey> fromHex(const QString& text) {
    const QByteArray hex = text.trimmed().toLatin1();
    if (hex.size() != 2 * kKeyBytes) return std::nullopt;
    // QByteArray::fromHex skips characters that are not hex digits instead of failing, so a
    // damaged entry has to be recognised here.
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    const QByteArray raw = QByteArray::fromHex(hex);
    if (raw.size() != kKeyBytes) return std::nullopt;
    OfficeKey k{};
    std::copy(raw.begin(), raw.end(), k.begin());
    return k;
}

}  // namespace

OfficeKey NewOfficeKey() {
    if (!initSodium()) throw std::runtime_error("libsodium nu poate fi initializat");
    OfficeKey k{};
    randombytes_buf(k.data(), k.size());
    return k;
}

QByteArray KeyId(const OfficeKey& key) {
    initSodium();
    unsigned char hash[32];
    crypto_generichash(hash, sizeof hash, key.data(), key.size(), nullptr, 0);
    return QByteArray(reinterpret_cast<const char*>(hash), kKeyIdBytes);
}

QString RecoveryCode(const OfficeKey& key) {
    QString chars;
    quint32 buffer = 0;
    int bits = 0;
    for (unsigned char b : key) {
        // Bits already used are shifted out at the top of the buffer; at most 4 + 8 = 12 are still
        // pending, so 32 bits suffice.
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            chars += QLatin1Char(kAlphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // 51 characters take 255 of the 256 bits. The last bit is moved up by four places, which makes
    // the 52nd character with four zero bits at its end.
    if (bits > 0) chars += QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 31]);
    QString out;
    for (int i = 0; i < chars.size(); i += 4) out += chars.mid(i, 4) + QLatin1Char('-');
    return out + QLatin1Char(kAlphabet[checkPoint(chars)]);
}

std::optional<OfficeKey> KeyFromRecoveryCode(const QString& typed) {
    QString chars;
    for (QChar c : typed) {
        if (c.isSpace() || c == '-') continue;
        c = c.toUpper();
        if (c == '0') c = 'O';
        else if (c == '1') c = 'I';
        else if (c == '8') c = 'B';
        if (codePoint(c) < 0) return std::nullopt;
        chars += c;
    }
    // The length is settled before checkPoint and the unpacking loop run, and both of them rely on
    // every character having passed codePoint.
    if (chars.size() != kRecoveryChars + 1) return std::nullopt;
    const QString body = chars.left(kRecoveryChars);
    if (codePoint(chars.back()) != checkPoint(body)) return std::nullopt;
    OfficeKey k{};
    quint32 buffer = 0;
    int bits = 0;
    size_t n = 0;
    for (QChar c : body) {
        // Reverse of the packing in RecoveryCode: "BC" is 1 and 2, so the buffer holds 34 in ten
        // bits; the first byte is 34 >> 2 = 8 and two bits wait for the next character.
        buffer = (buffer << 5) | quint32(codePoint(c));
        bits += 5;
        if (bits >= 8) {
            if (n < k.size()) k[n++] = static_cast<unsigned char>((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    // The four bits after the key are zero in every code this program prints.
    if (n != k.size() || (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return k;
}

std::optional<OfficeKey> LoadOfficeKey(const Settings& s) { return fromHex(s.read(kSection, kKeyKey)); }

bool HasStoredKey(const Settings& s) { return !s.read(kSection, kKeyKey).trimmed().isEmpty(); }

std::optional<OfficeKey> CreateOfficeKey(const Settings& s) {
    // A damaged entry also counts as stored, so it is kept rather than replaced by a new key.
    if (HasStoredKey(s)) return std::nullopt;
    const OfficeKey k = NewOfficeKey();
    // Confirmation and the setting belong to the key they were given for.
    if (!s.write(kSection, kActiveKey, QStringLiteral("NU")) || !s.write(kSection, kConfirmedKey, QString()) ||
        !s.write(kSection, kKeyKey, QString::fromLatin1(toBytes(k).toHex())))
        return std::nullopt;
    return k;
}

bool KeyConfirmed(const Settings& s) {
    const auto k = LoadOfficeKey(s);
    // The confirmation holds the id of one particular key, so it lapses by itself when CHEIE holds
    // another key or cannot be read.
    return k && s.read(kSection, kConfirmedKey).trimmed().compare(QString::fromLatin1(KeyId(*k).toHex()),
                                                                  Qt::CaseInsensitive) == 0;
}

bool ConfirmRecoveryCode(const Settings& s, const QString& typed) {
    const auto stored = LoadOfficeKey(s);
    const auto given = KeyFromRecoveryCode(typed);
    if (!stored || !given || sodium_memcmp(stored->data(), given->data(), kKeyBytes) != 0) return false;
    return s.write(kSection, kConfirmedKey, QString::fromLatin1(KeyId(*stored).toHex()));
}

bool EncryptionRequested(const Settings& s) {
    return s.read(kSection, kActiveKey).trimmed().compare(QStringLiteral("DA"), Qt::CaseInsensitive) == 0;
}

bool EncryptionOn(const Settings& s) { return EncryptionRequested(s) && KeyConfirmed(s); }

bool SetEncryption(const Settings& s, bool on) {
    // Only switching on needs a confirmed key; switching off works even when the key is absent or
    // damaged.
    if (on && !KeyConfirmed(s)) return false;
    return s.write(kSection, kActiveKey, on ? QStringLiteral("DA") : QStringLiteral("NU"));
}

QString DecryptFailureText() {
    return QStringLiteral("Salvarea nu poate fi decriptata: codul de recuperare este gresit sau fisierul este "
                          "deteriorat");
}

}  // namespace focuvia::envelope
