// Statements over small tables: every kind of statement the program sends, with the rules
// for blanks and NULLs, dates and names found whatever their case.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>

#include "storage/sql/Database.h"
#include "support/TestFolders.h"

using namespace focuvia;

namespace {

// Runs the program's kinds of SQL statements through Database on small .dbf tables and checks the
// values, row counts, errors and file contents that result. For the tests built on this fixture,
// SetUp writes the same rows into Cereri and Oameni anew, so a test may change or drop them
// freely, but the expected texts and sums depend on those rows. Results are read through the same
// connection, through a second one that sees what reached the files, or as raw bytes. The
// push-down test at the end builds a table of its own and overwrites its fields directly.
class SqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = folders.workplace().dataFolder;
        QDir().mkpath(data);
        cereri = data + "/Cereri.dbf";
        oameni = data + "/Oameni.dbf";
        // A statement may be given as a list of pieces; the tab inside one of them has to pass as
        // a blank.
        db.exec(QStringList{"CREATE TABLE " + Database::table(cereri), "(NRCRT     DECIMAL(12,0),",
                            "LUNACRT   DECIMAL(10,0),", "SUBSEMN   CHAR(32),", "STCIV\t    CHAR(2),",
                            "TOTAL     DECIMAL(10,2),", "FURNE     CHAR(60),", "DATACERE  DATE,",
                            "STATUT    CHAR(10) )"});
        db.exec("CREATE TABLE " + Database::table(oameni) +
                " (NROM DECIMAL(10,0), NRCRT DECIMAL(12,0), TITULAR CHAR(32), VENIT DECIMAL(10,2))");
        // STCIV is left out and stays blank. The rows go in by rising NRCRT into an empty table,
        // so in Cereri the rowid equals NRCRT, which the tests on rowid and updateRows rely on.
        const QString ins =
            "INSERT INTO " + Database::table(cereri) +
            " (NRCRT, LUNACRT, SUBSEMN, TOTAL, FURNE, DATACERE, STATUT) VALUES (?, ?, ?, ?, ?, ?, ?)";
        // The first three rows hand over the date in three ways: dd.MM.yyyy text, a QDate and ISO
        // text.
        db.exec(ins, {1, 24287, "POPESCU ION", 1200.5, "ENEL", "15.03.2023", "APROBAT"});
        db.exec(ins, {2, 24287, "IONESCU MARIA", 800, "E.ON", QDate(2023, 3, 16), "RESPINS"});
        db.exec(ins, {3, 24288, "POPA ANA", 450.25, "ENEL", "2023-04-01", "APROBAT"});
        // The row of blanks: NULL for text, number and date, and an empty text for STATUT.
        db.exec(ins, {4, 24288, QVariant(), QVariant(), QVariant(), QVariant(), ""});
        const QString om = "INSERT INTO " + Database::table(oameni) + " VALUES (?, ?, ?, ?)";
        db.exec(om, {10, 1, "POPESCU ION", 1500});
        db.exec(om, {11, 1, "POPESCU ANA", 700.75});
        db.exec(om, {12, 3, "POPA ANA", 0});
        // No row of Cereri has NRCRT 99, so this one is the unmatched row for the outer joins and
        // for the DELETE with NOT IN.
        db.exec(om, {13, 99, "ORFAN", 10});
    }
    QString T(const QString& p) const { return Database::table(p); }

    test::TestFolders folders;
    QString data, cereri, oameni;
    Database db;
};

