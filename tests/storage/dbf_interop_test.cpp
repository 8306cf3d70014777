// Our tables read by other programs (python3-dbfread, GDAL) exactly as we read them, and
// tables written elsewhere (GDAL, a FoxPro 0x30 layout) read by us.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "storage/dbf/DbfTable.h"
#include "storage/dbf/DbfText.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"
#include "support/Programs.h"

using namespace focuvia;

namespace {

// Returns standard output alone, read as UTF-8. A program that cannot start also gives
// "<timeout>", and then the caller's exit code is left untouched; callers therefore set it to -1
// first, so that their check for 0 fails.
QString run(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return "<timeout>";
    if (code) *code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes a full path and does not search PATH. Tests use it to skip where a program is not
// installed.
bool have(const QString& program) { return QFileInfo::exists(program); }

// Our own reading of a table: one line per live row, values "|"-separated, NULL as "~",
// numbers with the column's decimals.
QString ourDump(const QString& path) {
    // Opens its own Database, so the rows come from a reader separate from the one that wrote
    // them. The column definitions supply the type and decimals that a row's values do not carry,
    // and are matched to SELECT * by position.
    Database db;
    const QList<ColumnDef> cols = db.columns(path);
    QStringList lines;
    db.forEach("SELECT * FROM " + Database::table(path), {},
               [&](const QStringList&, const QVariantList& row) {
                   QStringList cells;
                   for (int i = 0; i < row.size(); ++i) {
                       const QVariant& v = row[i];
                       if (!v.isValid())
                           cells << "~";
                       else if (cols[i].type == 'N')
                           cells << QString::number(v.toDouble(), 'f', cols[i].decimals);
                       else if (cols[i].type == 'L')
                           cells << (v.toInt() ? "T" : "F");
                       else
                           cells << v.toString();
                   }
                   lines << cells.join("|");
                   return true;
               });
    // The closing newline matches the Python script, which ends each row with one, so the two
    // dumps can be compared as whole strings.
    return lines.join("\n") + "\n";
}

// Prints the same form as ourDump, so a change to one must be made in the other. Strict decoding
// stops the script with an error on a byte cp1250 does not assign, and writing UTF-8 to the raw
// buffer keeps the output independent of the locale. dbfread iterates over the live records and
// leaves out deleted ones.
const char* kDbfreadDump = R"PY(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1250', char_decode_errors='strict')
for rec in t:
    cells = []
    for f in t.fields:
        v = rec[f.name]
        if v is None: cells.append('~')
        elif f.type == 'N': cells.append('%.*f' % (f.decimal_count, v))
        elif f.type == 'D': cells.append(v.isoformat())
        elif f.type == 'L': cells.append('T' if v else 'F')
        else: cells.append(v)
    sys.stdout.buffer.write(('|'.join(cells) + '\n').encode('utf-8'))
)PY";

// Gives each test a fresh folder with a table of one column per type and the dump script. Tests
// that bring their own table use just the folder and the script.
class Interop : public ::testing::Test {
protected:
    void SetUp() override {
        path = folders.path("Cereri.dbf");
        // Local to SetUp, so it is gone before another program opens the file.
        Database db;
        db.exec("CREATE TABLE " + Database::table(path) +
                " (NRCRT DECIMAL(12,0), SUBSEMN CHAR(32), TOTAL DECIMAL(10,2), DATACERE DATE, ASIG BOOLEAN)");
        const QString ins = "INSERT INTO " + Database::table(path) + " VALUES (?, ?, ?, ?, ?)";
        // The rows mix both date forms and both kinds of Romanian letters, so the outside readers
        // also check that they are stored in one form.
        db.exec(ins, {1, QString::fromUtf8("ŞTEFĂNESCU ÎON ŢÂRU"), 1200.5, "15.03.2023", 1});
        db.exec(ins, {2, QString::fromUtf8("șțȘȚ virgulă"), -3.25, "2024-02-29", 0});
        // An empty text beside a NULL number, date and logical: in the dumps this row reads
        // "3||~|~|~".
        db.exec(ins, {3, "", QVariant(), QVariant(), QVariant()});
        db.exec(ins, {4, "STERS", 1, "2020-01-01", 1});
        // Leaves a deleted row for the other readers to pass over; the tests expect three rows.
        db.exec("DELETE FROM " + Database::table(path) + " WHERE NRCRT = 4");
        script = folders.path("dump.py");
        test::writeFile(script, kDbfreadDump);
    }
    test::TestFolders folders;
    QString path, script;
};

TEST_F(Interop, DbfreadReadsWhatWeWrote) {
    FOCUVIA_LINUX_ONLY("reads and writes the tables with GDAL and python3 (dbfread)");
    if (!have("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    int code = -1;
    const QString theirs = run("/usr/bin/python3", {script, path}, &code);
    ASSERT_EQ(code, 0) << theirs.toStdString();
    EXPECT_EQ(theirs, ourDump(path));
    // Comparing the dumps would not notice a letter that both readers get wrong the same way, so
    // one text is checked against its known value.
    EXPECT_TRUE(theirs.contains(QString::fromUtf8("şţŞŢ virgulă")));  // comma-below stored as cedilla
}

TEST_F(Interop, GdalReadsWhatWeWrote) {
    FOCUVIA_LINUX_ONLY("reads and writes the tables with GDAL and python3 (dbfread)");
    if (!have("/usr/bin/ogr2ogr")) GTEST_SKIP() << "no GDAL";
    // /vsistdout/ makes ogr2ogr write the CSV to standard output, where run picks it up.
    const QString csv = run("/usr/bin/ogr2ogr", {"-f", "CSV", "/vsistdout/", path, "-lco", "STRING_QUOTING=IF_NEEDED"});
    QStringList lines = csv.split('\n', Qt::SkipEmptyParts);
    // The column names and three live rows; a fifth line would be the deleted row 4.
    ASSERT_EQ(lines.size(), 4) << csv.toStdString();
    EXPECT_EQ(lines[0], "NRCRT,SUBSEMN,TOTAL,DATACERE,ASIG");
    EXPECT_EQ(lines[1], QString::fromUtf8("1,ŞTEFĂNESCU ÎON ŢÂRU,1200.50,2023/03/15,T"));
    EXPECT_EQ(lines[2], QString::fromUtf8("2,şţŞŢ virgulă,-3.25,2024/02/29,F"));
    EXPECT_EQ(lines[3], "3,,,,");
    // The summary shows that GDAL takes width and decimals from our field descriptors. It reports
    // dates as 10 wide although they are stored in 8 characters.
    const QString info = run("/usr/bin/ogrinfo", {"-so", "-al", path});
    EXPECT_TRUE(info.contains("TOTAL: Real (10.2)")) << info.toStdString();
    EXPECT_TRUE(info.contains("DATACERE: Date (10.0)")) << info.toStdString();
}

TEST_F(Interop, WeReadWhatGdalWrote) {
    FOCUVIA_LINUX_ONLY("reads and writes the tables with GDAL and python3 (dbfread)");
    if (!have("/usr/bin/ogr2ogr")) GTEST_SKIP() << "no GDAL";
    const QString csv = folders.path("in.csv");
    // The name is quoted because it holds a comma. The second row leaves the number and date
    // fields empty, and these must come back as NULL, not as 0 or an empty text.
    test::writeFile(
        csv,
        QString::fromUtf8("NUME,VENIT,DATAN,NR\n\"Ştefan Ţuţu, ăîâ\",12.5,2023-03-15,7\nIon,,,\n").toUtf8());
    const QString out = folders.path("gdal");
    int code = -1;
    // ogr2ogr makes a folder and names the table after the CSV. AUTODETECT_TYPE gives number and
    // date columns, which would otherwise all be text, and ENCODING has the UTF-8 input stored as
    // Windows-1250.
    run("/usr/bin/ogr2ogr",
        {"-f", "ESRI Shapefile", out, csv, "-oo", "AUTODETECT_TYPE=YES", "-lco", "ENCODING=CP1250"}, &code);
    ASSERT_EQ(code, 0);
    const QString table = out + "/IN.DBF";  // written as in.dbf: found whatever the case
    Database db;
    const ResultSet r =
        db.query("SELECT NUME, VENIT, DATAN, NR FROM " + Database::table(table) + " ORDER BY NUME");
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.text(0, "NUME"), "Ion");
    EXPECT_FALSE(r.value(0, "VENIT").isValid());
    EXPECT_FALSE(r.value(0, "DATAN").isValid());
    EXPECT_EQ(r.text(1, "NUME"), QString::fromUtf8("Ştefan Ţuţu, ăîâ"));
    EXPECT_DOUBLE_EQ(r.number(1, "VENIT"), 12.5);
    EXPECT_EQ(r.text(1, "DATAN"), "2023-03-15");
    EXPECT_EQ(r.integer(1, "NR"), 7);
}

// A table GDAL wrote in UTF-8: code-page byte 0 and a ".cpg" naming UTF-8 beside it. Its
// letters read right (filters included), and the program, which writes Windows-1250
// only, refuses to write into it instead of mixing two code pages in one file.
TEST_F(Interop, WeReadWhatGdalWroteInUtf8) {
    FOCUVIA_LINUX_ONLY("reads and writes the tables with GDAL and python3 (dbfread)");
    if (!have("/usr/bin/ogr2ogr")) GTEST_SKIP() << "no GDAL";
    const QString csv = folders.path("in.csv");
    const QString name = QString::fromUtf8("Şerban Ţuţea, ăîâ şţ ĂÎÂ");
    test::writeFile(csv, (QString::fromUtf8("NUME,NR\n\"") + name + "\",7\nIon,8\n").toUtf8());
    const QString out = folders.path("gdal");
    int code = -1;
    // Without type detection NR is a text column here; sorting still works because "7" comes
    // before "8".
    run("/usr/bin/ogr2ogr", {"-f", "ESRI Shapefile", out, csv, "-lco", "ENCODING=UTF-8"}, &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(QFileInfo::exists(out + "/in.cpg"));
    const QByteArray raw = test::readFile(out + "/in.dbf");
    // Guards the access to byte 29 below.
    ASSERT_GT(raw.size(), 30);
    EXPECT_EQ(raw[29], '\0');
    EXPECT_TRUE(raw.contains(name.toUtf8()));  // really UTF-8 on disk
    const QString table = Database::table(out + "/in.dbf");
    Database db;
    const ResultSet r = db.query("SELECT NUME, NR FROM " + table + " ORDER BY NR");
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.text(0, "NUME"), name);
    EXPECT_EQ(r.text(1, "NUME"), "Ion");
    // The filter has to compare decoded letters: the UTF-8 bytes on disk taken as Windows-1250
    // would not equal the parameter.
    EXPECT_EQ(db.scalar("SELECT NR FROM " + table + " WHERE NUME = ?", {name}).toInt(), 7);
    try {
        db.exec("UPDATE " + table + " SET NUME = 'X'");
        ADD_FAILURE() << "wrote into a UTF-8 table";
    } catch (const StorageError& e) {
        EXPECT_TRUE(e.message().contains("in.dbf") && e.message().contains("UTF-8")) << e.message().toStdString();
    }
    // The refusal must come before anything is written, so the file is compared whole.
    EXPECT_EQ(test::readFile(out + "/in.dbf"), raw);
}

// The code-page byte of tables other programs wrote over Windows-1250 text: 0x00 (none
// given), 0x03 (the treasury's own file), 0x57 and 0xC8 all read as Windows-1250 and may
// be written; any other byte is read the same way but refused for writing. A ".cpg" file
// beside the table decides over the byte.
struct CodePageCase {
    // Also the ending of the test's name, so letters and digits without spaces.
    const char* name;
    unsigned char mark;
    const char* cpg;       // nullptr: none beside the table
    const char* expected;  // what the text bytes read as
    bool writable;
};

class CodePages : public ::testing::TestWithParam<CodePageCase> {};

// Makes a table of our own, changes its code-page byte, puts a .cpg beside it if the case has one,
// then reads and tries to write. Reading must work in each case, also where writing is refused.
TEST_P(CodePages, ReadRightAndWrittenOnlyInWindows1250) {
    const CodePageCase& c = GetParam();
    test::TestFolders folders;
    const QString path = folders.path("Straina.dbf");
    {
        // The block ends this Database before the file is changed from outside, so the one below
        // starts from the changed bytes.
        Database db;
        db.exec("CREATE TABLE " + Database::table(path) + " (NUME CHAR(20))");
        db.exec("INSERT INTO " + Database::table(path) + " VALUES (?)", {QString::fromUtf8("şţăîâ ŞŢĂÎÂ")});
    }
    QByteArray bytes = test::readFile(path);
    // Makes sure the text lies on disk as the cases assume; otherwise their expected readings
    // would mean nothing.
    ASSERT_TRUE(bytes.contains("\xBA\xFE\xE3\xEE\xE2 \xAA\xDE\xC3\xCE\xC2"));  // Windows-1250 on disk
    bytes[29] = char(c.mark);
    test::writeFile(path, bytes);
    if (c.cpg) test::writeFile(folders.path("Straina.cpg"), c.cpg);
    Database db;
    EXPECT_EQ(db.scalar("SELECT NUME FROM " + Database::table(path)).toString(), QString::fromUtf8(c.expected));
    // Either outcome is held against the case: a write that succeeds where it should not fails the
    // test, and so does a refusal where writing is allowed.
    try {
        db.exec("INSERT INTO " + Database::table(path) + " VALUES ('B')");
        EXPECT_TRUE(c.writable) << "wrote into a table of another code page";
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Database::table(path)).toInt(), 2);
        EXPECT_EQ(uint8_t(test::readFile(path)[29]), c.mark);  // the byte stays as it was
    } catch (const StorageError& e) {
        EXPECT_FALSE(c.writable) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("Straina.dbf")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("doar citita")) << e.message().toStdString();
        EXPECT_EQ(test::readFile(path), bytes);
    }
}

