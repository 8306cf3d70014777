// The spreadsheet writer on small model workbooks (tests/data/xlsx, made by
// make_fixtures.py): markers, the marker row, moved references, and files read back by
// openpyxl and LibreOffice.
#include "reports/xlsx/XlsxTemplate.h"
#include "reports/xlsx/ZipPackage.h"
#include "xlsx/ReadBack.h"
#include "support/Programs.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::readWithOpenpyxl;

namespace {

QString fixture(const char* name) { return QString(FOCUVIA_TEST_DATA) + "/xlsx/" + name; }

// Record i gets SUMA 100 * (i + 1), except the second, which gets 0: three records carry 100, 0
// and 300, and the totals expected below rest on these. NOTE is null in each record. With n = 0
// the result still has its five column names but no rows.
ResultSet people(int n) {
    std::vector<QVariantList> rows;
    const char* names[] = {"ALBU ION", "BARBU ANA", "CIOBANU DAN"};
    // Names repeat after three records and i % 9 + 1 keeps the day to one digit, so the text stays
    // a valid ISO date for larger n too.
    for (int i = 0; i < n; ++i)
        rows.push_back({QString(names[i % 3]), QVariant(qint64(i == 1 ? 0 : 100 * (i + 1))),
                        QString("2023-11-0%1").arg(i % 9 + 1), QVariant(), QString("x")});
    return ResultSet({"TITULAR", "SUMA", "DATA", "NOTE", "ALTA"}, std::move(rows));
}

// Each test gets a fresh folder and template. tmp is declared before x, so the template is
// destroyed first and the folder still exists while that happens.
class XlsxTemplateTest : public testing::Test {
protected:
    QTemporaryDir tmp;
    XlsxTemplate x;
    // ASSERT_TRUE returns from the function it stands in, so a model that does not open ends this
    // helper with a recorded failure, while the calling test goes on to its next line.
    void open(const char* name) { ASSERT_TRUE(x.openTemplate(fixture(name), tmp.path())); }
};

// A model that does not exist is an ordinary answer, false, and not an exception. The folder must
// stay empty, so no working copy may be written before the model has been found.
TEST_F(XlsxTemplateTest, MissingModelGivesFalseAndNoWorkingCopy) {
    EXPECT_FALSE(x.openTemplate(tmp.path() + "/Lipsa.xlsx", tmp.path()));
    EXPECT_FALSE(x.isOpen());
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
    try {
        // Using the template without an open workbook throws. FAIL() returns from the test instead
        // of throwing, so the catch below cannot swallow it.
        x.selectSheet(1);
        FAIL() << "no error without an open workbook";
    } catch (const XlsxError& e) {
        EXPECT_EQ(e.message(), kXlsxNoOpenFile);
    }
}

// Unlike a missing model, one that exists but cannot be read as a zip throws XlsxError, and the
// message holds the full path so the user can tell which file is meant.
TEST_F(XlsxTemplateTest, DamagedModelIsReportedByName) {
    const QString bad = tmp.path() + "/Stat.xlsx";
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip");
    // Closing flushes the bytes to disk before the template opens the same path.
    f.close();
    try {
        x.openTemplate(bad, tmp.path());
        FAIL();
    } catch (const XlsxError& e) {
        EXPECT_TRUE(e.message().contains(bad)) << e.message().toStdString();
    }
}

TEST_F(XlsxTemplateTest, ReplaceMarkerWholeCellTypedAndInText) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    open("model.xlsx");
    // The return value counts the cells changed on the active sheet. B3 held nothing but the
    // marker, while A3 keeps the words around it.
    EXPECT_EQ(x.replaceMarker("[DISPNR]", QString("17")), 2);  // B3 whole, A3 in text
    EXPECT_EQ(x.cellText(3, 2), "17");
    // Just the named marker is replaced: [DispData] stays in the same cell, ready for a call of
    // its own.
    EXPECT_EQ(x.cellText(3, 1), "Dispozitia nr. 17 din [DispData]");
    // When the marker is the whole cell, the value keeps its type, so A2 is read back below as the
    // number 12.5.
    EXPECT_EQ(x.replaceMarker("#JUDET", 12.5), 1);  // a number stays a number
    EXPECT_EQ(x.replaceMarker("#NIMIC", QString("x")), 0);
    // Later sheets are untouched.
    x.selectSheet(2);
    EXPECT_EQ(x.replaceMarker("[DISPNR]", QString("99")), 0);
    const QString out = x.finishWorkbook();
    auto rb = readWithOpenpyxl(out);
    ASSERT_TRUE(rb.error.isEmpty()) << rb.error.toStdString();
    EXPECT_EQ(rb.cell("Lista", "B3").toString(), "17");
    EXPECT_EQ(rb.cell("Lista", "A2").toDouble(), 12.5);
    EXPECT_EQ(rb.cell("Lista", "A3").toString(), "Dispozitia nr. 17 din [DispData]");
}

