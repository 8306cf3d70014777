// The archive container: round trips through the parallel writer, a plain single-stream
// zlib reader written here from the format, and every way a damaged archive is refused.
#include "periods/import/Vx3Archive.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace focuvia;
using focuvia::test::readFile;
using focuvia::test::writeFile;

namespace {

void putInt(QByteArray& b, qint32 v) {
    const quint32 u = quint32(v);
    for (int i = 0; i < 4; ++i) b.append(char((u >> (8 * i)) & 0xFF));
}

qint32 getInt(const QByteArray& b, qint64 at) {
    quint32 u = 0;
    for (int i = 0; i < 4; ++i) u |= quint32(quint8(b[at + i])) << (8 * i);
    return qint32(u);
}

// An archive made by hand with zlib's own compress2: count, then name length, name,
// size (off by declaredSizeDelta) and zlib stream for each entry.
QByteArray handArchive(const QList<QPair<QByteArray, QByteArray>>& entries, qint64 declaredSizeDelta = 0) {
    QByteArray a;
    putInt(a, qint32(entries.size()));
    for (const auto& [name, data] : entries) {
        putInt(a, qint32(name.size()));
        a.append(name);
        putInt(a, qint32(data.size() + declaredSizeDelta));
        uLongf len = compressBound(uLong(data.size()));
        QByteArray z(int(len), 0);
        compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), 9);
        z.resize(int(len));
        a.append(z);
    }
    return a;
}

// The format read with nothing but one-shot zlib inflates: each stream is inflated with
// Z_FINISH and the next entry starts at total_in.
QList<QPair<QByteArray, QByteArray>> plainRead(const QByteArray& a) {
    QList<QPair<QByteArray, QByteArray>> out;
    qint64 at = 0;
    const qint32 n = getInt(a, at);
    at += 4;
    for (qint32 k = 0; k < n; ++k) {
        const qint32 l = getInt(a, at);
        at += 4;
        const QByteArray name = a.mid(at, l);
        at += l;
        const qint32 s = getInt(a, at);
        at += 4;
        QByteArray data(s, 0);
        z_stream z{};
        EXPECT_EQ(inflateInit(&z), Z_OK);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(a.constData() + at));
        z.avail_in = uInt(a.size() - at);
        z.next_out = reinterpret_cast<Bytef*>(data.data());
        z.avail_out = uInt(s);
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << name.constData();
        EXPECT_EQ(qint64(z.total_out), s);
        at += qint64(z.total_in);
        inflateEnd(&z);
        out.append({name, data});
    }
    EXPECT_EQ(at, a.size());
    return out;
}

QByteArray randomBytes(int n, quint32 seed) {
    QRandomGenerator g(seed);
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i) b[i] = char(g.bounded(256));
    return b;
}

// Table-like text: fixed records of names, codes and blanks, compressible as a .dbf is.
QByteArray tableLike(int n, quint32 seed) {
    static const char* names[] = {"POPESCU ION", "IONESCU MARIA", "GEORGESCU VASILE", "DUMITRU ANA", "STAN ELENA"};
    QRandomGenerator g(seed);
    QByteArray b;
    b.reserve(n + 200);
    while (b.size() < n) {
        QByteArray rec = QByteArray(" ") + QByteArray(names[g.bounded(5)]).leftJustified(32, ' ');
        rec += QByteArray::number(1000000000000LL + g.bounded(999999999)).rightJustified(13, '0');
        rec += QByteArray::number(g.bounded(5000)).rightJustified(10, ' ') + QByteArray(60, ' ');
        b += rec;
    }
    b.truncate(n);
    return b;
}

}  // namespace

// The parallel writer's streams: one valid zlib stream each, whatever the block size and
// the number of threads, identical across thread counts, and about as small as zlib's.
TEST(Vx3Archive, CompressedStreamsAreSingleZlibStreamsOfZlibSize) {
    struct Case {
        const char* what;
        QByteArray data;
        int blockSize;
    };
    const int bs = 32 * 1024;
    const std::vector<Case> cases = {
        {"empty", QByteArray(), bs},
        {"one byte", QByteArray("x"), bs},
        {"block minus one", tableLike(bs - 1, 1), bs},
        {"exact block", tableLike(bs, 2), bs},
        {"block plus one", tableLike(bs + 1, 3), bs},
        {"many blocks", tableLike(40 * bs + 17, 4), bs},
        {"random", randomBytes(5 * bs + 3, 5), bs},
        {"large blocks", tableLike(3 << 20, 6), 512 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vx3::WriteOptions one{1, c.blockSize, 9}, four{4, c.blockSize, 9};
        const QByteArray z1 = vx3::compress(c.data, one);
        const QByteArray z4 = vx3::compress(c.data, four);
        EXPECT_EQ(z1, z4);
        QByteArray back(c.data.size(), 0);
        uLongf len = uLongf(back.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &len,
                             reinterpret_cast<const Bytef*>(z4.constData()), uLong(z4.size())),
                  Z_OK);
        EXPECT_EQ(qint64(len), c.data.size());
        EXPECT_EQ(back, c.data);
        uLongf refLen = compressBound(uLong(c.data.size()));
        QByteArray ref(int(refLen), 0);
        compress2(reinterpret_cast<Bytef*>(ref.data()), &refLen, reinterpret_cast<const Bytef*>(c.data.constData()),
                  uLong(c.data.size()), 9);
        if (c.blockSize >= 512 * 1024) {
            EXPECT_LE(double(z4.size()), double(refLen) * 1.01);
        }
    }
}

