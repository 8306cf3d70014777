// The record-by-record table: walking, appending, editing, deleting, batches, FoxPro
// tables, memo fields, packing and damaged files.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Platform.h"
#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfFile.h"
#include "storage/dbf/DbfTable.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"

using namespace focuvia;
using namespace focuvia::dbf;

namespace {

const QList<ColumnDef> kOameni = {ColumnDef::number("NROM", 10), ColumnDef::number("NRCRT", 12),
                                  ColumnDef::text("TITULAR", 32), ColumnDef::number("VENIT", 10, 2),
                                  ColumnDef::date("DATAN")};

class DbfTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folders.path("Oameni.dbf");
        DbfTable::create(path, kOameni);
    }
    void fill(int n) {
        DbfTable t(path);
        t.begin();
        for (int i = 1; i <= n; ++i) {
            t.append();
            t.setValue("NROM", i);
            t.setValue("TITULAR", QString("OM %1").arg(i));
            t.setValue("VENIT", i * 10.5);
            t.setValue("DATAN", QDate(1980, 1, i % 28 + 1));
            t.post();
        }
        t.commit();
    }
    test::TestFolders folders;
    QString path;
};

TEST_F(DbfTableTest, AppendEditDeleteAndWalk) {
    fill(5);
    {
        DbfTable t(path);
        ASSERT_TRUE(t.seek(3));
        EXPECT_EQ(t.value("TITULAR").toString(), "OM 3");
        EXPECT_EQ(t.value("DATAN").toString(), "1980-01-04");
        t.edit();
        t.setValue("TITULAR", "ŞTEFAN ŢICĂU");
        t.setValue("VENIT", QVariant());
        t.post();
        ASSERT_TRUE(t.seek(2));
        t.markDeleted();

        DbfTable again(path);
        QStringList names;
        for (bool ok = again.first(); ok; ok = again.next()) names << again.value("TITULAR").toString();
        EXPECT_EQ(names, (QStringList{"OM 1", "ŞTEFAN ŢICĂU", "OM 4", "OM 5"}));
        ASSERT_TRUE(again.seek(3));
        EXPECT_FALSE(again.value("VENIT").isValid());
        EXPECT_FALSE(again.value("NRCRT").isValid());
        again.setShowDeleted(true);
        ASSERT_TRUE(again.seek(2));
        EXPECT_TRUE(again.isDeleted());
        EXPECT_EQ(again.recordCount(), 5);
    }

    Database db;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Database::table(path)).toInt(), 4);
    db.packTable(path);
    EXPECT_EQ(DbfTable(path).recordCount(), 4);
}

// The pack writes a table anew only where it has something to remove; one without
// deleted rows keeps its file (the same file, the same bytes), also by the way round of a
// share that cannot rename over an open file. One whose deleted rows lie in its last part
// is packed in the same file.
TEST_F(DbfTableTest, PackRewritesOnlyWhatHasSomethingToRemove) {
    enum Outcome { Kept, InPlace, Rewritten };
    struct Case {
        const char* name;
        int deleteRow;    // 1-based; 0 none
        QByteArray tail;  // bytes written over the end mark
        bool wayRound;
        Outcome outcome;
    };
    const Case cases[] = {
        {"compact", 0, {}, false, Kept},
        {"compact, moved aside", 0, {}, true, Kept},
        {"a deleted row", 2, {}, false, Rewritten},
        {"a deleted row, moved aside", 2, {}, true, Rewritten},
        {"the last row deleted", 6, {}, false, InPlace},
        {"the last but one deleted, moved aside", 5, {}, true, InPlace},
        {"bytes past the end mark", 0, QByteArray("\x1A\x1A\x1A\x1A", 4), false, Rewritten},
        {"no end mark", 0, QByteArray(), false, Rewritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        DbfTable::create(path, kOameni);
        fill(6);
        if (c.deleteRow) {
            DbfTable t(path);
            ASSERT_TRUE(t.seek(c.deleteRow));
            t.markDeleted();
        }
        QByteArray bytes = test::readFile(path);
        if (!c.tail.isEmpty()) bytes += c.tail;
        if (QByteArray(c.name) == "no end mark") bytes.chop(1);
        ASSERT_TRUE(test::writeFile(path, bytes));
        const platform::File::Stamp before = [&] {
            platform::File f;
            f.open(path, platform::File::ReadOnly);
            return f.stamp();
        }();
        if (c.wayRound) qputenv("FOCUVIA_RENAME_OPEN", "refused");
        Database db;
        const bool packed = db.packTable(path);
        qunsetenv("FOCUVIA_RENAME_OPEN");
        EXPECT_EQ(packed, c.outcome != Kept);
        platform::File f;
        ASSERT_TRUE(f.open(path, platform::File::ReadOnly));
        EXPECT_EQ(f.stamp().inode == before.inode, c.outcome != Rewritten);
        if (c.outcome == Kept) EXPECT_EQ(test::readFile(path), bytes);
        const int rows = c.deleteRow ? 5 : 6;
        QStringList names;
        for (int i = 1; i <= 6; ++i)
            if (i != c.deleteRow) names << QString("OM %1").arg(i);
        const ResultSet r = db.query("SELECT TITULAR FROM " + Database::table(path));
        QStringList read;
        for (int i = 0; i < r.rowCount(); ++i) read << r.value(i, 0).toString();
        EXPECT_EQ(read, names);
        const auto opened = DbfFile::open(path, false);
        const Header& h = opened->header();
        EXPECT_EQ(QFileInfo(path).size(), h.headerLength + rows * h.recordLength + 1);
        EXPECT_TRUE(checkTable(path).problems.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path + ".old"));
        EXPECT_FALSE(QFileInfo::exists(path + ".new"));
    }
}