// Sheets are numbered from 1. With three sheets, both 4 and 0 fall outside the range and are
// ignored without an error, so sheet 2 stays active through both calls.
TEST_F(XlsxTemplateTest, SelectSheetBeyondTheLastKeepsTheActiveOne) {
    open("model.xlsx");
    EXPECT_EQ(x.sheetCount(), 3);
    x.selectSheet(2);
    x.selectSheet(4);
    EXPECT_EQ(x.activeSheet(), 2);
    EXPECT_EQ(x.sheetName(2), "Sumar");
    x.selectSheet(0);
    EXPECT_EQ(x.activeSheet(), 2);
}

// The model's marker row is 11 and its total row 12; shared by the model and the same
// model saved by LibreOffice.
class MarkerRowFill : public testing::TestWithParam<const char*> {
protected:
    // The suite does not derive from XlsxTemplateTest, so it has a folder of its own, and each
    // test makes its own template from the model named by the parameter.
    QTemporaryDir tmp;
};

// The first record takes row 11 itself and the other two need two new rows. Everything below moves
// down by two: the total goes from row 12 to 14, and the sums that ended at row 11 now end at 13.
TEST_P(MarkerRowFill, ThreeRecordsMoveTheTotalAndGrowItsSums) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    XlsxTemplate x;
    ASSERT_TRUE(x.openTemplate(fixture(GetParam()), tmp.path()));
    // The result is the number of the marker row, not the number of records; 0 means that the
    // sheet has none.
    EXPECT_EQ(x.fillRows(people(3)), 11);
    const QString out = x.finishWorkbook();
    // Finishing closes the template, so from here on the workbook can be examined only through the
    // file at out.
    EXPECT_FALSE(x.isOpen());
    auto rb = readWithOpenpyxl(out);
    ASSERT_TRUE(rb.error.isEmpty()) << rb.error.toStdString();
    const QString s = "Lista";
    for (int i = 0; i < 3; ++i) {
        const QString r = QString::number(11 + i);
        EXPECT_EQ(rb.cell(s, "A" + r).toInt(), i + 1);
        EXPECT_EQ(rb.cell(s, "E" + r).toString(), "=C" + r + "*2");  // relative formula copied
        EXPECT_EQ(rb.cell(s, "I" + r).toString(), "fix");            // fixed text copied
        EXPECT_TRUE(rb.cell(s, "H" + r).isNull());              // "#DBF" emptied
        EXPECT_TRUE(rb.cell(s, "F" + r).isNull());              // NULL number -> empty
        // The record holds the date as text; the date mark in the read-back shows that the cell
        // ended up as a real date.
        EXPECT_EQ(rb.cell(s, "D" + r).toString(), QString("date:2023-11-0%1").arg(i + 1));
    }
    EXPECT_EQ(rb.cell(s, "B11").toString(), "ALBU ION");
    EXPECT_EQ(rb.cell(s, "C11").toInt(), 100);
    EXPECT_TRUE(rb.cell(s, "C12").isNull());  // zero value: empty by default
    EXPECT_EQ(rb.cell(s, "C13").toInt(), 300);
    EXPECT_EQ(rb.cell(s, "A14").toString(), "TOTAL GENERAL");
    EXPECT_EQ(rb.cell(s, "C14").toString(), "=SUM(C8:C13)");
    // An absolute reference follows the cell it names when rows are inserted, just as a relative
    // one does: $C$14 is the total's new place.
    EXPECT_EQ(rb.cell(s, "E14").toString(), "=SUM(E8:E13)+$C$14");
    EXPECT_EQ(rb.cell(s, "A15").toString(), "#P1");
    // The merge F:G of the marker row is repeated on each filled row, while the merge below the
    // total just moves down with its row.
    EXPECT_EQ(rb.list(s, "merges"), QStringList({"A15:C15", "F11:G11", "F12:G12", "F13:G13"}));
    // Conditional formats and validations are stretched over the filled rows; left on row 11, they
    // would miss the second and third record.
    EXPECT_EQ(rb.list(s, "conditional"), QStringList({"C11:C13"}));
    EXPECT_EQ(rb.list(s, "validations"), QStringList({"C11:C13"}));
    // Defined names and print areas are kept in the workbook part, outside the sheet, and must be
    // moved as well. The model's last row, 14, becomes 16.
    EXPECT_EQ(rb.all["names"].toObject()["TotalLista"].toString(), "Lista!$C$14");
    EXPECT_TRUE(rb.all["print_areas"].toObject()["Lista"].toString().contains("$A$1:$I$16"))
        << QJsonDocument(rb.all["print_areas"].toObject()).toJson().toStdString();
    // Formulas on other sheets follow the move too. In B2 only the reference to the total changes
    // row; C11 is the first filled row and stays where it was.
    EXPECT_EQ(rb.cell("Sumar", "B1").toString(), "=Lista!C14");
    // Quotes around the sheet name are optional in a formula, so they are dropped before
    // comparing.
    EXPECT_EQ(rb.cell("Sumar", "B2").toString().remove('\''), "=Lista!E14+Lista!C11");
    EXPECT_TRUE(rb.all["full_calc"].toBool());
    // LibreOffice recalculates on opening: the moved total sums the filled rows.
    bool skipped = false;
    QString why;
    // The result is indexed from 0 in both directions: computed[13].value(2) is cell C14.
    const auto computed = test::computeWithLibreOffice(out, &skipped, &why);
    if (!skipped) {
        // This must be an ASSERT: the lines below read index 13, which needs at least 14 rows.
        ASSERT_GE(computed.size(), 14) << "LibreOffice could not convert " << out.toStdString() << ": "
                                       << why.toStdString();
        EXPECT_EQ(computed[13].value(2), "400");  // C14 = 100 + (0 left empty) + 300
        EXPECT_EQ(computed[10].value(4), "200");  // E11 = C11 * 2
        EXPECT_EQ(computed[13].value(4), "1200"); // E14 = 200 + 0 + 600 + C14 (400)
    }
}

