// Windows-1250 <-> UTF-8 for the table engine: the code page is the one of core/Cp1250,
// with the UTF-8 of every upper-half byte precomputed for the read path.
#include "storage/dbf/DbfText.h"

#include "core/Cp1250.h"

#include <array>
#include <cstdint>

namespace focuvia::dbf {
namespace {

// UTF-8 of each upper-half byte, precomputed: up to 3 bytes and their count.
struct Utf8Of {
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
    static const Utf8Of table;
    return table;
}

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

QString decode1250(const QByteArray& bytes) { return cp1250::decode(bytes); }

QByteArray encode1250(const QString& text) { return cp1250::encode(text); }

}  // namespace focuvia::dbf
