// Filters `column = value` on large tables go through a lookup of the column kept in
// memory: it must find exactly the rows a full comparison finds, before and after every
// kind of change, whoever made it.
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include "storage/dbf/DbfFile.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"

namespace focuvia {
namespace {

constexpr int kRows = int(dbf::DbfFile::kLookupMinRows) + 904;

int headerLength(const QByteArray& b) { return uint8_t(b[8]) | (uint8_t(b[9]) << 8); }
int recordLength(const QByteArray& b) { return uint8_t(b[10]) | (uint8_t(b[11]) << 8); }
uint32_t le32(const QByteArray& b, int at) {
    return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) | (uint32_t(uint8_t(b[at + 2])) << 16) |
           (uint32_t(uint8_t(b[at + 3])) << 24);
}

// The rows (by number) the filter finds through the engine, and through SQLite's own
// comparison of every row (an OR with another column keeps it out of the scan).
QString pushed(Database& db, const QString& t, const QString& col, const QVariant& key) {
    return db.scalar(QString("SELECT group_concat(rowid) FROM %1 WHERE %2 = ?").arg(t, col), {key}).toString();
}
QString full(Database& db, const QString& t, const QString& col, const QVariant& key) {
    return db.scalar(QString("SELECT group_concat(rowid) FROM %1 WHERE (%2 = ? OR rowid < 0)").arg(t, col), {key})
        .toString();
}

TEST(ColumnLookup, FindsWhatTheFullComparisonFindsWhateverWayTheFieldWasWritten) {
    test::TestFolders folders;
    const QString path = folders.path("Forme.dbf");
    Database db;
    db.exec("CREATE TABLE " + Database::table(path) + " (N DECIMAL(10,0), T CHAR(6), D DATE, R DECIMAL(10,2))");
    const char* forms[][4] = {
        {"        42", "AB    ", "20230315", "     42.00"}, {"0000000042", "AB\0\0\0\0", "20230316", "      42.0"},
        {"42        ", "AB\0   ", "20230315", "42        "}, {"   4.2E+01", " AB   ", "        ", "  4.20E+01"},
        {"     42,00", "ab    ", "2023315 ", "     41.99"}, {"       142", "ABC   ", "20230315", "    142.00"},
        {"        41", "AB   *", "00000000", "          "}, {"          ", "      ", "20230315", "     -42.0"},
        {"        -0", "\xba\xfe    ", "20240229", "      -0.0"},
    };
    const int nForms = int(sizeof forms / sizeof forms[0]);
    db.exec("INSERT INTO " + Database::table(path) + " VALUES (0, '', NULL, 0)");
    db.reset();
    QByteArray bytes = test::readFile(path);
    const int hl = headerLength(bytes), rl = recordLength(bytes);
    QByteArray rows;
    for (int i = 0; i < kRows; ++i) {
        const auto* f = forms[(i * 7) % nForms];
        QByteArray rec(rl, ' ');
        if (i % 97 == 5) rec[0] = '*';  // deleted rows never match
        rec.replace(1, 10, QByteArray(f[0], 10));
        rec.replace(11, 6, QByteArray(f[1], 6));
        rec.replace(17, 8, QByteArray(f[2], 8));
        rec.replace(25, 10, QByteArray(f[3], 10));
        rows += rec;
    }
    bytes = bytes.left(hl) + rows + QByteArray(1, 0x1A);
    for (int k = 0; k < 4; ++k) bytes[4 + k] = char(uint32_t(kRows) >> (8 * k));
    ASSERT_TRUE(test::writeFile(path, bytes));
    const QString t = Database::table(path);
    const struct {
        const char* column;
        QVariant key;
    } cases[] = {
        {"N", 42},    {"N", "42"},         {"N", 42.0},         {"N", 142},  {"N", "x"},  {"N", 0},
        {"N", 41},    {"T", "AB"},         {"T", ""},           {"T", 7},    {"T", "ab"}, {"T", "ABC"},
        {"T", "AB *"}, {"T", "AB   *"},    {"T", QString::fromUtf8("\xc8\x99\xc5\xa3")},
        {"D", "2023-03-15"}, {"D", "2024-02-29"}, {"R", 42}, {"R", -42}, {"R", 41.99}, {"R", "42.00"}, {"R", 0},
        {"N", 42.5}, {"N", " 42 "}, {"N", "4.2e1"}, {"N", QByteArray("42")}, {"N", -0.0}, {"D", "15.03.2023"},
        {"D", 20230315}, {"D", "20230315"}, {"R", 42.0}, {"R", -0.0},
    };
    for (int pass = 0; pass < 2; ++pass)  // the first builds the lookups, the second uses them
        for (const auto& c : cases)
            EXPECT_EQ(pushed(db, t, c.column, c.key), full(db, t, c.column, c.key))
                << c.column << " = " << c.key.toString().toStdString() << " (pass " << pass << ")";
}

class LookupChanges : public ::testing::Test {
protected:
    void SetUp() override {
        path = folders.path("Cereri.dbf");
        t = Database::table(path);
        db.exec("CREATE TABLE " + t + " (NRCRT DECIMAL(10,0), LUNACRT DECIMAL(10,0), NUME CHAR(20))");
        db.exec("BEGIN");
        for (int i = 1; i <= kRows; ++i)
            db.exec("INSERT INTO " + t + " VALUES (?, ?, ?)", {i, 24000 + i % 12, QString("NUME%1").arg(i % 50)});
        db.exec("COMMIT");
    }
    // Every filter of this workstation agrees with the full comparison.
    void expectExact(const char* after) {
        for (const QVariant& k : {QVariant(24003), QVariant(24007), QVariant(99)})
            EXPECT_EQ(pushed(db, t, "LUNACRT", k), full(db, t, "LUNACRT", k)) << after << ", LUNACRT = " << k.toInt();
        for (const QVariant& k : {QVariant("NUME3"), QVariant("NOU")})
            EXPECT_EQ(pushed(db, t, "NUME", k), full(db, t, "NUME", k)) << after << ", NUME = " << k.toString().toStdString();
    }
    int count(int month) { return db.scalar("SELECT COUNT(*) FROM " + t + " WHERE LUNACRT = ?", {month}).toInt(); }