TEST_P(MarkerRowFill, EmptySelectionEmptiesTheMarkerRowOnly) {
    XlsxTemplate x;
    ASSERT_TRUE(x.openTemplate(fixture(GetParam()), tmp.path()));
    EXPECT_EQ(x.fillRows(people(0)), 11);
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(x.cellText(11, c), "") << c;
    EXPECT_EQ(x.cellText(12, 1), "TOTAL GENERAL");
    EXPECT_EQ(x.cellFormula(12, 3), "SUM(C8:C11)");
}

TEST_P(MarkerRowFill, ZeroValueZeroWritesZero) {
    XlsxTemplate x;
    ASSERT_TRUE(x.openTemplate(fixture(GetParam()), tmp.path()));
    // The setting has to come before fillRows, which uses it while writing the cells. By default a
    // zero value leaves its cell empty.
    x.setZeroValue(0);
    x.fillRows(people(3));
    // Row 12 is the second record, whose SUMA is 0; column F takes a null.
    EXPECT_EQ(x.cellText(12, 3), "0");
    EXPECT_EQ(x.cellText(12, 6), "0");  // NULL counts as 0
    EXPECT_EQ(x.cellText(11, 3), "100");
}

// gtest pairs tests with parameters when the program starts, so the MarkerRowFill test further
// down runs on both models too.
INSTANTIATE_TEST_SUITE_P(Models, MarkerRowFill, testing::Values("model.xlsx", "lo_saved.xlsx"));

