// Windows-1250 <-> UTF-8 with a table of the upper half of the code page.
#include "storage/dbf/DbfText.h"

#include <array>
#include <cstdint>

namespace focuvia::dbf {
namespace {

// Unicode code point of every byte 0x80..0xFF.
constexpr std::array<uint16_t, 128> kUpperHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// UTF-8 of each upper-half byte, precomputed: up to 3 bytes and their count.
struct Utf8Of {
    std::array<std::array<char, 4>, 128> bytes{};
    Utf8Of() {
        for (int i = 0; i < 128; ++i) {
            const uint32_t cp = kUpperHalf[size_t(i)];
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
    static const Utf8Of table;
    return table;
}

unsigned char byteOf(uint32_t cp) {
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    switch (cp) {
    case 0x0218: cp = 0x015E; break;  // Ș -> Ş
    case 0x0219: cp = 0x015F; break;  // ș -> ş
    case 0x021A: cp = 0x0162; break;  // Ț -> Ţ
    case 0x021B: cp = 0x0163; break;  // ț -> ţ
    default: break;
    }
    for (size_t i = 0; i < kUpperHalf.size(); ++i)
        if (kUpperHalf[i] == cp) return static_cast<unsigned char>(0x80 + i);
    return '?';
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
        if (len == 0 || i + size_t(len) > n) {
            out.push_back('?');
            ++i;
            continue;
        }
        uint32_t cp = c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            if ((s[i + size_t(k)] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (s[i + size_t(k)] & 0x3F);
        }
        if (!ok) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(char(byteOf(cp)));
        i += size_t(len);
    }
    return out;
}

QString decode1250(const QByteArray& bytes) {
    std::string u;
    appendUtf8(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), u);
    return QString::fromUtf8(u.data(), qsizetype(u.size()));
}

QByteArray encode1250(const QString& text) {
    const QByteArray u = text.toUtf8();
    const std::string b = utf8To1250(u.constData(), size_t(u.size()));
    return QByteArray(b.data(), qsizetype(b.size()));
}

}  // namespace focuvia::dbf