// Cpg1252 shows that the .cpg wins: byte 0xC8 alone would allow writing, but 1252 makes 0xBA 0xFE
// read as ºþ instead of şţ and forbids it. CpgUnknown names a code page that is not followed: the
// text reads as Windows-1250, yet the table is not written.
INSTANTIATE_TEST_SUITE_P(
    Tables, CodePages,
    ::testing::Values(CodePageCase{"None", 0x00, nullptr, "şţăîâ ŞŢĂÎÂ", true},
                      CodePageCase{"Dbase3", 0x03, nullptr, "şţăîâ ŞŢĂÎÂ", true},
                      CodePageCase{"Mark57", 0x57, nullptr, "şţăîâ ŞŢĂÎÂ", true},
                      CodePageCase{"OurOwn", 0xC8, nullptr, "şţăîâ ŞŢĂÎÂ", true},
                      CodePageCase{"Dos866", 0x65, nullptr, "şţăîâ ŞŢĂÎÂ", false},
                      CodePageCase{"Cpg1250", 0x00, "1250\n", "şţăîâ ŞŢĂÎÂ", true},
                      CodePageCase{"CpgAnsi1250", 0x03, "ANSI 1250", "şţăîâ ŞŢĂÎÂ", true},
                      CodePageCase{"Cpg1252", 0xC8, "1252", "ºþãîâ ªÞÃÎÂ", false},
                      CodePageCase{"CpgUnknown", 0x00, "ISO-8859-7", "şţăîâ ŞŢĂÎÂ", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A FoxPro table laid out byte by byte: 0x30, field offsets in the descriptors, the
// 263-byte back-link area, codepage mark 0x03.
QByteArray foxTable() {
    // 32 + 64 + 1 + 263 gives 360 bytes, stored low byte first as 0x68 0x01. The back-link area
    // after the end mark stays zero but counts in the header length, so the rows start at 360 and
    // not at 97.
    QByteArray h(32 + 2 * 32 + 1 + 263, '\0');
    h[0] = 0x30;
    h[4] = 2;
    h[8] = char(h.size() & 0xFF);
    h[9] = char(h.size() >> 8);
    h[10] = 1 + 8 + 7;
    h[29] = 0x03;
    memcpy(h.data() + 32, "IBAN", 4);
    h[32 + 11] = 'C';
    // Offsets count from the start of the record, where byte 0 is the deletion flag: IBAN starts
    // at 1 and SUMA at 1 + 8 = 9.
    h[32 + 12] = 1;
    h[32 + 16] = 8;
    memcpy(h.data() + 64, "SUMA", 4);
    h[64 + 11] = 'N';
    h[64 + 12] = 9;
    h[64 + 16] = 7;
    h[64 + 17] = 2;
    h[96] = 0x0D;
    // Each row must be exactly 16 bytes: a space as the live flag, 8 for IBAN and 7 for SUMA. In
    // the second, two of the four spaces pad IBAN and two right-align -2.50.
    return h + QByteArray(" RO49AAAA 150.00") +
           QByteArray(
               " RO12\xAA"
               "T    -2.50") +
           '\x1A';
}

TEST_F(Interop, FoxProTablesBothWays) {
    FOCUVIA_LINUX_ONLY("reads and writes the tables with GDAL and python3 (dbfread)");
    const QString fox = folders.path("PLATI.DBF");
    test::writeFile(fox, foxTable());
    EXPECT_EQ(ourDump(fox), QString::fromUtf8("RO49AAAA|150.00\nRO12ŞT|-2.50\n"));
    // ours, written as FoxPro, read by dbfread
    const QString mine = folders.path("TREZ.DBF");
    // Created through DbfTable to choose the FoxPro version and mark 0x03; the row then goes in
    // through SQL, so the ordinary write path must cope with this layout.
    dbf::DbfTable::create(
        mine, {ColumnDef::text("IBAN", 24), ColumnDef::number("SUMA", 12, 2), ColumnDef::date("DATA")},
        dbf::CreateOptions{dbf::kFoxPro, 0x03});
    Database db;
    db.exec("INSERT INTO " + Database::table(mine) + " VALUES ('RO49 ş', 10.5, '01.12.2023')");
    // The skip stands here so that reading the hand-made table is tested even without Python.
    if (!have("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    EXPECT_EQ(run("/usr/bin/python3", {script, mine}), QString::fromUtf8("RO49 ş|10.50|2023-12-01\n"));
    EXPECT_EQ(ourDump(mine), QString::fromUtf8("RO49 ş|10.50|2023-12-01\n"));
}

// Python prints one line per assigned byte, such as "170 015E" for Ş, and passes over the bytes
// its codec rejects.
TEST(Windows1250, MatchesPythonsCodec) {
    FOCUVIA_LINUX_ONLY("compares with the codec of python3");
    if (!have("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    // every assigned byte of the upper half decodes as Python's cp1250 does
    const QString py =
        run("/usr/bin/python3", {"-c",
                                 "import sys\nfor b in range(128,256):\n  try: "
                                 "sys.stdout.write('%d %04X\\n' % (b, ord(bytes([b]).decode('cp1250'))))\n"
                                 "  except UnicodeDecodeError: pass\n"});
    const QStringList lines = py.split('\n', Qt::SkipEmptyParts);
    // Windows-1250 assigns 123 of these 128 bytes. Without this check a failed run would leave the
    // loop nothing to compare and the test would pass.
    ASSERT_GE(lines.size(), 120);
    for (const QString& l : lines) {
        const int b = l.section(' ', 0, 0).toInt();
        const uint cp = l.section(' ', 1, 1).toUInt(nullptr, 16);
        const QString ours = dbf::decode1250(QByteArray(1, char(b)));
        // Must stop the test here, since the next line reads the first character.
        ASSERT_EQ(ours.size(), 1);
        EXPECT_EQ(uint(ours[0].unicode()), cp) << "byte " << b;
    }
}

}  // namespace