TEST_F(SqlTest, ValuesComeBackTypedWithBlanksAsNull) {
    const ResultSet r = db.query("SELECT * FROM " + T(cereri) + " ORDER BY NRCRT");
    ASSERT_EQ(r.rowCount(), 4);
    // A DECIMAL column without decimals comes back as a 64-bit integer, since twelve digits do not
    // fit into 32 bits; one with decimals comes back as a double.
    EXPECT_EQ(r.value(0, "NRCRT").typeId(), QMetaType::LongLong);
    EXPECT_EQ(r.value(0, "TOTAL").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(r.number(0, "TOTAL"), 1200.5);
    EXPECT_EQ(r.value(0, "DATACERE").toString(), "2023-03-15");  // dd.MM.yyyy on the way in
    EXPECT_EQ(r.value(1, "DATACERE").toString(), "2023-03-16");  // QDate parameter
    EXPECT_EQ(r.value(2, "DATACERE").toString(), "2023-04-01");
    EXPECT_EQ(r.value(0, "SUBSEMN").toString(), "POPESCU ION");  // trimmed
    // row 4: blank text is the empty text, blank number and date are NULL
    EXPECT_EQ(r.value(3, "SUBSEMN").typeId(), QMetaType::QString);
    EXPECT_EQ(r.value(3, "SUBSEMN").toString(), "");
    EXPECT_FALSE(r.value(3, "TOTAL").isValid());
    EXPECT_FALSE(r.value(3, "DATACERE").isValid());
    // text() turns NULL into an empty text, so it cannot tell a blank number from an empty one;
    // value() can.
    EXPECT_EQ(r.text(3, "TOTAL"), "");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + T(cereri) + " WHERE TOTAL IS NULL").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + T(cereri) + " WHERE DATACERE IS NULL").toInt(), 1);
    // Row 4 was given NULL for SUBSEMN, yet it is found by comparing with the empty text: a CHAR
    // field does not keep the difference.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + T(cereri) + " WHERE SUBSEMN = ''").toInt(), 1);
}

struct Case {
    const char* name;
    const char* sql;       // {C} = Cereri, {O} = Oameni
    const char* expected;  // rows joined by "|", values by ","
};

// Puts a result into one line for comparison. Reals get two decimals, so 800 reads "800.00", and
// NULL is spelled out while an empty text leaves nothing between the commas: row 4 may read
// "4,,NULL". Commas or bars inside a value are not escaped.
QString flatten(const ResultSet& r) {
    QStringList rows;
    for (int i = 0; i < r.rowCount(); ++i) {
        QStringList vals;
        for (int c = 0; c < r.columnCount(); ++c) {
            const QVariant v = r.value(i, c);
            vals << (v.isValid() ? (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2)
                                                                    : v.toString())
                                 : QString("NULL"));
        }
        rows << vals.join(",");
    }
    return rows.join("|");
}

// Deriving from SqlTest gives each query its own freshly filled tables.
class SqlQueries : public SqlTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SqlQueries, GiveTheExpectedRows) {
    QString sql = GetParam().sql;
    sql.replace("{C}", T(cereri)).replace("{O}", T(oameni));
    EXPECT_EQ(flatten(db.query(sql)), QString(GetParam().expected)) << sql.toStdString();
}