// The filled model as a spreadsheet program computes it: no error value anywhere, every
// total equal to the sum of its listed rows, every cached value equal to the program's.
TEST_P(MarkerRowFill, TotalsAndValuesHoldAsLibreOfficeComputesThem) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    XlsxTemplate x;
    ASSERT_TRUE(x.openTemplate(fixture(GetParam()), tmp.path()));
    x.fillRows(people(3));
    const QString out = x.finishWorkbook();
    // The values a reader that does not recalculate shows.
    XlsxTemplate back;
    // The finished file is opened as if it were a model, and cellText on a formula cell gives the
    // result stored beside the formula. Those results must therefore be right before any
    // spreadsheet program has recalculated the file.
    ASSERT_TRUE(back.openTemplate(out, tmp.path()));
    EXPECT_EQ(back.cellText(14, 3), "400");   // C14 = SUM(C8:C13)
    EXPECT_EQ(back.cellText(11, 5), "200");   // E11 = C11*2
    EXPECT_EQ(back.cellText(12, 5), "0");     // E12 = C12*2, C12 left empty
    // The filled rows give 200 + 0 + 600 = 800, and $C$14 adds 400.
    EXPECT_EQ(back.cellText(14, 5), "1200");  // E14 = SUM(E8:E13)+$C$14
    back.selectSheet(2);
    EXPECT_EQ(back.cellText(1, 2), "400");    // Sumar!B1 = Lista!C14
    EXPECT_EQ(back.cellText(2, 2), "1300");   // Sumar!B2 = Lista!E14+Lista!C11
    QProcess p;
    p.start("/usr/bin/python3", {QString(FOCUVIA_SOURCE_DIR) + "/tests/printouts/check_printouts.py", "--workbooks", out});
    // The limit is in milliseconds, so the script may take up to five minutes.
    ASSERT_TRUE(p.waitForFinished(300000));
    // Exit code 77 is the script's way to say that its tools are missing. It must be tested before
    // the check for 0, or a machine without them would fail instead of skip.
    if (p.exitCode() == 77) GTEST_SKIP() << "soffice or openpyxl missing";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
}

// A1 of sheet 3 starts like a marker but is not one, so fillRows returns 0. It does not fall back
// to another sheet either: on sheet 1 the total is still in row 12.
TEST_F(XlsxTemplateTest, SheetWithoutMarkerRowIsLeftUnchanged) {
    open("model.xlsx");
    x.selectSheet(3);
    EXPECT_EQ(x.fillRows(people(3)), 0);
    EXPECT_EQ(x.cellText(1, 1), "#DBF-nu");
    x.selectSheet(1);
    EXPECT_EQ(x.cellText(12, 1), "TOTAL GENERAL");
    const QString out = x.finishWorkbook();
    // The untouched sheet's part is written back byte for byte.
    auto before = xlsx::readZip(fixture("model.xlsx"));
    auto after = xlsx::readZip(out);
    auto find = [](const std::vector<xlsx::ZipEntry>& es, const std::string& n) {
        for (auto& e : es) if (e.name == n) return e.data;
        return std::string("missing");
    };
    EXPECT_EQ(find(before, "xl/worksheets/sheet3.xml"), find(after, "xl/worksheets/sheet3.xml"));
    EXPECT_EQ(find(before, "xl/styles.xml"), find(after, "xl/styles.xml"));
}

TEST_F(XlsxTemplateTest, ExcelSavedWorkbookKeepsSharedStringsFormulasAndDropsCalcChain) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    open("excel_style.xlsx");
    // Rich shared string: the marker inside a run is found in the cell's whole text.
    EXPECT_EQ(x.replaceMarker("#LUNA", QString("noiembrie 2023")), 2);
    EXPECT_EQ(x.cellText(1, 2), "Situatie pe noiembrie 2023");
    std::vector<QVariantList> rows = {{QString("ALBU"), 10.25, QString("2023-12-01")},
                                      {QString("POP"), qint64(7), QString("2024-01-31")}};
    // The marker row is 4. Two records fill rows 4 and 5, which pushes the total from row 5 to 6
    // and the row after it to 7.
    EXPECT_EQ(x.fillRows(ResultSet({"TITULAR", "SUMA", "DATA"}, rows)), 4);
    EXPECT_EQ(x.cellFormula(2, 3), "A2+B2");
    EXPECT_EQ(x.cellFormula(3, 3), "A3+B3");  // shared formula written out
    EXPECT_EQ(x.cellFormula(5, 5), "C5*2");
    EXPECT_EQ(x.cellFormula(6, 3), "SUM(C2:C5)");
    // The fixed start E$4 stays on the first filled row while the end of the range grows to the
    // last one.
    EXPECT_EQ(x.cellFormula(6, 5), "SUM(E$4:E5)");
    EXPECT_EQ(x.cellFormula(6, 6), "SUM(F$4:F5)");
    EXPECT_EQ(x.cellFormula(7, 1), "C6/2");
    EXPECT_EQ(x.cellText(4, 4), "45261");  // date-formatted cell: serial day
    EXPECT_EQ(x.cellText(5, 4), "45322");
    const QString out = x.finishWorkbook();
    auto rb = readWithOpenpyxl(out);
    ASSERT_TRUE(rb.error.isEmpty()) << rb.error.toStdString();
    // The calculation chain lists formula cells by address, and those addresses are stale once
    // rows have moved. The part is dropped together with its content type entry, checked below;
    // spreadsheet programs rebuild it.
    EXPECT_FALSE(rb.all["parts"].toVariant().toStringList().contains("xl/calcChain.xml"));
    EXPECT_TRUE(rb.all["full_calc"].toBool());
    EXPECT_EQ(rb.cell("Cumulat", "C4").toDouble(), 10.25);
    EXPECT_EQ(rb.cell("Cumulat", "D5").toString(), "date:2024-01-31");
    EXPECT_EQ(rb.cell("Cumulat", "A1").toString(), "noiembrie 2023");
    EXPECT_EQ(rb.cell("Cumulat", "C3").toString(), "=A3+B3");
    EXPECT_EQ(rb.cell("Cumulat", "A2").toInt(), 10);
    // Shared strings and styles are written back byte for byte.
    auto before = xlsx::readZip(fixture("excel_style.xlsx")), after = xlsx::readZip(out);
    auto part = [](const std::vector<xlsx::ZipEntry>& es, const std::string& n) {
        for (auto& e : es) if (e.name == n) return e.data;
        return std::string("missing");
    };
    // Since the shared string table is unchanged, the replaced and filled texts must be stored in
    // the cells themselves.
    EXPECT_EQ(part(before, "xl/sharedStrings.xml"), part(after, "xl/sharedStrings.xml"));
    EXPECT_EQ(part(before, "xl/styles.xml"), part(after, "xl/styles.xml"));
    EXPECT_EQ(part(after, "[Content_Types].xml").find("calcChain"), std::string::npos);
    QString why;
    EXPECT_TRUE(test::convertWithLibreOffice(out, why)) << why.toStdString();
}

