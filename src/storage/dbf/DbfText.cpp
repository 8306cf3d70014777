// Windows-1250 <-> UTF-8 for the table engine: the code page is the one of core/Cp1250,
// with the UTF-8 of every upper-half byte precomputed for the read path.
#include "storage/dbf/DbfText.h"

#include "core/Cp1250.h"

#include <QString>
#include <array>
#include <cstring>
#include <cstdint>

namespace focuvia::dbf {
namespace {

// UTF-8 of each upper-half byte, precomputed: up to 3 bytes and their count.
struct Utf8Of {
    // The length is kept in the fourth char of each entry, so a byte costs one lookup and one
    // append. Byte 0x80, the euro sign U+20AC, is stored as E2 82 AC with b[3] = 3.
    std::array<std::array<char, 4>, 128> bytes{};
    Utf8Of() {
        for (int i = 0; i < 128; ++i) {
            const uint32_t cp = cp1250::fromByte(static_cast<unsigned char>(0x80 + i));
            auto& b = bytes[size_t(i)];
            if (cp < 0x800) {
                b[0] = char(0xC0 | (cp >> 6));
                b[1] = char(0x80 | (cp & 0x3F));
                b[3] = 2;
            } else {
                b[0] = char(0xE0 | (cp >> 12));
                b[1] = char(0x80 | ((cp >> 6) & 0x3F));
                b[2] = char(0x80 | (cp & 0x3F));
                b[3] = 3;
            }
        }
    }
};
const Utf8Of& utf8Table() {
    // Built on the first call and shared from then on; C++ makes this initialisation happen once
    // even when threads race for it.
    static const Utf8Of table;
    return table;
}

// toByte() answers 0 for a character it cannot map. ASCII returns before that test, so a real
// U+0000 stays a zero byte instead of turning into "?".
unsigned char byteOf(uint32_t cp) {
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    const unsigned char b = cp1250::toByte(cp);
    return b ? b : '?';
}

}  // namespace

void appendUtf8(const unsigned char* bytes, size_t n, std::string& out) {
    const auto& t = utf8Table();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            const auto& b = t.bytes[c - 0x80];
            out.append(b.data(), size_t(b[3]));
        }
    }
}

std::string utf8To1250(const char* utf8, size_t n) {
    std::string out;
    // Enough for the whole result: each pass of the loop writes one byte and consumes at least
    // one.
    out.reserve(n);
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        // A stray continuation byte, or a sequence cut off by the end of the text, costs one "?"
        // and one byte. The length test also keeps the loop below from reading past n.
        if (len == 0 || i + size_t(len) > n) {
            out.push_back('?');
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte. For C5 9E the length is 2, the mask
        // 0x1F, and 0x05 << 6 | 0x1E gives U+015E.
        uint32_t cp = c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            if ((s[i + size_t(k)] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (s[i + size_t(k)] & 0x3F);
        }
        if (!ok) {
            out.push_back('?');
            // Only the lead byte is skipped, so a valid character right after the broken sequence
            // is still read.
            ++i;
            continue;
        }
        out.push_back(char(byteOf(cp)));
        i += size_t(len);
    }
    return out;
}

namespace {

// Windows-1252 from 0x80 to 0x9F (the five bytes it leaves unassigned read as the control
// characters of the same number); from 0xA0 on it is Latin-1.
constexpr uint16_t k1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are the longest form needed: the callers pass single bytes or k1252 entries, the
// largest of which is U+2122.
void appendCodePoint(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Length of the valid UTF-8 sequence at s (n bytes left), 0 when there is none.
size_t utf8Sequence(const unsigned char* s, size_t n) {
    const unsigned char c = s[0];
    const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (len == 0 || len > n) return 0;
    for (size_t k = 1; k < len; ++k)
        if ((s[k] & 0xC0) != 0x80) return 0;
    if (len == 3 && ((c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] >= 0xA0))) return 0;  // overlong, surrogate
    // F0 followed by less than 0x90 would encode a character below U+10000, which has a shorter
    // form; F4 followed by 0x90 or more would lie beyond U+10FFFF.
    if (len == 4 && ((c == 0xF0 && s[1] < 0x90) || (c == 0xF4 && s[1] >= 0x90))) return 0;
    return len;
}

}  // namespace

bool textCodeOfCpg(const QByteArray& cpg, TextCode* code) {
    QString t = QString::fromLatin1(cpg).trimmed().toUpper();
    t.remove(' ');
    t.remove('-');
    t.remove('_');
    // The prefixes are tried in turn on what is left, after the separators are gone: "ANSI 1252"
    // becomes "ANSI1252" and then "1252", "Windows-1250" becomes "1250".
    for (const char* prefix : {"ANSI", "WINDOWS", "CP"})
        if (t.startsWith(QLatin1String(prefix))) t.remove(0, qsizetype(std::strlen(prefix)));
    if (t == "UTF8" || t == "65001") *code = TextCode::Utf8;
    else if (t == "1250") *code = TextCode::Cp1250;
    else if (t == "1252") *code = TextCode::Cp1252;
    else return false;
    return true;
}

// On false *code is left as it was, so the caller's own default survives.
bool textCodeOfMark(unsigned char mark, TextCode* code) {
    if (mark != 0x00 && mark != 0x03 && mark != 0x57 && mark != 0xC8) return false;
    *code = TextCode::Cp1250;
    return true;
}

QString textCodeName(TextCode code) {
    switch (code) {
    case TextCode::Utf8: return QStringLiteral("UTF-8");
    case TextCode::Cp1252: return QStringLiteral("Windows-1252");
    case TextCode::Cp1250: break;
    }
    return QStringLiteral("Windows-1250");
}

void appendText(TextCode code, const unsigned char* bytes, size_t n, std::string& out) {
    switch (code) {
    case TextCode::Cp1250:
        appendUtf8(bytes, n, out);
        return;
    case TextCode::Cp1252:
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = bytes[i];
            // Only 0x80 to 0x9F go through the table; the other bytes are their own code point, as
            // in Latin-1.
            appendCodePoint(c >= 0x80 && c < 0xA0 ? k1252[c - 0x80] : c, out);
        }
        return;
    case TextCode::Utf8:
        for (size_t i = 0; i < n;) {
            if (bytes[i] < 0x80) {
                out.push_back(char(bytes[i++]));
                continue;
            }
            const size_t len = utf8Sequence(bytes + i, n - i);
            if (len == 0) {
                out.push_back('?');
                // Moving on by one byte lets the scan find the next valid sequence.
                ++i;
            } else {
                out.append(reinterpret_cast<const char*>(bytes + i), len);
                i += len;
            }
        }
        return;
    }
}

QString decode1250(const QByteArray& bytes) { return cp1250::decode(bytes); }

QByteArray encode1250(const QString& text) { return cp1250::encode(text); }

}  // namespace focuvia::dbf