// Some expected values worked out. COUNT(*) includes the blank row 4 while SUM skips its NULL:
// 1200.50 + 800 + 450.25 = 2450.75. ENEL sums to 1200.50 + 450.25 = 1650.75. The full join has
// three matched pairs (two for request 1, one for 3), requests 2 and 4 without a person, and the
// person with NRCRT 99: six rows. In the cast to CHAR(5) the number comes out without padding, "3"
// and not "3" with four blanks.
const Case kQueries[] = {
    {"Equality", "SELECT NRCRT FROM {C} WHERE LUNACRT = 24288 ORDER BY NRCRT", "3|4"},
    {"EqualityOnText", "SELECT NRCRT FROM {C} WHERE FURNE = 'ENEL' ORDER BY NRCRT", "1|3"},
    {"EqualityOnDate", "SELECT NRCRT FROM {C} WHERE DATACERE = '2023-03-16'", "2"},
    {"EqualityWithTextNumber", "SELECT NRCRT FROM {C} WHERE LUNACRT = '24287' ORDER BY 1", "1|2"},
    {"Distinct", "SELECT DISTINCT LUNACRT FROM {C} ORDER BY LUNACRT DESC", "24288|24287"},
    {"Aggregates", "SELECT COUNT(*), SUM(TOTAL), MAX(TOTAL), MIN(TOTAL) FROM {C}",
     "4,2450.75,1200.50,450.25"},
    {"GroupBy",
     "SELECT FURNE, COUNT(*) AS N, SUM(TOTAL) FROM {C} WHERE FURNE <> '' GROUP BY FURNE ORDER BY FURNE",
     "E.ON,1,800.00|ENEL,2,1650.75"},
    {"InnerJoin",
     "SELECT c.NRCRT, o.TITULAR FROM {C} c INNER JOIN {O} o ON o.NRCRT = c.NRCRT ORDER BY o.NROM",
     "1,POPESCU ION|1,POPESCU ANA|3,POPA ANA"},
    {"RightJoin",
     "SELECT c.SUBSEMN, o.TITULAR FROM {C} c RIGHT JOIN {O} o ON o.NRCRT = c.NRCRT WHERE c.NRCRT IS NULL",
     "NULL,ORFAN"},
    {"FullJoin", "SELECT COUNT(*) FROM {C} c FULL JOIN {O} o ON o.NRCRT = c.NRCRT", "6"},
    {"Casts",
     "SELECT CAST(TOTAL AS FLOAT), CAST(NRCRT AS CHAR(5)) || '/' || SUBSEMN FROM {C} WHERE NRCRT = 3",
     "450.25,3/POPA ANA"},
    {"LikeAndConstant", "SELECT SUBSEMN, 'CEC' AS MODPLATA FROM {C} WHERE SUBSEMN LIKE 'POP%' ORDER BY 1",
     "POPA ANA,CEC|POPESCU ION,CEC"},
    {"SubQuery", "SELECT NRCRT FROM {C} WHERE NRCRT IN (SELECT NRCRT FROM {O} WHERE VENIT > 600) ", "1"},
    {"DateRange", "SELECT COUNT(*) FROM {C} WHERE DATACERE BETWEEN '2023-03-01' AND '2023-03-31'", "2"},
    {"Rowid", "SELECT SUBSEMN FROM {C} WHERE rowid = 2", "IONESCU MARIA"},
};
// The case name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Kinds, SqlQueries, ::testing::ValuesIn(kQueries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqlTest, ChangingStatementsCountRowsAndPersist) {
    // The alias follows the table name without AS and is used in the condition; requests 1 and 2
    // match.
    EXPECT_EQ(db.exec("UPDATE " + T(cereri) + " c SET STATUT = 'MODIFICAT' WHERE c.LUNACRT = ?", {24287}), 2);
    // sub-query as the new value
    EXPECT_EQ(db.exec("UPDATE " + T(cereri) + " SET TOTAL = (SELECT SUM(VENIT) FROM " + T(oameni) +
                      " o WHERE o.NRCRT = " + T(cereri) + ".NRCRT) WHERE NRCRT = 1"),
              1);
    EXPECT_EQ(
        db.exec("DELETE FROM " + T(oameni) + " WHERE NOT (NRCRT IN (SELECT NRCRT FROM " + T(cereri) + "))"),
        1);
    // Copies requests 3 and 4 as persons 103 and 104. With ORFAN deleted before, the table ends at
    // 4 - 1 + 2 = 5 rows.
    EXPECT_EQ(db.exec("INSERT INTO " + T(oameni) +
                      " (NROM, NRCRT, TITULAR) SELECT NRCRT + 100, NRCRT, SUBSEMN FROM " + T(cereri) +
                      " WHERE LUNACRT = 24288"),
              2);
    Database other;  // a second connection sees the files as written
    EXPECT_EQ(flatten(other.query("SELECT STATUT, TOTAL FROM " + T(cereri) +
                                  " WHERE NRCRT IN (1, 2) ORDER BY NRCRT")),
              "MODIFICAT,2200.75|MODIFICAT,800.00");
    EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM " + T(oameni)).toInt(), 5);
    // Person 104 comes from the blank request 4, so its name is the empty text.
    EXPECT_EQ(other.scalar("SELECT TITULAR FROM " + T(oameni) + " WHERE NROM = 104").toString(), "");
}

