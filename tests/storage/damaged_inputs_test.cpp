// Damaged tables that once went wrong in the reader (tests/data/fuzz/dbf). Each one is
// read as its own memo file too, the way a table and a damaged .dbt beside it arrive; the
// row must read, and a memo that points past any memo file reads empty. Under the
// sanitizer build an overflow in the reader fails the test on its own.
#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfTable.h"
#include "support/TestFolders.h"

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace focuvia;
using focuvia::dbf::DbfTable;

namespace {

struct DamagedCase {
    const char* file;
    const char* column;    // the column read back
    const char* expected;  // what it reads as
    // The header's record length and count as the file's columns and size make them (0:
    // as stored). A header that does not fit its records is refused before any row is
    // read, so a case about another damage is given a header that fits.
    int recordLength = 0;
    int count = 0;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.file; }

// memo-block-overflow: a memo column 77 wide whose block number times the block size
// does not fit 64 bits (its header also claimed 117-byte records of 64 rows).
const DamagedCase kCases[] = {
    {"memo-block-overflow.dbf", "CODJUD", "", 78, 6},
};

class DamagedTable : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedTable, ReadsWithoutGoingPastItsFiles) {
    const DamagedCase& c = GetParam();
    test::TestFolders folders;
    QByteArray bytes = test::readFile(QString(FOCUVIA_TEST_DATA "/fuzz/dbf/") + c.file);
    ASSERT_FALSE(bytes.isEmpty()) << c.file;
    if (c.recordLength) {
        bytes[10] = char(c.recordLength & 0xFF);
        bytes[11] = char(c.recordLength >> 8);
    }
    if (c.count) {
        for (int i = 0; i < 4; ++i) bytes[4 + i] = char((c.count >> (8 * i)) & 0xFF);
    }
    const QString path = folders.path("F.dbf");
    ASSERT_TRUE(test::writeFile(path, bytes));
    ASSERT_TRUE(test::writeFile(folders.path("F.dbt"), bytes));
    DbfTable t(path, DbfTable::ReadOnly);
    t.setShowDeleted(true);
    ASSERT_TRUE(t.first()) << c.file;
    EXPECT_EQ(t.value(c.column).toString(), QString::fromUtf8(c.expected)) << c.file;
    (void)dbf::checkTable(path);
}

// Named by the file, so that the test names stay the same from one run to the next.
INSTANTIATE_TEST_SUITE_P(Fuzz, DamagedTable, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