// Files written into an archive come back byte for byte through the program's reader
// and through the plain reader above; an empty file is stored as an empty entry.
TEST(Vx3Archive, RoundTripThroughBothReaders) {
    test::TestFolders tf;
    const QString src = tf.path("src"), dst = tf.path("dst");
    QDir().mkpath(src);
    const QList<QPair<QString, QByteArray>> files = {
        {"Cereri.dbf", tableLike(700 * 1024, 7)},
        {"Focuvia.set", "[INDEX]\r\nNRCRT=12\r\n"},
        {"Luni.lst", "11.2023\r\n"},
        {QString::fromUtf8("Dispoziţie.rtf"), randomBytes(1000, 8)},
    };
    QStringList paths;
    for (const auto& [name, data] : files) {
        ASSERT_TRUE(writeFile(src + "/" + name, data));
        paths << src + "/" + name;
    }
    const QString archive = tf.path("a.VX3");
    QList<int> seen;
    vx3::writeArchive(paths, archive, {4, 64 * 1024, 9}, [&](int i, int n) {
        EXPECT_EQ(n, 4);
        seen << i;
    });
    EXPECT_EQ(seen, (QList<int>{0, 1, 2, 3}));

    const auto plain = plainRead(readFile(archive));
    ASSERT_EQ(plain.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(plain[i].first, vx3::encodeName(files[i].first));
        EXPECT_EQ(plain[i].second, files[i].second);
    }
    // The Romanian letter crosses as its Windows-1250 byte.
    EXPECT_TRUE(readFile(archive).contains(QByteArray("Dispozi\xFE" "ie.rtf")));

    const auto r = vx3::unpack(archive, dst);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.count, 4);
    for (const auto& [name, data] : files) EXPECT_EQ(readFile(dst + "/" + name), data) << name.toStdString();
    EXPECT_TRUE(vx3::verify(archive).ok);
}

// An archive written by another program: entry names with folders keep their last
// component; an existing file whose name differs only in case is replaced.
TEST(Vx3Archive, ForeignArchiveNamesStayInTheTargetFolder) {
    test::TestFolders tf;
    const QString dst = tf.path("dst");
    QDir().mkpath(dst);
    ASSERT_TRUE(writeFile(dst + "/CERERI.DBF", "old"));
    const QByteArray a = handArchive({{"C:\\Minvia\\Data\\Cereri.dbf", "new cereri"},
                                      {"../../Oameni.dbf", "oameni"},
                                      {"Empty.txt", ""}});
    ASSERT_TRUE(writeFile(tf.path("x.KP4"), a));
    const auto r = vx3::unpack(tf.path("x.KP4"), dst);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(QDir(dst).entryList(QDir::Files, QDir::Name), (QStringList{"Cereri.dbf", "Empty.txt", "Oameni.dbf"}));
    EXPECT_EQ(readFile(dst + "/Cereri.dbf"), "new cereri");
    EXPECT_FALSE(QFile::exists(tf.path("Oameni.dbf")));
}