TEST_F(DbfTableTest, RolledBackBatchLeavesNothing) {
    fill(2);
    const QByteArray before = test::readFile(path);
    {
        DbfTable t(path);
        t.begin();
        t.append();
        t.setValue("NROM", 99);
        t.post();
        ASSERT_TRUE(t.first());
        t.edit();
        t.setValue("TITULAR", "SCHIMBAT");
        t.post();
        t.rollback();
    }
    EXPECT_EQ(test::readFile(path), before);
    {
        DbfTable t(path);
        t.begin();
        t.append();
        t.setValue("NROM", 100);
        t.post();
    }  // destroyed without commit
    EXPECT_EQ(test::readFile(path), before);
}

TEST_F(DbfTableTest, PackRefusesWhileAnotherHandleHasTheTable) {
    fill(3);
    DbfTable other(path);  // as another workstation with the table open
    ASSERT_TRUE(other.first());
    qputenv("FOCUVIA_LOCK_TIMEOUT_MS", "300");
    Database db;
    try {
        db.packTable(path);
        FAIL() << "packed a table in use";
    } catch (const StorageError& e) {
        EXPECT_TRUE(e.message().contains("Oameni.dbf")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("deschisa de alt utilizator")) << e.message().toStdString();
    }
    qunsetenv("FOCUVIA_LOCK_TIMEOUT_MS");
}

