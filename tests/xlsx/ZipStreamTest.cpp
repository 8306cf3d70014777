// The streamed zip writer: entries of many pieces (packed on the second thread) read back
// whole, and a write that fails on that thread reported without leaving a file.
#include "reports/xlsx/XlsxTemplate.h"
#include "reports/xlsx/ZipPackage.h"
#include "reports/xlsx/ZipStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

#if defined(__unix__)
#include <csignal>
#include <sys/resource.h>
#endif

using namespace focuvia;

namespace {

// Rows of a sheet, some repeated and some random, so deflate both finds matches and not.
std::string sampleText(size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(bytes + 128);
    for (int r = 1; s.size() < bytes; ++r) {
        s += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>";
        for (int k = 0; k < 12; ++k) s += char('0' + rng() % 10);
        s += "</v></c></row>";
        if (r % 97 == 0)
            for (int k = 0; k < 3000; ++k) s += char(rng() & 0xff);
    }
    return s;
}

TEST(ZipStream, EntriesWrittenInManyPiecesReadBackWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("pieces.zip");
    // pieces of uneven sizes, entries from empty to many times the packing piece
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"a.xml", sampleText(5 << 20, 1)},
        {"empty.xml", std::string()},
        {"b.xml", sampleText(300, 2)},
        {"c.bin", sampleText(3 << 20, 3)},
    };
    {
        xlsx::ZipStream z(path);
        size_t cut = 1;
        for (const auto& [name, data] : parts) {
            z.begin(name, name == "b.xml" ? 6 : 1);
            for (size_t at = 0; at < data.size(); at += cut, cut = cut * 7 % 99991 + 1)
                z.write(std::string_view(data).substr(at, cut));
            z.end();
        }
        z.finish();
    }
    const std::vector<xlsx::ZipEntry> back = xlsx::readZip(path);
    ASSERT_EQ(back.size(), parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(back[i].name, parts[i].first);
        EXPECT_TRUE(back[i].data == parts[i].second) << parts[i].first;
    }
}

#if defined(__unix__)
// The file may grow only to 1 MB: the packing thread's write fails, the writer reports
// it with the file's name and nothing is left at the path.
TEST(ZipStream, FailedWriteOnThePackingThreadIsReportedAndRemovesTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("full.zip");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        xlsx::ZipStream z(path);
        z.begin("big.bin", 1);
        const std::string data = sampleText(8 << 20, 4);
        for (size_t at = 0; at < data.size(); at += 65536) z.write(std::string_view(data).substr(at, 65536));
        z.end();
        z.finish();
    } catch (const XlsxError& e) {
        message = e.message();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_TRUE(message.startsWith("\rNu pot scrie fisierul " + path + ":\r")) << message.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}
#endif

}  // namespace