// Names that a Windows folder cannot hold are refused on every system, before anything
// of the archive is written.
TEST(Vx3Archive, NamesWindowsCannotHoldAreRefused) {
    for (const QString& bad : {QStringLiteral("CON"), QStringLiteral("nul.dbf"), QStringLiteral("Com1.txt"),
                               QStringLiteral("LPT9"), QStringLiteral("AUX .set"), QStringLiteral("Cereri."),
                               QStringLiteral("Cereri.dbf "), QStringLiteral("a:b.dbf"), QStringLiteral("a*b.dbf")})
        EXPECT_TRUE(vx3::safeEntryName(bad).isEmpty()) << bad.toStdString();
    for (const QString& good : {QStringLiteral("CONTRACT.DBF"), QStringLiteral("Console.txt"),
                                QStringLiteral("COM10.txt"), QStringLiteral("Nulitati.dbf"),
                                QStringLiteral("Cereri ș ț.dbf"), QStringLiteral(".ascuns")})
        EXPECT_EQ(vx3::safeEntryName(good), good);
    test::TestFolders tf;
    const QString dst = tf.path("dst");
    QDir().mkpath(dst);
    ASSERT_TRUE(writeFile(tf.path("x.KP4"), handArchive({{"Cereri.dbf", "cereri"}, {"PRN.dbf", "x"}})));
    const auto r = vx3::unpack(tf.path("x.KP4"), dst);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("PRN.dbf")) << r.error.toStdString();
    EXPECT_FALSE(QFile::exists(dst + "/PRN.dbf"));
}

// Every kind of damage is refused with a reason, and nothing past the damage is written.
TEST(Vx3Archive, DamagedArchivesAreRefused) {
    const QByteArray good = handArchive({{"A.dbf", tableLike(5000, 9)}, {"B.set", "abc"}});
    auto withInt = [&](qint64 at, qint32 v) {
        QByteArray b = good;
        const quint32 u = quint32(v);
        for (int i = 0; i < 4; ++i) b[at + i] = char((u >> (8 * i)) & 0xFF);
        return b;
    };
    const qint64 sizeAt = 4 + 4 + 5;  // count, L, "A.dbf"
    QByteArray flipped = good;
    flipped[sizeAt + 4 + 200] = char(flipped[sizeAt + 4 + 200] ^ 0x10);
    QByteArray adlerFlipped = good;
    const qint64 firstEnd = good.indexOf(QByteArray("\x05\x00\x00\x00" "B.set", 9));
    ASSERT_GT(firstEnd, 0);
    adlerFlipped[firstEnd - 1] = char(adlerFlipped[firstEnd - 1] ^ 0x01);

    struct Case {
        const char* what;
        QByteArray archive;
        const char* reason;  // a piece of the error text
        int entriesBefore;   // entries read completely before the damage
    };
    const std::vector<Case> cases = {
        {"empty file", QByteArray(), "trunchiata", 0},
        {"truncated header", good.left(10), "mai multe decat incap", 0},
        {"truncated count", good.left(3), "trunchiata", 0},
        {"truncated stream", good.left(int(sizeAt) + 40), "trunchiata", 0},
        {"truncated second", good.left(good.size() - 3), "trunchiata", 1},
        {"negative count", withInt(0, -1), "negativ", 0},
        {"count larger than the file", withInt(0, 1000), "mai multe decat incap", 0},
        {"name length zero", withInt(4, 0), "lungimea numelui", 0},
        {"name length huge", withInt(4, 1 << 30), "lungimea numelui", 0},
        {"negative size", withInt(sizeAt, -5), "negativa", 0},
        {"oversized size", withInt(sizeAt, 0x7FFFFFFF), "mai mult decat poate contine", 0},
        {"size too large", handArchive({{"A.dbf", "abcdef"}}, +1), "in loc de", 0},
        {"size too small", handArchive({{"A.dbf", "abcdef"}}, -1), "mai mult de", 0},
        {"bit flipped", flipped, "deteriorate", 0},
        {"adler flipped", adlerFlipped, "deteriorate", 0},
        {"dot dot", handArchive({{"..", "x"}}), "nepermis", 0},
        {"dot", handArchive({{"a/.", "x"}}), "nepermis", 0},
        {"folder only", handArchive({{"dir\\", "x"}}), "nepermis", 0},
        {"control character", handArchive({{"a\nb", "x"}}), "nepermis", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int sunk = 0;
        const auto r = vx3::readBytes(c.archive, {}, [&](const vx3::EntryInfo&, const QByteArray&) { ++sunk; });
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.reason))) << r.error.toStdString();
        EXPECT_EQ(r.entries.size(), c.entriesBefore);
        EXPECT_EQ(sunk, c.entriesBefore);
    }
    // The total bound: two entries whose sizes together pass the limit.
    const auto bounded = vx3::readBytes(good, vx3::ReadLimits{4000}, {});
    EXPECT_FALSE(bounded.ok);
    EXPECT_TRUE(bounded.error.contains("mai mult de 4000")) << bounded.error.toStdString();
}

