// The treasury package: the payment file byte for byte and through dbfread and GDAL, the
// annexes read back, the summary against hand-written files.
#include "reports/AgencyFixture.h"
#include "reports/treasury/TreasuryReport.h"
#include "support/FakeOperator.h"
#include "xlsx/ReadBack.h"
#include "support/Programs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::treasury;
using namespace focuvia::test;

namespace {

// Waits up to 300000 ms, five minutes, and returns standard output followed by standard error. An
// exact comparison of the result therefore also requires that the program wrote nothing to
// standard error. The exit code is stored only when the caller passes a pointer.
QString runProgram(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(300000);
    if (code) *code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// A file that can't be opened gives the same empty array as an empty file, so callers check the
// size or the content they expect.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The treasury's header for this many records, written out from its field table; the
// date of the last record written (today), or the template's date when none was.
QByteArray expectedHeader(uint32_t count, const QDate& today = QDate::currentDate()) {
    // 584 bytes, all zero at first: 32 for the file header, 9 x 32 for the field descriptors and 1
    // for the terminator make 321, and the remaining 263 stay zero. Only the non-zero bytes are
    // set below.
    QByteArray h(584, '\0');
    h[0] = char(0x30);
    // The year is kept in one byte as an offset from 1900, so 2024 is stored as 124.
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    // The record count is little-endian over four bytes: 4 records give 04 00 00 00.
    for (int i = 0; i < 4; ++i) h[4 + i] = char((count >> (8 * i)) & 0xFF);
    // The header length, low byte first: 584 is 0x0248, so 0x48 and then 0x02. The first record
    // starts at this offset.
    h[8] = char(584 & 0xFF);
    h[9] = char(584 >> 8);
    // The record length: the nine widths add up to 116, and one more byte in front holds the
    // deletion mark.
    h[10] = char(117);
    h[29] = char(0x03);
    struct F { const char* name; char type; int width, dec, offset; };
    // Each offset is the previous offset plus the previous width, starting at 1 because byte 0 of
    // a record is the deletion mark: 1 + 2 = 3, 3 + 10 = 13, and so on to 109 + 8 = 117, the
    // record length. A changed width moves every later offset as well as the record length.
    const F fields[] = {{"CODJUD", 'C', 2, 0, 1},    {"CODFISC", 'C', 10, 0, 3}, {"CNP", 'C', 13, 0, 13},
                        {"CODAJUT", 'C', 3, 0, 26},  {"NUMEPREN", 'C', 60, 0, 29}, {"NRPERS", 'N', 2, 0, 89},
                        {"SUMA", 'N', 10, 2, 91},    {"DTPLATCRT", 'D', 8, 0, 101}, {"DATA_PREL", 'D', 8, 0, 109}};
    int p = 32;
    for (const F& f : fields) {
        // The name fills the start of its 11-byte slot; the bytes after it keep the zeros of the
        // initial fill, which end the name.
        for (int i = 0; f.name[i]; ++i) h[p + i] = f.name[i];
        h[p + 11] = f.type;
        // One byte is enough for the offset, since the largest is 109.
        h[p + 12] = char(f.offset);
        h[p + 16] = char(f.width);
        h[p + 17] = char(f.dec);
        p += 32;
    }
    // After nine descriptors p is 32 + 9 x 32 = 320, where the 0x0D that closes the field list
    // belongs.
    h[p] = 0x0D;
    return h;
}

// Gives each test a register of December 2023 with six added wood rows, of which four are to be
// paid. Tests either call run(), which prepares the folder and then builds the whole package, or
// use the fixture's database directly for the selection query. The fake operator supplies the
// answers and records the messages and opened folders.
class Treasury : public testing::Test {
protected:
    AgencyFixture fx;
    FakeOperator op;
    // Deliberately in another month and year than the register, so a file that used the register's
    // month for the transfer date would fail the comparisons.
    const QDate transfer{2024, 3, 5};

    void SetUp() override {
        std::vector<RegisterRow> rows = registerRows();
        // Wood supplements of the month: approved ones are paid, the modified and the zero are not.
        auto wood = [](qint64 n, const char* name, const char* cnp, qint64 members, double sumal, const char* statut) {
            return RegisterRow{n, kDec2023, name, cnp, members, 500, "", sumal, 0, 0, 0, 0, 0, 0, statut, "", "", "",
                               "30", "2023-11-20"};
        };
        // The amounts to be paid are 100.75, 120.50, 99.99 and 80, together 401.24. They have
        // fractions above, at and below one half as well as none, so that rounding each amount
        // differs from rounding the sum.
        rows.push_back(wood(10, "ANDREI PAUL", "1700101123451", 2, 100.75, "APROBAT"));
        rows.push_back(wood(11, "MOCANU ELENA", "2700101123452", 3, 120.50, "APROBAT"));
        rows.push_back(wood(12, "RADU MIHAI", "1700101123453", 1, 99.99, "APROBAT"));
        rows.push_back(wood(13, "SANDU GEO", "1700101123454", 2, 50, "MODIFICAT"));
        rows.push_back(wood(14, "TUDOR ANA", "2700101123455", 2, 0, "APROBAT"));
        rows.push_back(wood(15, "ZAMFIR ION", "1700101123456", 4, 80, "APROBAT"));
        insertRegister(fx.db, fx.w(), rows);
        // Gives application 11 a locality of its own, so that a selection by locality has exactly
        // one payee to find.
        fx.db.exec("UPDATE " + Database::table(fx.w().table("Cereri")) + " SET LOCALIT = 'VALEA' WHERE NRCRT = 11");
    }
    Result run(const statement::Selection& s) {
        auto folder = prepareFolder(op, fx.folders.path("out"));
        // A fatal ASSERT can't be used here because it returns without a value and this method
        // returns a Result. A refused folder is therefore recorded as a failure and the run goes
        // on with an empty path.
        EXPECT_TRUE(folder.has_value());
        Input in{kDec2023, transfer, s, folder.value_or(QString()), {AgencyFixture::templates()}};
        return buildTreasuryPackage(fx.db, fx.w(), fx.settings, op, in);
    }
    // The expected files live in the source tree's test data, not in the fixture's temporary
    // folders.
    static QString golden(const QString& name) {
        return QString(FOCUVIA_TEST_DATA) + "/reports/treasury/" + name;
    }
};

TEST(TreasuryNames, PaymentFileName) {
    // A one-digit county code is padded to two, 1 becoming 01, and the fiscal code follows with no
    // separator. The date is written day first with hyphens.
    EXPECT_EQ(paymentFileName("1", "12345678", QDate(2023, 12, 15)), "0112345678_15-12-2023.dbf");
    EXPECT_EQ(paymentFileName("12", "12345678", QDate(2024, 3, 5)), "1212345678_05-03-2024.dbf");
}

// Compares the raw bytes first, then has two independent readers decode the same file, so an error
// shared by the writer and the expected bytes above would still show up.
TEST_F(Treasury, PaymentFileByteForByteAndReadElsewhere) {
    FOCUVIA_LINUX_ONLY("reads the payment file back with python3 (dbfread)");
    const Result r = run({});
    EXPECT_EQ(QFileInfo(r.paymentFile).fileName(), "1212345678_05-03-2024.dbf");
    const QByteArray bytes = fileBytes(r.paymentFile);
    // Four records need 584 + 4 x 117 = 1052 bytes. The check is a lower bound, which leaves room
    // for an end mark after the last record.
    ASSERT_GE(bytes.size(), 584 + 4 * 117);
    // Compared as hex so that a failure prints readable digits. The header is expected to carry
    // today's date, because records were written.
    EXPECT_EQ(bytes.left(584).toHex(), expectedHeader(4).toHex());
    // Laid out by the field table: a blank deletion mark, 12, the fiscal code padded to 10, the
    // CNP, 074, then the name. ANDREI PAUL has 11 characters, so 49 spaces fill its 60. Numbers
    // are right-aligned: 2 in two places and 100.75 in ten. Both dates are the transfer date as
    // yyyyMMdd.
    const QByteArray first = QByteArray(" 1212345678  1700101123451074ANDREI PAUL") + QByteArray(49, ' ') +
                             " 2    100.752024030520240305";
    EXPECT_EQ(bytes.mid(584, 117), first);
    // The second record begins directly after the first, at byte 701, with its own blank deletion
    // mark and the county code.
    EXPECT_EQ(bytes.mid(584 + 117, 3), " 12");
    // Building the package also stores the transfer date in the settings, in the dotted form.
    EXPECT_EQ(fx.settings.read("CONST", "DATAV"), "05.03.2024");
    // Every output file has the folder's usual mode: readable by the other accounts, like
    // the annexes beside it, not the read-only resource's or a private scratch file's.
    const QFileDevice::Permissions usual = QFileInfo(r.annex2).permissions();
    EXPECT_EQ(QFileInfo(r.paymentFile).permissions(), usual);
    EXPECT_EQ(QFileInfo(r.annex3).permissions(), usual);
    EXPECT_TRUE(QFileInfo(r.paymentFile).permissions() & QFileDevice::WriteOwner);

    // This block and the next are left out when the program isn't at its usual path; the byte
    // comparison above doesn't depend on them.
    if (QFileInfo::exists("/usr/bin/python3")) {
        int code = -1;
        const QString out = runProgram(
            "/usr/bin/python3",
            {"-c",
             "import sys, dbfread\n"
             "t = dbfread.DBF(sys.argv[1])\n"
             "print(','.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"
             "for r in t: print('|'.join(str(v) for v in r.values()))\n",
             r.paymentFile},
            &code);
        ASSERT_EQ(code, 0) << out.toStdString();
        // dbfread strips the padding and turns amounts into Python floats, hence 120.5 and 80.0
        // without the second decimal. The order is that of the names.
        EXPECT_EQ(out, "CODJUD:C:2:0,CODFISC:C:10:0,CNP:C:13:0,CODAJUT:C:3:0,NUMEPREN:C:60:0,NRPERS:N:2:0,"
                       "SUMA:N:10:2,DTPLATCRT:D:8:0,DATA_PREL:D:8:0\n"
                       "12|12345678|1700101123451|074|ANDREI PAUL|2|100.75|2024-03-05|2024-03-05\n"
                       "12|12345678|2700101123452|074|MOCANU ELENA|3|120.5|2024-03-05|2024-03-05\n"
                       "12|12345678|1700101123453|074|RADU MIHAI|1|99.99|2024-03-05|2024-03-05\n"
                       "12|12345678|1700101123456|074|ZAMFIR ION|4|80.0|2024-03-05|2024-03-05\n");
    }
    // GDAL has to derive the same types and widths from the descriptors, including an amount with
    // two decimals and a real date.
    if (QFileInfo::exists("/usr/bin/ogrinfo")) {
        const QString info = runProgram("/usr/bin/ogrinfo", {"-al", r.paymentFile});
        for (const char* want : {"Feature Count: 4", "NUMEPREN: String (60.0)", "NRPERS: Integer (2.0)",
                                 "SUMA: Real (10.2)", "DTPLATCRT: Date (10.0)", "SUMA (Real) = 120.50",
                                 "DATA_PREL (Date) = 2024/03/05", "NUMEPREN (String) = ZAMFIR ION"})
            EXPECT_TRUE(info.contains(want)) << want << "\n" << info.toStdString();
    }
}

// A number of persons another program left blank goes into the payment file as the 0
// this program writes, not as a blank field.
TEST_F(Treasury, BlankNumberOfPersonsIsWrittenAsZero) {
    // Application 12 is one of the four paid rows, so its record must still be written when the
    // number is NULL.
    fx.db.exec("UPDATE " + Database::table(fx.w().table("Cereri")) + " SET NR_MEMBRI = NULL WHERE NRCRT = 12");
    const Result r = run({});
    // A separate connection reads the finished file from disk rather than through the one that
    // built it.
    Database db;
    const ResultSet rs = db.query("SELECT NUMEPREN, NRPERS FROM " + Database::table(r.paymentFile) +
                                  " WHERE NUMEPREN = 'RADU MIHAI'");
    ASSERT_EQ(rs.rowCount(), 1);
    // The validity check is what tells a written 0 from a blank field, because an invalid value
    // also converts to 0.
    EXPECT_TRUE(rs.value(0, "NRPERS").isValid());
    EXPECT_EQ(rs.value(0, "NRPERS").toLongLong(), 0);
}

// Checks the three documents beside the payment file. They must agree on the same four payments,
// though the summary is compared whole, the workbook cell by cell and the RTF by fragments.
TEST_F(Treasury, AnnexesAndSummaryOfTheSmallRegister) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    const Result r = run({});
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(fileBytes(r.summary), fileBytes(golden("StatTo_1212345678_05-03-2024.txt")));
    EXPECT_EQ(QFileInfo(r.summary).fileName(), "StatTo_1212345678_05-03-2024.txt");

    ReadBack a2 = readWithOpenpyxl(r.annex2);
    ASSERT_TRUE(a2.error.isEmpty()) << a2.error.toStdString();
    const QString s = "Anexa2";
    EXPECT_EQ(a2.cell(s, "A1").toString(), "JUDETUL: 12  JUDETUL CLUJ");
    EXPECT_EQ(a2.cell(s, "C2").toString(), "12345678  U.A.T.  SAT NOU");
    EXPECT_EQ(a2.cell(s, "A3").toString(),
              "SITUATIA 074 - Supliment combustibili solizi/petrolieri - Legea nr.226/2021, art. 25 alin.(1) lit.d) ");
    EXPECT_EQ(a2.cell(s, "A5").toString(), "in ziua 05 luna 03 anul 2024");
    // Payments fill rows 9 to 12 in name order. The next four checks walk down the diagonal,
    // taking a different column from each row: the name of the first, the members of the second,
    // the CNP of the third and the amount of the fourth.
    EXPECT_EQ(a2.cell(s, "B9").toString(), "ANDREI PAUL");
    EXPECT_EQ(a2.cell(s, "C10").toDouble(), 3);
    EXPECT_EQ(a2.cell(s, "D11").toString(), "1700101123453");
    EXPECT_EQ(a2.cell(s, "E12").toDouble(), 80);
    EXPECT_EQ(a2.cell(s, "A13").toString(), "TOTAL");
    // The total follows the last payment, so both its row and the end of its range move with the
    // number of payments.
    EXPECT_EQ(a2.cell(s, "E13").toString(), "=SUM(E8:E12)");
    EXPECT_EQ(a2.cell(s, "A14").toDouble(), 4);
    EXPECT_EQ(a2.cell(s, "C16").toString(), "POPESCU PRIMAR");

    // Annex 3: each amount in whole lei (120.50 counts 121), every payment by CEC.
    const QByteArray rtf = fileBytes(r.annex3);
    // Rounding is done for each payment before adding: 101 + 121 + 100 + 80 = 402. Rounding the
    // exact sum of 401.24 would give 401. The second line, for OP, stays at zero because the
    // payments are all counted as CEC.
    for (const char* want : {"JUDETUL 12 CLUJ", "12345678 U.A.T. SAT NOU", "Supliment combustibili solizi/petrolieri "
                             "- Legea nr.226/2021, art. 25 alin.(1) lit.d) , cod 074", "data 05.03.2024",
                             "1.\\cell 4\\cell CEC\\cell \\cell 402\\cell", "2.\\cell 0\\cell OP\\cell \\cell 0\\cell",
                             "TOTAL\\cell 4\\cell \\cell \\cell 402\\cell", "POPESCU PRIMAR"})
        EXPECT_TRUE(rtf.contains(want)) << want << "\n" << rtf.toStdString();
    EXPECT_FALSE(rtf.contains("[")) << rtf.toStdString();
    // The annex opens in the word processor.
    QTemporaryDir tmp;
    const Conversion converted = convertWithOffice({r.annex3}, "txt:Text", tmp.path());
    // When the conversion was skipped, the text checks are left out rather than failed.
    if (!converted.skipped) {
        ASSERT_TRUE(converted.ok) << converted.error.toStdString();
        const QString text = QString::fromUtf8(fileBytes(tmp.path() + "/Anexa3_Supliment_Lemne.txt"));
        EXPECT_TRUE(text.contains("CENTRALIZATOR")) << text.toStdString();
        EXPECT_TRUE(text.contains("402")) << text.toStdString();
    }
    // The last thing shown to the operator is the package folder itself, not one of its files.
    EXPECT_EQ(op.opened.back(), QFileInfo(r.paymentFile).absolutePath());
}

// Runs only the selection query, without building files. Both letters are inclusive: M to R must
// still return RADU MIHAI. SANDU GEO and TUDOR ANA lie between R and Z but stay out, one for the
// status and the other for the zero amount.
TEST_F(Treasury, SelectionByLocalityAndLetters) {
    struct Case { const char* locality; const char* first; const char* last; QStringList names; };
    const Case cases[] = {
        {statement::kAllLocalities, "M", "R", {"MOCANU ELENA", "RADU MIHAI"}},
        {statement::kAllLocalities, "R", "Z", {"RADU MIHAI", "ZAMFIR ION"}},
        {"VALEA", "A", "Z", {"MOCANU ELENA"}},
        // An address that merely begins with the locality's name is not that locality.
        {"Str. Mare", "A", "Z", {}},
    };
    // The names are compared as a list, so their order is checked along with the selection.
    for (const Case& c : cases) {
        statement::Selection sel;
        sel.locality = c.locality;
        sel.firstLetter = c.first;
        sel.lastLetter = c.last;
        const statement::SheetQuery q = selectionQuery(fx.w(), kDec2023, sel);
        const ResultSet rs = fx.db.query(q.sql, q.params);
        QStringList names;
        for (int i = 0; i < rs.rowCount(); ++i) names << rs.text(i, "SUBSEMN");
        EXPECT_EQ(names, c.names) << c.locality << " " << c.first << "-" << c.last;
    }
}

// A selection without payees still produces the complete package, with zero totals, instead of
// stopping.
TEST_F(Treasury, NoRowSelected) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    statement::Selection sel;
    sel.firstLetter = "B";
    sel.lastLetter = "C";
    const Result r = run(sel);
    const QByteArray bytes = fileBytes(r.paymentFile);
    // With no record written the date isn't today's but the template's own, 1 January 2024, and
    // the record count is 0.
    EXPECT_EQ(bytes.left(584).toHex(), expectedHeader(0, QDate(2024, 1, 1)).toHex());
    // At most one byte may follow the header, so no blank record can have slipped in.
    EXPECT_LE(bytes.size(), 585);
    EXPECT_EQ(fileBytes(r.summary), fileBytes(golden("StatTo_empty.txt")));
    ReadBack a2 = readWithOpenpyxl(r.annex2);
    ASSERT_TRUE(a2.error.isEmpty()) << a2.error.toStdString();
    EXPECT_TRUE(a2.cell("Anexa2", "B9").isNull());
    // With four payments this count stood in A14. Here it is three rows higher, so one payment row
    // is kept, and it is empty.
    EXPECT_EQ(a2.cell("Anexa2", "A11").toDouble(), 0);
    // A missing cell would also convert to 0; this makes sure that a number was really written.
    EXPECT_TRUE(a2.cell("Anexa2", "A11").isDouble());
    const QByteArray rtf = fileBytes(r.annex3);
    EXPECT_TRUE(rtf.contains("1.\\cell 0\\cell CEC\\cell \\cell 0\\cell")) << rtf.toStdString();
}