TEST_F(SqlTest, NamesAreFoundWhateverTheirCase) {
    // The file is created in capitals and then addressed in two other spellings. On a file system
    // that tells case apart, the statements below reach it only if the name is looked up in the
    // folder.
    db.exec("CREATE TABLE " + T(data + "/LOG.DBF") + " (IDLOG DECIMAL(10,0), ORA CHAR(12))");
    db.exec("INSERT INTO " + T(data + "/Log.dbf") + " VALUES (1, '10:00')");
    EXPECT_EQ(db.scalar("SELECT ORA FROM " + T(data + "/log.dbf")).toString(), "10:00");
    EXPECT_TRUE(Database::tableExists(data + "/Log.dbf"));
    // resolvePath gives the spelling on the disk, not the one asked for.
    EXPECT_EQ(QFileInfo(Database::resolvePath(data + "/Log.dbf")).fileName(), "LOG.DBF");
}

TEST_F(SqlTest, TextsAreCutToWidthAndNumbersMustFit) {
    // STCIV is two characters wide, so a longer text is shortened without an error. Numbers are
    // treated differently below, because a shortened number would be a wrong one.
    db.exec("UPDATE " + T(cereri) + " SET STCIV = 'ABCDEF' WHERE NRCRT = 1");
    EXPECT_EQ(db.scalar("SELECT STCIV FROM " + T(cereri) + " WHERE NRCRT = 1").toString(), "AB");
    try {
        // With its two decimals the value needs twelve characters, 123456789.00, and the field has
        // ten.
        db.exec("UPDATE " + T(cereri) + " SET TOTAL = 123456789 WHERE NRCRT = 1");
        FAIL() << "a number wider than its column was stored";
    } catch (const StorageError& e) {
        // The message has to name both the table and the column.
        EXPECT_TRUE(e.message().contains("Cereri.dbf")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("TOTAL")) << e.message().toStdString();
    }
    // nothing changed by the failed statement
    EXPECT_DOUBLE_EQ(db.scalar("SELECT TOTAL FROM " + T(cereri) + " WHERE NRCRT = 1").toDouble(), 1200.5);
    // February has no 31st day: a text in the right form but naming no real day is refused, not
    // stored as blank.
    EXPECT_THROW(db.exec("UPDATE " + T(cereri) + " SET DATACERE = '31.02.2023'"), StorageError);
}

TEST_F(SqlTest, AlterAddsSeveralAndDropsKeepingRows) {
    // One ALTER adds three columns, with the list running on from one piece to the next.
    db.exec(QStringList{"ALTER TABLE " + T(cereri), "ADD TITG CHAR(32), ADD CNPG CHAR(13),",
                        "ADD TITE CHAR(32)"});
    // The condition accepts a new column that reads as NULL as well as one that reads as empty, so
    // it reaches the rows either way.
    db.exec("UPDATE " + T(cereri) + " SET TITE = SUBSEMN WHERE (TITE IS NULL) OR (TITE = '')");
    db.exec("ALTER TABLE " + T(cereri) + " DROP STCIV");
    const QList<ColumnDef> cols = db.columns(cereri);
    QStringList names;
    for (const auto& c : cols) names << c.name;
    // Added columns go to the end in the order written, and dropping STCIV from the middle leaves
    // the others in their order.
    EXPECT_EQ(names.join(","), "NRCRT,LUNACRT,SUBSEMN,TOTAL,FURNE,DATACERE,STATUT,TITG,CNPG,TITE");
    EXPECT_EQ(flatten(db.query("SELECT NRCRT, TITE, TOTAL FROM " + T(cereri) + " ORDER BY NRCRT")),
              "1,POPESCU ION,1200.50|2,IONESCU MARIA,800.00|3,POPA ANA,450.25|4,,NULL");
    // The text stored next has twelve characters; at the old width of ten it would have been cut
    // to "MODIFICAT1".
    db.widenColumn(cereri, "STATUT", 12);
    db.exec("UPDATE " + T(cereri) + " SET STATUT = 'MODIFICAT123' WHERE NRCRT = 2");
    EXPECT_EQ(db.scalar("SELECT STATUT FROM " + T(cereri) + " WHERE NRCRT = 2").toString(), "MODIFICAT123");
    EXPECT_EQ(db.scalar("SELECT STATUT FROM " + T(cereri) + " WHERE NRCRT = 1").toString(), "APROBAT");
}

