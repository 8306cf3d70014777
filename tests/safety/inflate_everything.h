// What an archive or envelope gives away once any zlib stream in it is inflated: the tests
// look for personal codes in the result.
#pragma once

#include <QByteArray>
#include <zlib.h>

namespace focuvia::test {

// Every zlib stream that can be inflated from any offset of the bytes, concatenated.
inline QByteArray inflateEverything(const QByteArray& bytes) {
    QByteArray all;
    for (qsizetype at = 0; at + 2 <= bytes.size(); ++at) {
        const auto cmf = quint8(bytes[at]), flg = quint8(bytes[at + 1]);
        if ((cmf & 0x0F) != 8 || ((cmf << 8) | flg) % 31 != 0) continue;
        z_stream z{};
        if (inflateInit(&z) != Z_OK) continue;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + at));
        z.avail_in = uInt(bytes.size() - at);
        QByteArray out(1 << 16, '\0');
        for (;;) {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            all += out.left(out.size() - qsizetype(z.avail_out));
            if (r != Z_OK) break;
        }
        inflateEnd(&z);
    }
    return all;
}

}  // namespace focuvia::test
