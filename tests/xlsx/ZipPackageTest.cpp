// The zip container reader on damaged workbooks that once went wrong (tests/data/fuzz/xlsx).
#include "reports/xlsx/XlsxTemplate.h"
#include "reports/xlsx/ZipPackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(__unix__)
#include <sys/resource.h>
#endif

using namespace focuvia;

namespace {

// The most memory this process has held so far, in KiB (0 where it cannot be known).
long peakMemoryKb() {
#if defined(__unix__)
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) == 0) return u.ru_maxrss;
#endif
    return 0;
}

// claimed-size.xlsx: 9 KiB whose directory says one part inflates to 1.9 GB.
TEST(ZipPackage, DamagedDirectoryIsRefusedWithoutTakingTheSizeItClaims) {
    const QString path = FOCUVIA_TEST_DATA "/fuzz/xlsx/claimed-size.xlsx";
    const long before = peakMemoryKb();
    try {
        xlsx::readZip(path);
        FAIL() << "a part shorter than its directory says was read";
    } catch (const XlsxError& e) {
        EXPECT_EQ(e.message().toStdString(), ("\rFisierul " + path + " este deteriorat (_rels/.rels).").toStdString());
    }
    EXPECT_LT(peakMemoryKb() - before, 256 * 1024);
}

// A workbook in a folder whose name holds ș and ț (the office's "Asistență socială"): the
// file gets that name, and reads back whole.
TEST(ZipPackage, NamesWithDiacriticsAreWrittenAndReadBack) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = tmp.path() + QString::fromUtf8("/Asistență socială ș ț");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QString::fromUtf8("/Situație Țară.xlsx");
    const std::vector<xlsx::ZipEntry> entries{{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}};
    xlsx::writeZip(path, entries);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QString::fromUtf8("Situație Țară.xlsx")});
    const std::vector<xlsx::ZipEntry> back = xlsx::readZip(path);
    ASSERT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].name, entries[i].name);
        EXPECT_EQ(back[i].data, entries[i].data);
    }
}

}  // namespace