TEST_F(SqlTest, PackRemovesDeletedRowsAndDropTableRemovesTheFile) {
    db.exec("DELETE FROM " + T(oameni) + " WHERE VENIT < 800");
    // Measured after the DELETE, so the smaller size below is the work of the pack alone.
    const qint64 before = QFileInfo(oameni).size();
    db.packTable(oameni);
    EXPECT_LT(QFileInfo(oameni).size(), before);
    // Incomes 700.75, 0 and 10 fell under 800; person 10 with 1500 is left.
    EXPECT_EQ(flatten(db.query("SELECT NROM FROM " + T(oameni))), "10");
    db.exec("DROP TABLE " + T(oameni));
    EXPECT_FALSE(QFileInfo::exists(oameni));
}

TEST_F(SqlTest, ParametersNeverBecomeSql) {
    // Pasted into the statement, this text would end the string and start a DELETE. Bound as a
    // parameter it is stored as it stands.
    const QString evil = "X'); DELETE FROM \"" + cereri + "\"; --";
    db.exec("UPDATE " + T(cereri) + " SET SUBSEMN = ? WHERE NRCRT = ?", {evil, 4});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + T(cereri)).toInt(), 4);
    // SUBSEMN holds 32 characters, so the stored text is the beginning of the long one.
    EXPECT_EQ(db.scalar("SELECT SUBSEMN FROM " + T(cereri) + " WHERE NRCRT = 4").toString(), evil.left(32));
}

TEST_F(SqlTest, ForEachStopsEarly) {
    int seen = 0;
    db.forEach("SELECT NRCRT FROM " + T(cereri), {}, [&](const QStringList& cols, const QVariantList&) {
        EXPECT_EQ(cols, QStringList{"NRCRT"});
        // Returning false ends the reading: the first row gives 1 < 2 and goes on, the second
        // gives 2 < 2 and stops.
        return ++seen < 2;
    });
    EXPECT_EQ(seen, 2);
    // the table is not left locked
    EXPECT_EQ(db.exec("DELETE FROM " + T(cereri) + " WHERE NRCRT = 4"), 1);
}

