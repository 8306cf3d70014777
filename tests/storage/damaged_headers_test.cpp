// Tables whose header does not fit their records, as a crash, a cut copy or another
// program leaves them. Each is refused to every reader and writer with a message naming
// the file, "check" reports it and exits 1, and the weekly pack at "init" leaves it byte
// for byte as it was (the other tables are still packed).
#include "core/Settings.h"
#include "storage/Tables.h"
#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfFile.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

using namespace focuvia;

namespace {

void put16(QByteArray& b, int at, int v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
int le16(const QByteArray& b, int at) { return uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8); }
void put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
uint32_t le32(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

struct DamageCase {
    const char* name;
    std::function<void(QByteArray&)> damage;
    const char* says;  // part of the message
};

class DamagedHeader : public ::testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override {
        QDir().mkpath(w().dataFolder);
        Database db;
        CreateMissingTables(db, w());
        const QString cereri = Database::table(w().table("Cereri"));
        for (int i = 1; i <= 40; ++i)
            db.exec("INSERT INTO " + cereri + " (NRCRT, LUNACRT, SUBSEMN, TVENIT) VALUES (?, 24286, ?, ?)",
                    {i, QString("SOLICITANT %1").arg(i), 100.0 * i});
        db.exec("DELETE FROM " + cereri + " WHERE NRCRT = 5");  // something for the pack to do
        db.exec("INSERT INTO " + Database::table(w().table("Oameni")) + " (NROM, NRCRT) VALUES (1, 1)");
        db.exec("DELETE FROM " + Database::table(w().table("Oameni")));
    }
    const Workplace& w() const { return folders.workplace(); }
    test::TestFolders folders;
};

TEST_P(DamagedHeader, IsRefusedEverywhereAndNeverRewritten) {
    const DamageCase& c = GetParam();
    const QString path = w().table("Cereri");
    QByteArray bytes = test::readFile(path);
    c.damage(bytes);
    ASSERT_TRUE(test::writeFile(path, bytes));

    // the one check everybody calls
    const QString damage = dbf::tableDamage(path);
    EXPECT_TRUE(damage.contains("Cereri.dbf") && damage.contains(c.says)) << damage.toStdString();

    test::ToolRun r = test::runTool({"check", w().dataFolder});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("Cereri.dbf") && r.out.contains(c.says)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("OK Oameni.dbf")) << r.out.toStdString();

    r = test::runTool({"sql", w().dataFolder, "SELECT NRCRT, SUBSEMN FROM Cereri"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty()) << "rows served: " << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("Cereri.dbf")) << r.err.toStdString();
    r = test::runTool({"sql", w().dataFolder, "UPDATE Cereri SET TVENIT = 1"});
    EXPECT_EQ(r.code, 1);

    // the weekly pack is due: the damaged table is left as it is, the others are packed
    const QByteArray oameniBefore = test::readFile(w().table("Oameni"));
    r = test::runTool({"init", w().dataFolder});
    EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Cereri.dbf") && r.err.contains(c.says)) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("compactat: Oameni.dbf")) << r.out.toStdString();
    EXPECT_EQ(test::readFile(path), bytes);
    EXPECT_NE(test::readFile(w().table("Oameni")), oameniBefore);
    EXPECT_FALSE(QFileInfo::exists(path + ".new"));
    EXPECT_FALSE(QFileInfo::exists(dbf::DbfFile::journalPath(path)));
    // and the week is not recorded, so the next start tries again
    EXPECT_EQ(Settings(w()).read("CONST", "LASTPACK"), "");

    // in the program's own layer the same
    Database db;
    EXPECT_THROW(db.query("SELECT * FROM " + Database::table(path)), StorageError);
    EXPECT_THROW(db.packTable(path), StorageError);
    EXPECT_THROW(db.widenColumn(path, "STATUT", 12), StorageError);
    EXPECT_EQ(test::readFile(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cereri, DamagedHeader,
    ::testing::Values(
        DamageCase{"RecordLengthPlusOne", [](QByteArray& b) { put16(b, 10, le16(b, 10) + 1); },
                   "difera de suma coloanelor"},
        DamageCase{"RecordLengthPlusSeven", [](QByteArray& b) { put16(b, 10, le16(b, 10) + 7); },
                   "difera de suma coloanelor"},
        DamageCase{"HeaderLength65535", [](QByteArray& b) { put16(b, 8, 65535); },
                   "lungimea antetului (65535) nu se potriveste"},
        DamageCase{"HeaderLengthMinusOne", [](QByteArray& b) { put16(b, 8, le16(b, 8) - 1); },
                   "lungimea antetului"},
        DamageCase{"CountLarger", [](QByteArray& b) { put32(b, 4, le32(b, 4) + 3); },
                   "declara 43 inregistrari, dar fisierul are doar 40 intregi"},
        // another program appended a row and died before writing its count
        DamageCase{"CountSmaller", [](QByteArray& b) { put32(b, 4, le32(b, 4) - 1); },
                   "are 40 inregistrari intregi, dar antetul declara doar 39"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes past the counted records behind an end mark are no records: the table is sound.
TEST(DamagedHeaderNot, BytesAfterTheEndMark) {
    test::TestFolders folders;
    const QString path = folders.path("T.dbf");
    Database db;
    db.exec("CREATE TABLE " + Database::table(path) + " (A CHAR(4))");
    db.exec("INSERT INTO " + Database::table(path) + " VALUES ('x')");
    QByteArray b = test::readFile(path);
    ASSERT_EQ(b.back(), '\x1A');
    b += QByteArray(64, ' ');  // a writer that rounds its files up
    test::writeFile(path, b);
    EXPECT_EQ(dbf::tableDamage(path), "");
    EXPECT_TRUE(dbf::checkTable(path).problems.isEmpty());
    Database other;
    EXPECT_EQ(other.scalar("SELECT A FROM " + Database::table(path)).toString(), "x");
}

}  // namespace