// Goes through the two ways an existing package folder is kept: the operator says Nu, or says Da
// while a file in it is in use. In both cases prepareFolder returns no path, and the caller has
// nothing to write to.
TEST_F(Treasury, FolderReplacedOnlyOnConsent) {
    const QString chosen = fx.folders.path("out");
    QDir().mkpath(chosen + "/Electrica_Trezorerie");
    op.answers = {ResultNu};
    EXPECT_FALSE(prepareFolder(op, chosen).has_value());
    EXPECT_EQ(op.messages.back().text, "\rDirectorul " + chosen + "/Electrica_Trezorerie exista!\rIl inlocuim?");
    EXPECT_EQ(op.messages.back().title, "Raport Trezorerie");
    EXPECT_TRUE(QFileInfo::exists(chosen + "/Electrica_Trezorerie"));

    // A file of the old package still open in the office suite: the folder stays.
    QFile lock(chosen + "/Electrica_Trezorerie/.~lock.Anexa3_Supliment_Lemne.rtf#");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    op.answers = {ResultDa};
    EXPECT_FALSE(prepareFolder(op, chosen).has_value());
    EXPECT_EQ(op.messages.back().text,
              "\rDirectorul " + chosen +
                  "/Electrica_Trezorerie este in utilizare!\rInchideti fisierele deschise sau stergeti-l manual si "
                  "reinncercati!");
    // Consent alone isn't enough: the folder's content must be untouched after the refusal, the
    // lock file included.
    EXPECT_TRUE(lock.exists());
}

}  // namespace