// Rows read in place hold the values a query gives (NULL, whole numbers, reals, texts
// beyond ASCII, dates), and stop early the same way.
TEST_F(SqlTest, RowsReadInPlaceHoldTheQuerysValues) {
    // The letters outside ASCII take two bytes each in UTF-8, so a mix-up of bytes and characters
    // would show here.
    db.exec("UPDATE " + T(cereri) + " SET SUBSEMN = ? WHERE NRCRT = 3", {QString::fromUtf8("\xc8\x98TEF\xc4\x82NE\xc8\x98TI")});
    // The last two columns are computed, not read from a field. The descending order puts row 4
    // first, so its NULLs are met before the reading stops.
    const QString sql = "SELECT NRCRT, SUBSEMN, TOTAL, DATACERE, FURNE, NRCRT * 2, TOTAL / 3 FROM " + T(cereri) + " ORDER BY NRCRT DESC";
    const ResultSet want = db.query(sql);
    int r = 0;
    // r is both the count of rows seen and the index into want, which works because both readings
    // run the same sorted query.
    db.forEachRow(sql, {}, [&](const RowView& row) {
        EXPECT_EQ(row.columnCount(), want.columnCount());
        for (int c = 0; c < row.columnCount(); ++c) {
            const QVariant v = want.value(r, c);
            EXPECT_EQ(row.value(c), v) << r << " " << c;
            // The typed getter that fits the cell's kind must agree with the value of the ordinary
            // query; for NULL there is nothing to get.
            switch (row.kind(c)) {
            case RowView::Null: EXPECT_FALSE(v.isValid()); break;
            case RowView::Integer: EXPECT_EQ(row.integer(c), v.toLongLong()); break;
            case RowView::Real: EXPECT_EQ(row.real(c), v.toDouble()); break;
            case RowView::Text: EXPECT_EQ(QString::fromUtf8(row.utf8(c)), v.toString()); break;
            case RowView::Blob: ADD_FAILURE() << "no blob here"; break;
            }
        }
        // Stops after the third row, so request 1 is not visited here; the kept rows below cover
        // it.
        return ++r < 3;
    });
    EXPECT_EQ(r, 3);

    // kept, they read as the query's result reads
    const KeptRows kept = db.keep(sql);
    ASSERT_EQ(kept.rowCount(), want.rowCount());
    EXPECT_EQ(kept.columns(), want.columns());
    // Column names are matched whatever their case.
    EXPECT_EQ(kept.columnIndex("furne"), want.columnIndex("FURNE"));
    for (int row = 0; row < kept.rowCount(); ++row)
        for (int c = 0; c < kept.columnCount(); ++c) {
            EXPECT_EQ(kept.value(row, c), want.value(row, c)) << row << " " << c;
            // The conversions are compared for cells of every kind, so a NULL or a text asked for
            // as a number must give what the query's result gives.
            EXPECT_EQ(kept.text(row, c), want.text(row, c)) << row << " " << c;
            EXPECT_EQ(kept.number(row, c), want.number(row, c)) << row << " " << c;
            EXPECT_EQ(kept.integer(row, c), want.integer(row, c)) << row << " " << c;
        }
    // The column names are known even when no row comes back.
    EXPECT_EQ(db.keep(sql + " LIMIT 0").columns(), want.columns());
    // The DELETE goes through while the kept rows still exist, so they hold no lock on the table.
    EXPECT_EQ(db.exec("DELETE FROM " + T(cereri) + " WHERE NRCRT = 4"), 1);
}

}  // namespace

