// The register list: the month's rows with the computed month column, the prefix search,
// sorting, deletion with the selection that follows, the number-of-months change, and the
// grid export formats (the Office files are opened by an independent reader).
#include "applications/register/RegisterList.h"
#include "applications/register_fixture.h"
#include "support/Programs.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace focuvia;
using namespace focuvia::reg;
using namespace focuvia::test;

namespace {

class ListTest : public ::testing::Test {
protected:
    // Must stay before list, whose constructor takes d.env.
    RegisterData d;
    RegisterList list{d.env};
    void SetUp() override {
        // The three rows of the month have totals of 2500, 1200 and 0, and their order by total
        // differs from their order by name, so a sort that does nothing cannot pass.
        d.store(1, d.key(), "POPESCU ION", cnp12("180010122114"), 3, "APROBAT", 5, 500);
        d.store(2, d.key(), "APOPEI DAN", cnp12("180010122115"), 1, "MODIFICAT", 4, 300);
        d.store(3, d.key(), "POPA ANA", cnp12("285031504001"), 2, "RESPINS", 0, 0);
        // Belongs to the month before and also begins with POP, so a lost month filter would show
        // both in the full list and in the prefix search.
        d.store(4, d.key() - 1, "POPOVICI ALTA LUNA", cnp12("180010122116"), 9);
        d.member(10, 1, "POPESCU ION", cnp12("180010122114"), 100);
        d.member(11, 2, "APOPEI DAN", cnp12("180010122115"), 100);
        // Comes after the rows are stored, because they go straight to the database and the list
        // has to read them from there.
        list.reload();
    }
    // Takes the rows in displayed order, so one comparison checks the filter and the sorting
    // together.
    QStringList names() {
        QStringList out;
        for (int i = 0; i < list.count(); ++i) out << list.cellText(i, "SUBSEMN");
        return out;
    }
};

TEST_F(ListTest, ListsTheWorkingMonthSortedByName) {
    EXPECT_EQ(names(), (QStringList{"APOPEI DAN", "POPA ANA", "POPESCU ION"}));
    EXPECT_EQ(list.cellText(0, kComputedMonthColumn), "11.2023");
    EXPECT_EQ(list.cellText(0, "DATACERE"), "15.08.2023");
    // TOTAL is the stored product, 4 months of 300, shown with two decimals.
    EXPECT_EQ(list.cellText(0, "TOTAL"), "1200.00");
    EXPECT_EQ(gridColumns().size(), 35u);
    EXPECT_EQ(gridColumns()[5].caption(), "CNP");
}

TEST_F(ListTest, SearchKeepsOnlyNamesBeginningWithTheText) {
    list.setSearch("POP");
    // APOPEI DAN contains POP but does not begin with it, so it must drop out.
    EXPECT_EQ(names(), (QStringList{"POPA ANA", "POPESCU ION"}));
    list.setSearch("pope");
    EXPECT_EQ(names(), (QStringList{"POPESCU ION"}));
    // As a wildcard this would match both POPA ANA and POPESCU ION.
    list.setSearch("P%");  // taken literally
    EXPECT_EQ(list.count(), 0);
    list.setSearch("POP");
    list.reload();  // the filter stays across reloads
    EXPECT_EQ(list.count(), 2);
    // An empty text lifts the filter, so the three rows of the month are back.
    list.setSearch("");
    EXPECT_EQ(list.count(), 3);
}

TEST_F(ListTest, SearchTypedOnARomanianKeyboardFindsCedillaNames) {
    // The tables hold only the cedilla forms; the keyboard types the comma-below ones.
    d.store(5, d.key(), QString::fromUtf8("ŞTEFĂNESCU ION"), cnp12("180010122117"), 1, "APROBAT", 5, 300);
    d.store(6, d.key(), QString::fromUtf8("STANCU ŢIU"), cnp12("180010122118"), 1, "APROBAT", 5, 300);
    list.reload();
    const QString stefanescu = QString::fromUtf8("ŞTEFĂNESCU ION");
    // A plain letter typed finds its accented forms too, so ST gives both names, while a typed Ș
    // finds only the names that have the accented letter: ȘT leaves STANCU out. The expected lists
    // also fix the order, STANCU before ŞTEFĂNESCU.
    const struct {
        const char* typed;
        QStringList shown;
    } cases[] = {
        {"ȘTE", {stefanescu}},
        {"ște", {stefanescu}},
        {"STEFANESCU", {stefanescu}},
        {"ST", {"STANCU ŢIU", stefanescu}},
        {"ȘT", {stefanescu}},
        {"STANCU ȚIU", {"STANCU ŢIU"}},
    };
    for (const auto& c : cases) {
        list.setSearch(QString::fromUtf8(c.typed));
        EXPECT_EQ(names(), c.shown) << c.typed;
    }
}

TEST_F(ListTest, SortLineChangesExceptOnTheComputedColumn) {
    // Totals are 0 for POPA, 1200 for APOPEI and 2500 for POPESCU, in ascending order.
    EXPECT_TRUE(list.sortBy("TOTAL"));
    EXPECT_EQ(names(), (QStringList{"POPA ANA", "APOPEI DAN", "POPESCU ION"}));
    // The computed month is no stored column to sort on, and a text that is no column name is
    // refused as well. Neither refusal disturbs the current sorting, which is still TOTAL after
    // the reload below.
    EXPECT_FALSE(list.sortBy(kComputedMonthColumn));
    EXPECT_FALSE(list.sortBy("SUBSEMN; DROP TABLE"));
    d.store(5, d.key(), "ZAMFIR", cnp12("180010122117"), 4, "APROBAT", 1, 100);
    list.reload();
    EXPECT_EQ(list.sortColumn(), "TOTAL");
    EXPECT_EQ(list.cellText(0, "SUBSEMN"), "POPA ANA");
    // Its total of 100 puts ZAMFIR between 0 and 1200; by name it would be last.
    EXPECT_EQ(list.cellText(1, "SUBSEMN"), "ZAMFIR");
}

TEST_F(ListTest, DeleteAsksLogsAndSelectsTheRowAbove) {
    // The scripted answer is No, so nothing goes: row 2 is still POPESCU ION in the deletion that
    // follows.
    d.op.answers = {ResultNu};
    EXPECT_FALSE(list.deleteRow(0));
    EXPECT_EQ(d.op.messages.back().text, "\rDoriti sa stergem cererea lui APOPEI DAN?");
    d.op.answers = {ResultDa};
    EXPECT_EQ(list.deleteRow(2), 1);  // POPESCU ION: the row above stays selected
    // The log names the application by NR_CERE and date, here 3, and not by its key NRCRT, which
    // is 1.
    EXPECT_EQ(d.logTexts().back(), "Stergere Cerere 3/15.08.2023 - POPESCU ION");
    // The household goes with its application; otherwise member 10 would be left pointing at a
    // deleted row.
    EXPECT_EQ(d.db.scalar("SELECT COUNT(*) FROM " + d.env.oameni() + " WHERE NRCRT=1").toInt(), 0);
    d.op.answers = {ResultDa};
    EXPECT_EQ(list.deleteRow(0), 0);  // the first row: the new first row
    EXPECT_EQ(names(), (QStringList{"POPA ANA"}));
    d.op.answers = {ResultDa};
    // With the last row gone there is nothing to select, which is reported as -1.
    EXPECT_EQ(list.deleteRow(0), -1);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(ListTest, MonthsChangeForTheWholeMonth) {
    FieldMap fields;
    // A count of 6 is refused with a hint, while an empty entry is taken as 0 months.
    EXPECT_FALSE(monthsDialogValue(d.op, fields, "6"));
    EXPECT_EQ(d.op.lastHint(), "Numar de luni incorect!");
    EXPECT_EQ(monthsDialogValue(d.op, fields, ""), 0);
    // With 0 months the approved and modified rows lose their total and their box.
    ASSERT_TRUE(changeMonthsOfMonth(d.env, 0));
    EXPECT_EQ(d.op.messages.back().text, "Recalcularea s-a incheiat cu succes!");
    EXPECT_EQ(d.logTexts().back(), "Modificare Numar luni.");
    // Sorted by NRCRT, so row r holds application r + 1: rows 0 to 2 belong to the month and row 3
    // to the month before.
    const ResultSet rs = d.all("Cereri", "NRCRT");
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(rs.integer(r, "NR_LUNI"), 0);
        EXPECT_EQ(rs.number(r, "TOTAL"), 0);
    }
    EXPECT_EQ(rs.text(0, "CUAJUT"), "");
    EXPECT_EQ(rs.text(2, "CUAJUT"), "X");  // RESPINS keeps its box
    EXPECT_EQ(rs.integer(3, "NR_LUNI"), 5);  // another month is untouched
    ASSERT_TRUE(changeMonthsOfMonth(d.env, 3));
    const ResultSet again = d.all("Cereri", "NRCRT");
    // A number above zero sets the box again, and the total is worked out anew from the monthly
    // amount: 3 times 500.
    EXPECT_EQ(again.text(0, "CUAJUT"), "X");
    EXPECT_EQ(again.number(0, "TOTAL"), 1500);
    // An empty month stands for an operator who has not chosen one; the change is then refused
    // with a message.
    d.month = "";
    EXPECT_FALSE(changeMonthsOfMonth(d.env, 2));
    EXPECT_EQ(d.op.messages.back().text, "\rAlegeti mai intai o luna de la butonul Perioada!");
}

// Small data with the awkward cases: two neighbouring columns under one band and a third with
// none, a comma and quotes inside a name, and an empty cell in a numeric column.
GridData smallGrid() {
    GridData g;
    g.bands = {"Cererea", "Cererea", ""};
    g.titles = {"Nr.", "Nume", "Total"};
    g.numeric = {true, false, true};
    g.rows = {{"1", "POPA, \"ANA\"", "12.50"}, {"2", "\xC8" "ERBAN", ""}};
    // Sets the name again from UTF-8, so the cell holds real Romanian letters for the encoding
    // checks.
    g.rows[1][1] = QString::fromUtf8("ŞERBAN ŢĂRANU");
    g.header = "Lista Cereri";
    g.footer = "Intocmit";
    g.createdAt = QDate(2023, 11, 20);
    return g;
}

TEST(RegisterExport, DelimitedAndTextFormats) {
    const GridData g = smallGrid();
    // mid(3) drops the first three bytes, where the tab export below shows its UTF-8 byte order
    // mark. The name is quoted because of its comma, with its own quotes doubled, and the empty
    // band and empty total still produce their fields.
    EXPECT_EQ(QString::fromUtf8(exportCsv(g).mid(3)),
              QString::fromUtf8("Lista Cereri\r\nCererea,Cererea,\r\nNr.,Nume,Total\r\n1,\"POPA, \"\"ANA\"\"\",12.50\r\n"
                                "2,ŞERBAN ŢĂRANU,\r\nIntocmit\r\nCreat la 20.11.2023\r\n"));
    EXPECT_TRUE(exportTab(g).startsWith("\xEF\xBB\xBFLista Cereri\r\nCererea\tCererea\t\r\n"));
    const QString text = QString::fromUtf8(exportText(g));
    // Column widths follow the longest text: 3, 13 (ŞERBAN ŢĂRANU) and 5, with two spaces between.
    // Numeric cells are set to the right, names to the left.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Nr.  Nume           Total\r\n")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("  1  POPA, \"ANA\"    12.50\r\n")));
    const QByteArray dif = exportDif(g);
    EXPECT_TRUE(dif.startsWith("TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,3\r\n"));
    EXPECT_TRUE(dif.contains("0,12.50\r\nV\r\n"));
    EXPECT_TRUE(dif.endsWith("-1,0\r\nEOD\r\n"));
    const QByteArray slk = exportSylk(g);
    EXPECT_TRUE(slk.startsWith("ID;PFOCUVIA\r\n"));
    // Header, bands and titles take rows 1 to 3, so the first data row is Y4.
    EXPECT_TRUE(slk.contains("C;Y4;X3;K12.50\r\n"));
    // Double quotes delimit the text in this format, so those inside a name become apostrophes.
    EXPECT_TRUE(slk.contains("C;Y4;X2;K\"POPA, 'ANA'\"\r\n"));
    const QByteArray rtf = exportRtf(g);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1250"));
    EXPECT_TRUE(rtf.contains("\\'aa"));  // S with cedilla in Windows-1250
    const QString html = QString::fromUtf8(exportHtml(g));
    // Neighbouring columns with the same band text share one heading cell.
    EXPECT_TRUE(html.contains("<th colspan=\"2\">Cererea</th>"));
    EXPECT_TRUE(html.contains("POPA, &quot;ANA&quot;"));
}

// The Office files as an independent reader sees them.
TEST(RegisterExport, OfficeFilesOpenElsewhere) {
    FOCUVIA_LINUX_ONLY("reads the files back with python3");
    if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
    QTemporaryDir dir;
    const GridData g = smallGrid();
    QString error;
    ASSERT_TRUE(writeExport(ExportFormat::Excel, g, dir.filePath("t.xlsx"), &error)) << error.toStdString();
    ASSERT_TRUE(writeExport(ExportFormat::Word, g, dir.filePath("t.docx"), &error)) << error.toStdString();
    // Row 6 of the sheet is the created line, after header, bands, titles, two data rows and
    // footer. The numeric cells must come back as the numbers 1 and 12.5, not as text. The Word
    // table has four rows, since header and footer stand outside it.
    const QString script = R"(
import sys, zipfile, xml.etree.ElementTree as ET
try:
    import openpyxl
except ImportError:
    print("SKIP"); sys.exit(0)
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = [tuple(r) for r in ws.iter_rows(values_only=True)]
print(rows[0][0], "|", rows[1][0], "|", rows[2], "|", rows[3], "|", rows[4][1], "|", rows[6][0])
print(ws.merged_cells.ranges[0].coord)
ns = {"w": "http://schemas.openxmlformats.org/wordprocessingml/2006/main"}
doc = ET.fromstring(zipfile.ZipFile(sys.argv[2]).read("word/document.xml"))
print(len(doc.findall(".//w:tr", ns)), "".join(t.text or "" for t in doc.findall(".//w:t", ns))[:40])
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, dir.filePath("t.xlsx"), dir.filePath("t.docx")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Has to come before the comparison: without openpyxl the script prints SKIP and still exits
    // with 0.
    if (out.startsWith("SKIP")) GTEST_SKIP() << "no openpyxl";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(out.toStdString(), std::string("Lista Cereri | Cererea | ('Nr.', 'Nume', 'Total') | (1, 'POPA, \"ANA\"', 12.5) | "
                                     "ŞERBAN ŢĂRANU | Creat la 20.11.2023\nA2:B2\n"
                                     "4 Lista CereriCerereaNr.NumeTotal1POPA, \"A\n"));
}

TEST(RegisterExport, GridIsTheListAsDisplayed) {
    RegisterData d;
    d.store(1, d.key(), "POPESCU ION", cnp12("180010122114"), 3);
    d.store(2, d.key(), "ALBU DAN", cnp12("180010122115"), 4);
    RegisterList list(d.env);
    list.reload();
    // The search hides ALBU DAN, and the grid must follow it: one row, although the month has two.
    list.setSearch("POP");
    const GridData g = list.gridData("H", "F", QDate(2024, 1, 2));
    ASSERT_EQ(g.rows.size(), 1);
    EXPECT_EQ(g.titles.size(), 35);
    EXPECT_EQ(g.titles[2], "Incepand cu luna");
    EXPECT_EQ(g.bands[0], "Cererea");
    EXPECT_EQ(g.rows[0][4], "POPESCU ION");
    EXPECT_EQ(g.rows[0][1], "15.08.2023");
    EXPECT_EQ(createdLine(g), "Creat la 02.01.2024");
}

}  // namespace
