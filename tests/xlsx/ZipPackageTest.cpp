// The zip container reader on damaged workbooks that once went wrong (tests/data/fuzz/xlsx).
#include "reports/xlsx/XlsxTemplate.h"
#include "reports/xlsx/ZipPackage.h"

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

}  // namespace