namespace {

// updateRows takes a query whose first column is the row number and whose others are the new
// values, in the order of the column list.
TEST_F(SqlTest, UpdateRowsWritesTheChosenColumnsOfTheChosenRows) {
    db.exec("DELETE FROM " + T(cereri) + " WHERE NRCRT = 2");
    // row 1 and row 3 (named twice: the last values win), the deleted row 2 and a row past
    // the end are left alone
    const QString rows = "SELECT column1, column2, column3 FROM (VALUES (1, 'ANA', '2023-05-01'), (2, 'X', NULL), "
                         "(3, 'DAN', NULL), (99, 'Y', NULL), (3, 'ION', '01.06.2023'))";
    // Five rows are given but two are written, 1 and 3. Row 3 first gets DAN with no date, then
    // ION with 01.06.2023, and the later pair stays. The column name is given in small letters and
    // still found.
    EXPECT_EQ(db.updateRows(cereri, {"subsemn", "DATACERE"}, rows), 2);
    Database other;
    EXPECT_EQ(flatten(other.query("SELECT NRCRT, SUBSEMN, DATACERE, TOTAL, STATUT FROM " + T(cereri) + " ORDER BY NRCRT"))
                  .toStdString(),
              "1,ANA,2023-05-01,1200.50,APROBAT|3,ION,2023-06-01,450.25,APROBAT|4,,NULL,NULL,");
    // Row 2 was named in the query, which must not bring the deleted row back.
    EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM " + T(cereri) + " WHERE NRCRT = 2").toInt(), 0);

    // a query the rows cannot take changes nothing at all
    const QByteArray before = test::readFile(cereri);
    const struct {
        QStringList columns;
        QString select;
        const char* why;
    } refused[] = {
        {{"SUBSEMN", "NIMIC"}, "SELECT 1, 'A', 'B'", "nu are coloana NIMIC"},
        {{"SUBSEMN"}, "SELECT 1, 'A', 'B'", "interogarea da 3 coloane in loc de 2"},
        {{"SUBSEMN", "DATACERE"}, "SELECT rowid, 'Z', CASE WHEN rowid = 4 THEN '31.02.2023' END FROM " + T(cereri),
         "\"31.02.2023\" nu este o data valida"},
    };
    // The last of these queries is the hardest: CASE gives NULL for rows 1 and 3, which could be
    // written, and the impossible date for row 4. The unchanged bytes show that the good rows were
    // not written either.
    for (const auto& r : refused) {
        try {
            db.updateRows(cereri, r.columns, r.select);
            ADD_FAILURE() << r.why;
        } catch (const StorageError& e) {
            EXPECT_TRUE(e.message().contains(r.why)) << e.message().toStdString();
        }
        EXPECT_EQ(test::readFile(cereri), before) << r.why;
    }
    db.exec("BEGIN");
    // The same kind of call with a fitting query is refused inside an open transaction.
    EXPECT_THROW(db.updateRows(cereri, {"SUBSEMN"}, "SELECT 1, 'A'"), StorageError);
    db.exec("ROLLBACK");
    EXPECT_EQ(test::readFile(cereri), before);
}

TEST_F(SqlTest, TransactionsSeeTheirOwnRowsAndEndWholeOrNot) {
    const QString ins = "INSERT INTO " + T(oameni) + " (NROM, NRCRT) VALUES (?, 1)";
    db.exec("BEGIN");
    db.exec(ins, {20});
    db.exec("UPDATE " + T(oameni) + " SET VENIT = 1 WHERE NROM = 10");
    // Persons 10 and 11 and the new 20, seen by the connection before any COMMIT.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + T(oameni) + " WHERE NRCRT = 1").toInt(), 3);
    EXPECT_EQ(db.scalar("SELECT VENIT FROM " + T(oameni) + " WHERE NROM = 10").toDouble(), 1.0);
    db.exec("ROLLBACK");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + T(oameni)).toInt(), 4);
    EXPECT_EQ(db.scalar("SELECT VENIT FROM " + T(oameni) + " WHERE NROM = 10").toDouble(), 1500.0);

    db.exec("BEGIN");
    for (int i = 0; i < 3; ++i) db.exec(ins, {30 + i});
    db.exec("COMMIT");
    Database other;
    // Four rows after the rollback and three committed.
    EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM " + T(oameni)).toInt(), 7);

    // a failing statement undoes the transaction it is part of
    db.exec("BEGIN");
    db.exec(ins, {40});
    // 1e12 does not fit VENIT. The error takes the earlier insert of person 40 with it, so the
    // count stays at 7 with no ROLLBACK sent.
    EXPECT_THROW(db.exec("UPDATE " + T(oameni) + " SET VENIT = 1e12"), StorageError);
    EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM " + T(oameni)).toInt(), 7);
    // With the transaction gone, this insert stands on its own and the other connection sees it at
    // once.
    EXPECT_EQ(db.exec(ins, {41}), 1);  // and the table is free again
    EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM " + T(oameni)).toInt(), 8);
}

}  // namespace