// A workstation that cannot rename over an open table moves the old one aside for an
// instant. While its rewriter holds the aside file the table is neither found, nor made
// anew empty in its place; once nobody holds it (the rewriter died) the next user puts it
// back with every row.
TEST_F(DbfTableTest, TableLeftAsideIsWaitedForWhileHeldAndPutBackWhenNot) {
    fill(3);
    const QByteArray before = test::readFile(path);
    const QString aside = path + ".old";
    ASSERT_TRUE(QFile::rename(path, aside));
    qputenv("FOCUVIA_LOCK_TIMEOUT_MS", "200");
    {
        platform::File rewriter;
        ASSERT_TRUE(rewriter.open(aside, platform::File::ReadWrite));
        ASSERT_TRUE(rewriter.tryLock(DbfFile::kOpenLockByte, 1, platform::File::Exclusive));
        EXPECT_THROW(DbfTable t(path), StorageError);
        EXPECT_FALSE(Database::tableExists(path));
        try {
            DbfTable::create(path, kOameni);
            FAIL() << "made an empty table in the place of one being rewritten";
        } catch (const StorageError& e) {
            EXPECT_TRUE(e.message().contains("rescrisa")) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(test::readFile(aside), before);
    }
    qunsetenv("FOCUVIA_LOCK_TIMEOUT_MS");
    EXPECT_TRUE(Database::tableExists(path));
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_FALSE(QFileInfo::exists(aside));
    // and again through an open, the way a workstation that finds it missing meets it
    ASSERT_TRUE(QFile::rename(path, aside));
    DbfTable t(path);
    EXPECT_EQ(t.recordCount(), 3);
    ASSERT_TRUE(t.seek(2));
    EXPECT_EQ(t.value("TITULAR").toString(), "OM 2");
    EXPECT_FALSE(QFileInfo::exists(aside));
}

TEST_F(DbfTableTest, FoxProTableHasBacklinkAreaAndCodepageMark) {
    const QString fox = folders.path("TREZ.DBF");
    QList<ColumnDef> cols;
    for (int i = 0; i < 9; ++i) cols << ColumnDef::text(QString("C%1").arg(i), 5);
    DbfTable::create(fox, cols, CreateOptions{kFoxPro, 0x03});
    {
        DbfTable t(fox);
        t.append();
        t.setValue("C0", "ABC");
        t.post();
    }
    const QByteArray bytes = test::readFile(fox);
    ASSERT_GE(bytes.size(), 584);
    EXPECT_EQ(uint8_t(bytes[0]), 0x30);
    EXPECT_EQ(uint8_t(bytes[8]) | (uint8_t(bytes[9]) << 8), 584);
    EXPECT_EQ(uint8_t(bytes[29]), 0x03);
    EXPECT_EQ(bytes.mid(32 + 9 * 32, 1), QByteArray("\x0D"));
    EXPECT_EQ(bytes.mid(32 + 9 * 32 + 1, 263), QByteArray(263, '\0'));
    // field offsets are recorded in FoxPro descriptors
    EXPECT_EQ(uint8_t(bytes[32 + 32 + 12]), 6);
    EXPECT_EQ(bytes.mid(584, 6), QByteArray(" ABC  "));
    DbfTable back(fox);
    ASSERT_TRUE(back.first());
    EXPECT_EQ(back.value("C0").toString(), "ABC");
}

// A dBase III table with a memo field written byte by byte, and its .dbt.
void writeMemoTable(const QString& dbf, const QString& dbt) {
    QByteArray h(32 + 64 + 1, '\0');
    h[0] = char(0x83);
    h[4] = 2;
    h[8] = char(h.size());
    h[10] = 1 + 6 + 10;
    memcpy(h.data() + 32, "NUME", 4);
    h[32 + 11] = 'C';
    h[32 + 16] = 6;
    memcpy(h.data() + 64, "NOTE", 4);
    h[64 + 11] = 'M';
    h[64 + 16] = 10;
    h[96] = 0x0D;
    QByteArray rows = QByteArray(" ANA           1") + QByteArray(" ION            ") + '\x1A';
    test::writeFile(dbf, h + rows.replace("ANA           1", "ANA            1"));
    if (dbt.isEmpty()) return;
    QByteArray memo(512, '\0');
    memo[0] = 2;
    memo += QByteArray(
        "Nota \xBA"
        "i \xFE"
        "ara\x1A\x1A");
    test::writeFile(dbt, memo);
}

TEST(DbfMemo, ReadFromDbtOrEmptyWhenMissing) {
    test::TestFolders folders;
    writeMemoTable(folders.path("Vechi.dbf"), folders.path("VECHI.DBT"));
    {
        DbfTable t(folders.path("Vechi.dbf"), DbfTable::ReadOnly);
        ASSERT_TRUE(t.first());
        EXPECT_EQ(t.value("NOTE").toString(), QString::fromUtf8("Nota şi ţara"));
        EXPECT_TRUE(t.problems().isEmpty());
        ASSERT_TRUE(t.next());
        EXPECT_EQ(t.value("NOTE").toString(), "");
    }
    writeMemoTable(folders.path("Fara.dbf"), {});
    DbfTable t(folders.path("Fara.dbf"), DbfTable::ReadOnly);
    ASSERT_TRUE(t.first());
    EXPECT_EQ(t.value("NOTE").toString(), "");
    ASSERT_EQ(t.problems().size(), 1);
    EXPECT_TRUE(t.problems()[0].contains("Fara.dbf") && t.problems()[0].contains("memo"));
    EXPECT_EQ(checkTable(folders.path("Fara.dbf")).problems.size(), 1);
}

TEST(DbfVersions, DbaseFourMemoBlocksAndOtherVersionBytes) {
    test::TestFolders folders;
    // dBase IV (0x8B): blocks of the size in the .dbt header, each FF FF 08 00 + length
    const QString dbf = folders.path("Patru.dbf");
    writeMemoTable(dbf, {});
    QByteArray bytes = test::readFile(dbf);
    bytes[0] = char(0x8B);
    test::writeFile(dbf, bytes);
    QByteArray memo(64, '\0');
    memo[20] = 64;  // block size 64
    memo += QByteArray("\xFF\xFF\x08\x00", 4) + QByteArray("\x0D\x00\x00\x00", 4) + "Ionel" +
            QByteArray(64 - 13, 'z');
    test::writeFile(folders.path("Patru.dbt"), memo);
    {
        DbfTable t(dbf, DbfTable::ReadOnly);
        ASSERT_TRUE(t.first());
        EXPECT_EQ(t.value("NOTE").toString(), "Ionel");
        EXPECT_EQ(t.value("NUME").toString(), "ANA");
    }
    // the other version bytes of plain tables read alike
    for (int version : {0x03, 0x04, 0x30, 0x83}) {
        bytes[0] = char(version);
        test::writeFile(dbf, bytes);
        DbfTable t(dbf, DbfTable::ReadOnly);
        ASSERT_TRUE(t.first()) << version;
        EXPECT_EQ(t.value("NUME").toString(), "ANA") << version;
        ASSERT_TRUE(t.next()) << version;
        EXPECT_EQ(t.value("NUME").toString(), "ION") << version;
    }
}

// A header claiming more rows than the file holds (a copy cut short) is refused to readers
// and writers alike, naming the file and the damage; the file stays as it is, so that
// nothing of what it still holds is written over.
TEST_F(DbfTableTest, CountPastTheEndIsRefusedAndLeftAsItIs) {
    fill(4);
    QByteArray bytes = test::readFile(path);
    bytes[4] = 9;        // header claims 9 rows
    bytes.chop(1 + 20);  // end mark and part of the last row gone
    test::writeFile(path, bytes);
    Database db;
    const QString statements[] = {"SELECT COUNT(*) FROM " + Database::table(path),
                                  "INSERT INTO " + Database::table(path) + " (NROM) VALUES (50)",
                                  "DELETE FROM " + Database::table(path)};
    for (const QString& sql : statements) {
        try {
            db.exec(sql);
            ADD_FAILURE() << "served a damaged table: " << sql.toStdString();
        } catch (const StorageError& e) {
            EXPECT_TRUE(e.message().contains("Oameni.dbf")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("declara 9 inregistrari, dar fisierul are doar 3 intregi"))
                << e.message().toStdString();
        }
    }
    EXPECT_THROW(db.packTable(path), StorageError);
    EXPECT_EQ(test::readFile(path), bytes);
    EXPECT_FALSE(checkTable(path).problems.isEmpty());
}

// Rows past the count: this program's own append that died before writing the count
// leaves the unfinished-transaction flag, and the next open cuts them; the same rows
// without the flag are another program's interrupted append, reported and left alone.
TEST_F(DbfTableTest, RowsPastTheCountAreUndoneOnlyWhenThisProgramLeftThem) {
    fill(3);
    const QByteArray sound = test::readFile(path);
    const int headerLength = uint8_t(sound[8]) | (uint8_t(sound[9]) << 8);
    const int recordLength = uint8_t(sound[10]) | (uint8_t(sound[11]) << 8);
    QByteArray appended = sound.left(headerLength + 3 * recordLength);
    appended += sound.mid(headerLength, recordLength);  // a fourth row, its count never written
    appended += '\x1A';
    for (const bool ours : {true, false}) {
        QByteArray bytes = appended;
        bytes[dbf::DbfFile::kAppendFlagAt] = ours ? 1 : 0;
        test::writeFile(path, bytes);
        const CheckResult before = checkTable(path);
        ASSERT_EQ(before.problems.size(), 1) << ours;
        EXPECT_TRUE(before.problems[0].contains(ours ? "adaugare intrerupta" : "dar antetul declara doar 3"))
            << before.problems[0].toStdString();
        Database db;
        if (ours) {
            EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Database::table(path)).toInt(), 3);
            EXPECT_EQ(test::readFile(path), sound);  // as before the append
            EXPECT_TRUE(checkTable(path).problems.isEmpty());
        } else {
            EXPECT_THROW(db.query("SELECT * FROM " + Database::table(path)), StorageError);
            EXPECT_EQ(test::readFile(path), bytes);
        }
    }
}

TEST(DbfDamage, BrokenFilesGiveAnErrorNamingTheFile) {
    test::TestFolders folders;
    const QString p = folders.path("Rau.dbf");
    const QByteArray cases[] = {QByteArray(), QByteArray("garbage that is no table at all........"),
                                QByteArray(40, '\x03')};
    for (const QByteArray& bytes : cases) {
        test::writeFile(p, bytes);
        Database db;
        try {
            db.query("SELECT * FROM " + Database::table(p));
            ADD_FAILURE() << "read a broken file";
        } catch (const StorageError& e) {
            EXPECT_TRUE(e.message().contains("Rau.dbf")) << e.message().toStdString();
        }
        EXPECT_FALSE(checkTable(p).problems.isEmpty());
    }
}

}  // namespace