// Arguments are row, column, value, so (20, 3) is C20, which lies below the model's last row and
// has to be created. A date is stored as its serial day, and a null value empties the cell.
TEST_F(XlsxTemplateTest, SetCellIsTypedAndCreatesMissingCells) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    open("model.xlsx");
    x.setCell(20, 3, QString("text"));
    x.setCell(5, 2, qint64(42));
    x.setCell(5, 1, QDate(2024, 3, 1));
    x.setCell(1, 1, QVariant());
    EXPECT_EQ(x.cellText(20, 3), "text");
    EXPECT_EQ(x.cellText(5, 2), "42");
    EXPECT_EQ(x.cellText(5, 1), "45352");
    EXPECT_EQ(x.cellText(1, 1), "");
    auto rb = readWithOpenpyxl(x.finishWorkbook());
    EXPECT_EQ(rb.cell("Lista", "C20").toString(), "text");
    EXPECT_EQ(rb.cell("Lista", "B5").toInt(), 42);
}

// Two workbooks opened in one folder get different file names. A file that turns up at a working
// copy's path before finishing makes finishWorkbook throw instead of replacing it, and the other
// workbook still finishes normally.
TEST_F(XlsxTemplateTest, WorkingCopiesGetFreshNamesAndAreNeverOverwritten) {
    open("model.xlsx");
    XlsxTemplate other;
    ASSERT_TRUE(other.openTemplate(fixture("model.xlsx"), tmp.path()));
    EXPECT_NE(x.workingCopy(), other.workingCopy());
    EXPECT_TRUE(QFileInfo(x.workingCopy()).fileName().startsWith("XLSTmp"));
    QFile block(other.workingCopy());
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.write("x");
    block.close();
    EXPECT_THROW(other.finishWorkbook(), XlsxError);
    EXPECT_TRUE(QFileInfo(x.finishWorkbook()).isFile());
}

TEST_F(XlsxTemplateTest, RemovingTheLaterSheetsLeavesAValidOneSheetWorkbook) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    open("model.xlsx");
    x.selectSheet(3);
    // The active sheet is among those removed, so the first one must become active again.
    x.removeSheetsAfterFirst();
    EXPECT_EQ(x.sheetCount(), 1);
    EXPECT_EQ(x.activeSheet(), 1);
    x.fillRows(people(1));
    const QString out = x.finishWorkbook();
    auto rb = readWithOpenpyxl(out);
    ASSERT_TRUE(rb.error.isEmpty()) << rb.error.toStdString();
    EXPECT_EQ(rb.sheetNames(), QStringList({"Lista"}));
    // One record needs no new row, so the total, and the name that points to it, stay in row 12.
    EXPECT_EQ(rb.all["names"].toObject()["TotalLista"].toString(), "Lista!$C$12");  // kept: names the first
    EXPECT_EQ(rb.cell("Lista", "B11").toString(), "ALBU ION");
    EXPECT_FALSE(rb.all["parts"].toVariant().toStringList().contains("xl/worksheets/sheet2.xml"));
    QString why;
    EXPECT_TRUE(test::convertWithLibreOffice(out, why)) << why.toStdString();
}