namespace {

// The equality pushed into the scan must find every row SQLite itself finds, whatever
// way another program wrote the field.
TEST(SqlPushDown, FindsWhatTheFullComparisonFinds) {
    test::TestFolders folders;
    const QString path = folders.path("Forme.dbf");
    Database db;
    db.exec("CREATE TABLE " + Database::table(path) +
            " (N DECIMAL(10,0), T CHAR(6), D DATE, R DECIMAL(10,2))");
    // Field contents as other programs may leave them: numbers padded on either side, with zeros,
    // an exponent or a decimal comma, texts filled up with zero bytes, blank or zero dates. A row
    // holds N, T, D and R at their exact widths of 10, 6, 8 and 10 bytes.
    const char* forms[][4] = {
        {"        42", "AB    ", "20230315", "     42.00"},
        {"0000000042", "AB\0\0\0\0", "20230316", "      42.0"},
        {"42        ", "AB\0   ", "20230315", "42        "},
        {"   4.2E+01", " AB   ", "        ", "  4.20E+01"},
        {"     42,00", "ab    ", "2023315 ", "     41.99"},
        {"       142", "ABC   ", "20230315", "    142.00"},
        {"        41", "AB   *", "00000000", "          "},
        {"          ", "      ", "20230315", "     -42.0"},
    };
    // These inserts only make eight records of the right shape. The forms are written over them as
    // bytes, since a statement would store the values in the program's own form.
    for (int i = 0; i < 8; ++i) db.exec("INSERT INTO " + Database::table(path) + " VALUES (0, '', NULL, 0)");
    QByteArray bytes = test::readFile(path);
    // The header keeps its own length in bytes 8 and 9 and the record length in 10 and 11, low
    // byte first. The casts keep a byte above 127 from turning negative where char is signed.
    const int hl = uint8_t(bytes[8]) | (uint8_t(bytes[9]) << 8),
              rl = uint8_t(bytes[10]) | (uint8_t(bytes[11]) << 8);
    for (int i = 0; i < 8; ++i) {
        // A record starts with its deleted flag, so N begins at offset 1, T at 1 + 10 = 11, D at
        // 17 and R at 25.
        const int at = hl + i * rl;
        bytes.replace(at + 1, 10, QByteArray(forms[i][0], 10));
        // The length is given explicitly because some forms contain zero bytes, where a plain C
        // string would end.
        bytes.replace(at + 11, 6, QByteArray(forms[i][1], 6));
        bytes.replace(at + 17, 8, QByteArray(forms[i][2], 8));
        bytes.replace(at + 25, 10, QByteArray(forms[i][3], 10));
    }
    test::writeFile(path, bytes);
    // The file changed without db taking part, so db is reset before the first query on the new
    // bytes.
    db.reset();
    const QString t = Database::table(path);
    // The same value comes as integer, real, text and bytes, because SQLite's comparison depends
    // on the type of the key as well as on the column.
    struct {
        const char* column;
        QVariant key;
    } cases[] = {
        {"N", 42}, {"N", "42"},         {"N", 42.0}, {"N", 142}, {"N", "x"},   {"T", "AB"},    {"T", ""},
        {"T", 7},  {"D", "2023-03-15"}, {"R", 42},   {"R", -42}, {"R", 41.99}, {"R", "42.00"},
        {"N", 42.5}, {"N", " 42 "}, {"N", "4.2e1"}, {"N", QByteArray("42")}, {"D", "15.03.2023"},
        {"D", 20230315}, {"D", "20230315"}, {"D", "2023-03-15 00:00"}, {"R", 42.0}, {"R", -0.0},
    };
    for (const auto& c : cases) {
        // an OR with another column keeps the condition from being pushed into the scan
        const QString pushed = QString("SELECT group_concat(rowid) FROM %1 WHERE %2 = ?").arg(t, c.column);
        // Row numbers start at 1, so the added condition is true for no row and leaves the answer
        // as it is.
        const QString full =
            QString("SELECT group_concat(rowid) FROM %1 WHERE (%2 = ? OR rowid < 0)").arg(t, c.column);
        // The rowids found are compared as one text; when nothing matches, both sides are empty.
        EXPECT_EQ(db.scalar(pushed, {c.key}).toString(), db.scalar(full, {c.key}).toString())
            << c.column << " = " << c.key.toString().toStdString();
    }
    // The loop shows that the two ways agree, this line that they are right: the first five forms
    // read as 42, including 4.2E+01 and 42,00, while 142, 41 and the blank do not.
    EXPECT_EQ(db.scalar("SELECT group_concat(rowid) FROM " + t + " WHERE N = 42").toString(), "1,2,3,4,5");
}

}  // namespace