// Random damage anywhere in an archive never crashes the reader and never gives back
// content other than what was stored: either the reader refuses, or each entry it
// accepts has its declared size.
TEST(Vx3Archive, MutatedArchivesNeverCrashTheReader) {
    const QByteArray good = handArchive({{"Cereri.dbf", tableLike(3000, 10)}, {"Focuvia.set", "[A]\r\nB=1\r\n"}});
    QRandomGenerator g(20231101);
    for (int round = 0; round < 3000; ++round) {
        QByteArray b = good;
        const int edits = 1 + int(g.bounded(4));
        for (int e = 0; e < edits; ++e) {
            switch (g.bounded(3)) {
            case 0: b[int(g.bounded(b.size()))] = char(g.bounded(256)); break;
            case 1: b.truncate(int(g.bounded(b.size()))); break;
            default: b.insert(int(g.bounded(b.size() + 1)), char(g.bounded(256))); break;
            }
            if (b.isEmpty()) break;
        }
        const auto r = vx3::readBytes(b, {}, [&](const vx3::EntryInfo& e, const QByteArray& data) {
            EXPECT_EQ(data.size(), e.size);
            EXPECT_FALSE(vx3::safeEntryName(e.fileName).isEmpty());
        });
        if (!r.ok) {
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
}

// A file larger than a signed 32-bit size cannot be stored: the writer refuses it before
// reading anything (a sparse file, so the test takes no disk space).
TEST(Vx3Archive, FilesOverTwoGibibytesAreRefused) {
    test::TestFolders tf;
    const QString big = tf.path("Mare.dbf");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(vx3::kMaxEntrySize + 1));
    f.close();
    try {
        vx3::writeArchive({big}, tf.path("a.VX3"));
        ADD_FAILURE() << "no error";
    } catch (const vx3::ArchiveError& e) {
        EXPECT_TRUE(e.message().contains("prea mare")) << e.message().toStdString();
    }
}

// The archive written from sources still being filled (the backup's snapshot while it is
// copied) and read back from its file behind the writer: the check says what verify() says
// of the finished file and the entries unpack byte for byte; a source that fails ends the
// write with its message, the reader let go.
TEST(Vx3Archive, WrittenFromGrowingSourcesAndReadBackBehind) {
    test::TestFolders tf;
    const QByteArray big = tableLike(3 * 1024 * 1024 + 123, 21), small = "[INDEX]\r\nNRCRT=5\r\n";
    // A producer hands the big entry's bytes out 256 KiB at a time, as a copy would.
    std::mutex m;
    std::condition_variable cv;
    qint64 ready = 0;
    std::thread producer([&] {
        for (qint64 at = 0; at < big.size();) {
            at = std::min<qint64>(big.size(), at + 256 * 1024);
            {
                std::lock_guard<std::mutex> lock(m);
                ready = at;
            }
            cv.notify_all();
        }
    });
    vx3::EntrySource growing;
    growing.name = "Cereri.dbf";
    growing.size = big.size();
    growing.read = [&](qint64 offset, unsigned char* buf, qint64 n) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return ready >= offset + n; });
        std::memcpy(buf, big.constData() + offset, size_t(n));
    };
    vx3::EntrySource whole;
    whole.name = "Focuvia.set";
    whole.size = small.size();
    whole.read = [&](qint64 offset, unsigned char* buf, qint64 n) { std::memcpy(buf, small.constData() + offset, size_t(n)); };
    const QString archive = tf.path("g.VX3");
    const vx3::ReadResult checked = vx3::writeArchiveVerified({growing, whole}, archive, {3, 64 * 1024, 9});
    producer.join();
    ASSERT_TRUE(checked.ok) << checked.error.toStdString();
    const vx3::ReadResult after = vx3::verify(archive);
    ASSERT_TRUE(after.ok);
    ASSERT_EQ(checked.entries.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(checked.entries[i].name, after.entries[i].name);
        EXPECT_EQ(checked.entries[i].size, after.entries[i].size);
    }
    EXPECT_EQ(checked.count, 2);
    EXPECT_EQ(checked.extraBytes, 0);
    const auto plain = plainRead(readFile(archive));
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0].second, big);
    EXPECT_EQ(plain[1].second, small);

    vx3::EntrySource failing = whole;
    failing.name = "Oameni.dbf";
    failing.size = big.size();
    failing.read = [&](qint64 offset, unsigned char* buf, qint64 n) {
        if (offset >= 1024 * 1024) throw vx3::ArchiveError("sursa s-a oprit");
        std::memcpy(buf, big.constData() + offset, size_t(n));
    };
    try {
        vx3::writeArchiveVerified({whole, failing}, tf.path("f.VX3"), {2, 64 * 1024, 9});
        ADD_FAILURE() << "a failing source must end the write";
    } catch (const vx3::ArchiveError& e) {
        EXPECT_EQ(e.message(), "sursa s-a oprit");
    }
}