TEST(DateSerial, CountsAsTheSpreadsheetDoes) {
    EXPECT_EQ(XlsxTemplate::dateSerial(QDate(1900, 1, 1)), 1);
    // Spreadsheets count a 29 February 1900 that never existed. By the real calendar 1 March 1900
    // would be day 60; with the extra day it is 61, and all later dates carry the same shift.
    EXPECT_EQ(XlsxTemplate::dateSerial(QDate(1900, 3, 1)), 61);
    EXPECT_EQ(XlsxTemplate::dateSerial(QDate(2023, 12, 1)), 45261);
}

}  // namespace

namespace {

std::string part(const std::vector<xlsx::ZipEntry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return e.data;
    // A missing part gives an empty text. The test below rules that out for the sheet first,
    // because a search for something that must be absent would also succeed on nothing.
    return {};
}

// What some readers reject or warn about never leaves the writer: text cells without
// text, a dimension short of the cells, an empty workbook protection.
TEST_F(XlsxTemplateTest, WrittenSheetsHaveNoEmptyTextCellsAndADimensionOverTheirCells) {
    open("model.xlsx");
    x.fillRows(people(3));
    // Row 20, column 10 is J20, hence the expected dimension A1:J20; the filled rows alone would
    // end at row 16.
    x.setCell(20, 10, QString("dupa"));  // beyond the model's A1:I14
    x.setCell(2, 1, QString());          // emptied: no value, no empty text
    x.replaceMarker("#PRIMAR", QString());
    const QString out = x.finishWorkbook();
    const auto entries = xlsx::readZip(out);
    const std::string sheet = part(entries, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.empty());
    EXPECT_NE(sheet.find("<dimension ref=\"A1:J20\"/>"), std::string::npos) << sheet.substr(0, 400);
    // These are three ways to write a text cell without text: a cell typed as inline text with no
    // content, and an empty t element in its short and long form.
    EXPECT_EQ(sheet.find("t=\"inlineStr\"/>"), std::string::npos);
    EXPECT_EQ(sheet.find("<t/>"), std::string::npos);
    EXPECT_EQ(sheet.find("<t></t>"), std::string::npos);
    EXPECT_EQ(part(entries, "xl/workbook.xml").find("workbookProtection"), std::string::npos);
    // The sheet left as it was keeps its bytes (and its own dimension).
    EXPECT_EQ(part(entries, "xl/worksheets/sheet3.xml"), part(xlsx::readZip(fixture("model.xlsx")), "xl/worksheets/sheet3.xml"));
}

// Filled rows grow with their wrapped texts; the others keep the model's height.
TEST_F(XlsxTemplateTest, FilledRowsGrowWithWrappedText) {
    const QString model = fixture("wrapped.xlsx");
    if (!QFileInfo::exists(model)) GTEST_SKIP() << "wrapped.xlsx missing (make_fixtures.py)";
    ASSERT_TRUE(x.openTemplate(model, tmp.path()));
    std::vector<QVariantList> rows = {{QString("SCURT")},
                                      {QString("Str. Doctor Ioan Cantacuzino nr. 127, bl. C4, sc. B, et. 3, ap. 18")},
                                      {QString("rand unu\nrand doi\nrand trei")}};
    // The marker row is 2, so the records take rows 2 to 4 and the model's row 3, with its own
    // height of 40, becomes row 5.
    x.fillRows(ResultSet({"ADRESA"}, std::move(rows)));
    const std::string sheet = part(xlsx::readZip(x.finishWorkbook()), "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<row r=\"2\">"), std::string::npos);                                   // one line
    // Each line counts 15 points: four wrapped lines give 60, and the three lines split by line
    // breaks give 45. A row with one line gets no height at all.
    EXPECT_NE(sheet.find("<row r=\"3\" ht=\"60\" customHeight=\"1\">"), std::string::npos) << sheet;  // 68 chars / ~17
    EXPECT_NE(sheet.find("<row r=\"4\" ht=\"45\" customHeight=\"1\">"), std::string::npos);        // three lines
    EXPECT_NE(sheet.find("<row r=\"5\" ht=\"40\" customHeight=\"1\">"), std::string::npos);        // the model's own
}

}  // namespace