    test::TestFolders folders;
    QString path, t;
    Database db;
};

TEST_F(LookupChanges, ChangesMadeHereAreSeenAtOnce) {
    const int before = count(24003);
    expectExact("first use");
    db.exec("UPDATE " + t + " SET LUNACRT = 24003, NUME = 'NOU' WHERE NRCRT = 8");
    EXPECT_EQ(count(24003), before + 1);
    db.exec("INSERT INTO " + t + " VALUES (?, 24003, 'NOU')", {kRows + 1});
    db.exec("DELETE FROM " + t + " WHERE NRCRT = 15");  // 15 % 12 == 3
    EXPECT_EQ(count(24003), before + 1);
    expectExact("own update, insert and delete");
    db.exec("BEGIN");
    db.exec("UPDATE " + t + " SET LUNACRT = 24003 WHERE LUNACRT = 24007");
    EXPECT_GT(count(24003), before + 1);  // the transaction sees its own rows
    db.exec("ROLLBACK");
    EXPECT_EQ(count(24003), before + 1);
    expectExact("rolled back");
    db.exec("UPDATE " + t + " SET LUNACRT = 24003 WHERE LUNACRT <> 24003");  // too many rows to list
    EXPECT_EQ(count(24003), kRows);
    expectExact("whole-table update");
}

// A join that reaches the table by a column probes it once per row of the other side:
// through the column's lookup the probes find exactly what a comparison of every row
// finds, also inside a transaction whose own changes are not committed yet, and once the
// lookup is known the planner lets the small side lead.
TEST_F(LookupChanges, AJoinProbingTheTableFindsWhatEveryRowComparedFinds) {
    db.exec("CREATE TEMP TABLE wanted(v INTEGER)");
    db.exec("INSERT INTO temp.wanted VALUES (7), (12), (20), (4999), (99999)");
    const auto probed = [&] {
        return db.scalar("SELECT group_concat(x.rowid) FROM (SELECT v FROM temp.wanted ORDER BY v) w CROSS JOIN " + t +
                         " x ON x.NRCRT = w.v").toString();
    };
    const auto compared = [&] {
        return db.scalar("SELECT group_concat(x.rowid) FROM (SELECT v FROM temp.wanted ORDER BY v) w CROSS JOIN " + t +
                         " x ON (x.NRCRT = w.v OR x.rowid < 0)").toString();
    };
    EXPECT_EQ(probed(), compared());
    EXPECT_FALSE(probed().isEmpty());
    // own changes not committed: a row moved onto a wanted number, another appended
    db.exec("BEGIN");
    db.exec("UPDATE " + t + " SET NRCRT = 12 WHERE NRCRT = 30");
    db.exec("INSERT INTO " + t + " VALUES (20, 24001, 'NOU')");
    db.exec("DELETE FROM " + t + " WHERE NRCRT = 7");
    const QString inside = probed();
    EXPECT_EQ(inside, compared());
    EXPECT_EQ(inside.split(',').size(), 5);  // 12 and 20 twice, 4999 once, 7 gone
    db.exec("ROLLBACK");
    EXPECT_EQ(probed(), compared());

    // with the lookup of NRCRT held, a join lets the five wanted numbers lead
    const ResultSet plan = db.query("EXPLAIN QUERY PLAN SELECT x.NUME FROM temp.wanted w JOIN " + t + " x ON x.NRCRT = w.v");
    QStringList steps;
    for (int r = 0; r < plan.rowCount(); ++r) steps << plan.text(r, "detail");
    ASSERT_EQ(steps.size(), 2) << steps.join(" / ").toStdString();
    EXPECT_TRUE(steps[0].startsWith("SCAN w")) << steps.join(" / ").toStdString();
    EXPECT_TRUE(steps[1].contains("VIRTUAL TABLE INDEX")) << steps.join(" / ").toStdString();
}

TEST_F(LookupChanges, ChangesOfOtherWorkstationsAreSeenEvenWithinOneClockTick) {
    // as on a share with coarse file times: in-place changes leave time and size alike
    struct CoarseTimes {
        CoarseTimes() { dbf::DbfFile::timesTrusted() = false; }
        ~CoarseTimes() { dbf::DbfFile::timesTrusted() = true; }
    } coarse;
    expectExact("first use");
    const uint32_t markBefore = le32(test::readFile(path), dbf::DbfFile::kChangeMarkAt);
    Database other;  // another workstation: its own open of the file
    for (int i = 0; i < 20; ++i) {  // in-place changes of one row, as fast as they come
        other.exec("UPDATE " + t + " SET LUNACRT = ? WHERE NRCRT = 20", {i % 2 ? 24003 : 24007});
        EXPECT_EQ(pushed(db, t, "LUNACRT", 24003), full(db, t, "LUNACRT", 24003)) << "change " << i;
    }
    EXPECT_EQ(le32(test::readFile(path), dbf::DbfFile::kChangeMarkAt), markBefore + 20);
    other.exec("INSERT INTO " + t + " VALUES (?, 24007, 'NOU')", {kRows + 1});
    expectExact("other's insert");
    other.exec("DELETE FROM " + t + " WHERE LUNACRT = 24003 AND NRCRT < 100");
    other.exec("INSERT INTO " + t + " VALUES (?, 24003, 'NOU')", {kRows + 2});
    expectExact("other's delete and insert");
    other.packTable(path);
    expectExact("other's pack");
}

TEST_F(LookupChanges, AWriteOfAnotherProgramIsSeen) {
    expectExact("first use");
    // a program that knows nothing of the change mark rewrites one field in place
    ASSERT_TRUE(test::waitPastFileTime(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head = f.read(32);
    const int hl = headerLength(head), rl = recordLength(head);
    ASSERT_TRUE(f.seek(hl + qint64(29) * rl + 11));  // row 30, LUNACRT
    f.write("     24003");
    f.close();
    expectExact("foreign write");
}

}  // namespace
}  // namespace focuvia

namespace focuvia {
namespace {

// The list of stored values the editor offers is read straight from the file: it must be
// the list SQLite's DISTINCT and ORDER BY give, without the blank texts.
TEST(DistinctTexts, GiveWhatDistinctAndOrderByGive) {
    test::TestFolders folders;
    const QString path = folders.path("Furn.dbf");
    const QString t = Database::table(path);
    Database db;
    db.exec("CREATE TABLE " + t + " (FURNE CHAR(8), N DECIMAL(4,0))");
    const char* forms[] = {"ENEL    ", "ENEL\0\0\0\0", " ENEL   ", "enel    ", "E.ON    ", "        ",
                           "\xa0       ", "\xaa" "ARAN   ", "ZETA    ", "\x81\x83      ", "\x88       ", "ENEL *  ",
                           "\xc2" "RLAD   "};
    const int n = int(sizeof forms / sizeof forms[0]);
    for (int i = 0; i < 3 * n; ++i) db.exec("INSERT INTO " + t + " VALUES ('', ?)", {i});
    db.reset();
    QByteArray bytes = test::readFile(path);
    const int hl = headerLength(bytes), rl = recordLength(bytes);
    for (int i = 0; i < 3 * n; ++i) {
        bytes.replace(hl + i * rl + 1, 8, QByteArray(forms[i % n], 8));
        if (i == 2 * n + 8) bytes[hl + i * rl] = '*';  // "ZETA" is left only in live rows
    }
    bytes[hl + 8 * rl] = '*';
    bytes[hl + (n + 8) * rl] = '*';
    ASSERT_TRUE(test::writeFile(path, bytes));
    QStringList expected;
    const ResultSet all = db.query("SELECT DISTINCT FURNE FROM " + t + " ORDER BY FURNE");
    for (const QVariantList& r : all.rows())
        if (!r.at(0).toString().trimmed().isEmpty()) expected << r.at(0).toString();
    ASSERT_GE(expected.size(), 8);
    const std::optional<QStringList> texts = db.distinctTexts(path, "furne");
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(*texts, expected);
    EXPECT_FALSE(db.distinctTexts(path, "N").has_value());  // not a text column
}

}  // namespace
}  // namespace focuvia
