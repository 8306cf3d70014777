// Fuzz target of the archive reader: any bytes either read as entries that each hold
// exactly their declared size under an accepted name, or are refused with a reason.
//
//   fuzz_archive [-runs=N] [FILE...]     (standalone: the files, else N mutations)
#include "periods/import/Vx3Archive.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Passes the bytes to the reader and aborts as soon as an answer contradicts itself, which a
// fuzzer records as a crash. A refusal that gives a reason is a normal outcome and returns
// quietly, like a good read. The fuzzer's entry point and the standalone main both end here.
void check(const QByteArray& bytes) {
    using namespace focuvia::vx3;
    const ReadResult r = readBytes(bytes, ReadLimits{qint64(64) << 20}, [](const EntryInfo& e, const QByteArray& data) {
        if (data.size() != e.size || safeEntryName(e.name) != e.fileName || e.fileName.isEmpty()) std::abort();
    });
    if (!r.ok && r.error.isEmpty()) std::abort();
    if (r.ok && r.entries.size() != r.count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}

#ifdef FOCUVIA_FUZZ_STANDALONE
namespace {

// A small valid archive to mutate: two entries, one compressible, one not.
QByteArray seedArchive() {
    // Layout: entry count, then for each entry the name length, name, unpacked size and zlib
    // stream, with no packed length stored. Integers go lowest byte first, so the first body, 30
    // characters repeated 60 times, has size 1800 (0x708), written 08 07 00 00.
    QByteArray a;
    auto putInt = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) a.append(char((v >> (8 * i)) & 0xFF));
    };
    const QByteArray names[2] = {"Cereri.dbf", "Focuvia.set"};
    const QByteArray bodies[2] = {QByteArray(" POPESCU ION  1800101123456   ").repeated(60), "[INDEX]\r\nNRCRT=7\r\n"};
    putInt(2);
    for (int k = 0; k < 2; ++k) {
        putInt(quint32(names[k].size()));
        a += names[k];
        putInt(quint32(bodies[k].size()));
        uLongf len = compressBound(uLong(bodies[k].size()));
        QByteArray z(int(len), 0);
        // len goes in as the buffer's capacity and comes back as the packed length, so the unused
        // tail must be cut off before appending.
        compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(bodies[k].constData()),
                  uLong(bodies[k].size()), 9);
        a += z.left(int(len));
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 100000;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0) {
            runs = std::atol(argv[i] + 6);
            continue;
        }
        QFile f(QString::fromLocal8Bit(argv[i]));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        check(f.readAll());
        ++files;
    }
    if (files > 0) return 0;
    const QByteArray seed = seedArchive();
    // The fixed seed makes every run repeat the same mutations, so a failure can be reproduced.
    QRandomGenerator g(1);
    for (long n = 0; n < runs; ++n) {
        QByteArray b = seed;
        const int edits = 1 + int(g.bounded(6));
        // A truncation to zero bytes ends the edits early, since the other cases need a byte to
        // index.
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            switch (g.bounded(4)) {
            case 0: b[int(g.bounded(b.size()))] = char(g.bounded(256)); break;
            case 1: b.truncate(int(g.bounded(b.size()))); break;
            case 2: b.insert(int(g.bounded(b.size() + 1)), char(g.bounded(256))); break;
            default: {
                // An integer field set to an extreme value.
                const int at = int(g.bounded(b.size()));
                // These are the largest and smallest signed 32-bit values. The offset is random,
                // so the write may straddle fields, and it stops at the end of the data.
                const quint32 v = g.bounded(2) ? 0x7FFFFFFFu : 0x80000000u;
                for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
            }
            }
        }
        check(b);
    }
    std::printf("%ld mutations read without a fault\n", runs);
    return 0;
}
#endif
