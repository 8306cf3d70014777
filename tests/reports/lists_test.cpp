// The other lists of the working month and the persons export, on the hand-worked
// register with a few members.
#include "reports/AgencyFixture.h"
#include "reports/lists/Lists.h"
#include "support/FakeOperator.h"
#include "xlsx/ReadBack.h"
#include "support/Programs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::lists;
using namespace focuvia::test;

namespace {

// These tests build the month's lists and the persons export from a register held in a test
// database, then compare what comes out with rows worked out by hand. SetUp fills both tables
// first: the applications, and the household members tied to them by NRCRT. Each test then calls
// one builder for December 2023 and reads its result back from outside, as cells through openpyxl,
// as a CSV computed by LibreOffice, or as DBF records through python. Because the tests share one
// set of members, changing a row there changes the expected lists of several tests.
class Lists : public testing::Test {
protected:
    AgencyFixture fx;
    FakeOperator op;
    agency::TemplateSource templates{AgencyFixture::templates()};

    void SetUp() override {
        // A local copy, so the extra application stays out of the other suites. MARIN has a
        // one-word name and no members, which gives the situation list both an empty family name
        // and empty member cells.
        std::vector<RegisterRow> rows = registerRows();
        rows.push_back({30, kDec2023, "MARIN", "1600101123456", 1, 100, "X", 0, 0, 0, 0, 500, 1, 500, "APROBAT",
                        "ELECTRICA FURNIZARE", "", "", "40", "2023-11-21"});
        insertRegister(fx.db, fx.w(), rows);
        // The fields stand in the order of the INSERT columns below, and the values are bound by
        // position, so a field moved here must move there too.
        struct M { qint64 nrom, nrcrt; const char* name; const char* cnp; double venit; const char* role; };
        const M members[] = {
            {1, 1, "ALBU ION", "1800101123456", 900, "SOLICITANT"},
            {2, 1, "ALBU MIHAI", "5100315123456", 0, "COPIL"},
            {3, 1, "ALBU MIHAI", "5100315123456", 0, "NEPOT"},   // listed twice in one application
            {4, 1, "ALBU ANA", "2851224123456", 60, "SOTIE"},
            {5, 2, "BARBU ANA", "7010203123456", 1300, "SOLICITANT"},  // a resident's code: still the 1900s
            {6, 4, "DINU RADU", "1650404123456", 1000, "SOLICITANT"},  // stopped application
            {7, 7, "FLOREA IOANA", "2900606123456", 1800, "SOLICITANT"},  // rejected application
            {8, 8, "GHEORGHE VASILE", "6050707123456", 200, "SOLICITANT"},
        };
        // The table name is joined into the SQL text because a placeholder can stand for a value
        // but not for a table; the values themselves are bound.
        for (const M& m : members)
            fx.db.exec("INSERT INTO " + Database::table(fx.w().table("Oameni")) +
                           " (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) VALUES (?, ?, ?, ?, ?, ?)",
                       {m.nrom, m.nrcrt, m.name, m.cnp, m.venit, m.role});
    }
};

// The split is at the first blank only, so "POP ION VASILE" keeps "ION VASILE" together. A name
// without a blank goes whole to the given name and leaves the family name empty, the reverse of
// splitAtFirstSpace in the supplier reports.
TEST(MemberNames, FamilyNameBeforeTheFirstBlank) {
    struct Case { const char* in; const char* family; const char* given; };
    const Case cases[] = {{"POP ION VASILE", "POP", "ION VASILE"}, {"MARIN", "", "MARIN"}, {"", "", ""}};
    for (const Case& c : cases) {
        const SplitName s = splitMemberName(c.in);
        EXPECT_EQ(s.family, c.family) << c.in;
        EXPECT_EQ(s.given, c.given) << c.in;
    }
}

// The workbook's own formulas, worked out by LibreOffice: birth dates by the century
// digit of the code and the ages of today.
TEST_F(Lists, PersonsAndAgesComputedByTheWorkbook) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    // The same workbook is read in two ways: openpyxl returns the text of the formulas, and
    // LibreOffice later returns the values they compute.
    const QString made = buildPersonsAges(fx.db, fx.w(), kDec2023, templates);
    ReadBack rb = readWithOpenpyxl(made);
    ASSERT_TRUE(rb.error.isEmpty()) << rb.error.toStdString();
    const QString s = "ListaPers";
    // Members of the active applications with the heating-aid mark only.
    QStringList names;
    // Eight rows are read for six expected names, so the two empty ones show that the list ends at
    // row 11. ALBU MIHAI stays twice, as entered, while applications 4 (stopped) and 7 (rejected)
    // contribute nobody.
    for (int r = 6; r < 14; ++r) names << rb.cell(s, "B" + QString::number(r)).toString();
    EXPECT_EQ(names, QStringList({"ALBU ION", "ALBU MIHAI", "ALBU MIHAI", "ALBU ANA", "BARBU ANA", "GHEORGHE VASILE",
                                  "", ""}));
    EXPECT_EQ(rb.cell(s, "E6").toString(), "SOLICITANT");
    EXPECT_EQ(rb.cell(s, "D6").toDouble(), 900);
    // MID(C9,4,2) takes the month out of the personal code: in 2851224123456 the fourth and fifth
    // characters are 12, for December.
    EXPECT_TRUE(rb.cell(s, "G9").toString().contains("MID(C9,4,2)"));
    EXPECT_TRUE(rb.cell(s, "F9").toString().contains("TODAY()-G9"));

    QTemporaryDir tmp;
    // Token 44 separates fields with commas, 34 quotes them and 76 writes UTF-8. The closing -1
    // asks for every sheet as a file of its own, which adds the sheet name to the file name.
    const Conversion c = convertWithOffice(
        {made}, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", tmp.path());
    if (c.skipped) return;
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    QFile csv(tmp.path() + "/" + QFileInfo(made).completeBaseName() + "-ListaPers.csv");
    // An office that does not know the sheet option writes a single file under the plain base
    // name.
    if (!csv.exists()) csv.setFileName(tmp.path() + "/" + QFileInfo(made).completeBaseName() + ".csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n');
    // Rows and columns count from 1 as in the sheet, so field(6, 7) is G6. A place past the end
    // gives an empty string instead of a failure.
    auto field = [&](int row, int col) { return lines.value(row - 1).split(',').value(col - 1).remove('"'); };
    const QDate today = QDate::currentDate();
    struct Birth { int row; QDate date; };
    // The first digit chooses the century: 1 and 2 give the 1900s, 5 and 6 the 2000s, and 7 is
    // expected in the 1900s. So 5100315... is 15 March 2010 and 7010203... is 3 February 1901. Row
    // 8 repeats the person of row 7 and is left out.
    const Birth births[] = {{6, QDate(1980, 1, 1)}, {7, QDate(2010, 3, 15)}, {9, QDate(1985, 12, 24)},
                            {10, QDate(1901, 2, 3)}, {11, QDate(2005, 7, 7)}};
    for (const Birth& b : births) {
        // The text as LibreOffice shows the date in its locale.
        QDate shown = QDate::fromString(field(b.row, 7), "dd.MM.yyyy");
        if (!shown.isValid()) shown = QDate::fromString(field(b.row, 7), "MM/dd/yyyy");
        EXPECT_EQ(shown, b.date) << field(b.row, 7).toStdString();
        // The age is whole days divided by 365.25 and cut down, not a count of birthdays. One year
        // of 365 days gives 0.999 and so still 0; the expectation has to round the same way as the
        // sheet.
        EXPECT_EQ(field(b.row, 6).toInt(), int(double(b.date.daysTo(today)) / 365.25)) << b.row;
    }
}

// Each applicant is paired with each member of the same application, and an application without
// members (MARIN, COSMA, ENE) keeps one row with three empty cells. The pairing does not go by
// personal code: BARBU ANA has 2700202123456 as applicant and 7010203123456 as member, and both
// are shown. Rows run by applicant, then member, with the empty family name first.
TEST_F(Lists, MembersSituationSplitsNames) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    const ResultSet rows = membersSituationRows(fx.db, fx.w(), kDec2023);
    QStringList got;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList cells;
        // An SQL null and an empty text both become an empty cell here, so the joined lines do not
        // tell them apart.
        for (int c = 0; c < rows.columnCount(); ++c) cells << rows.value(r, c).toString();
        got << cells.join('|');
    }
    EXPECT_EQ(got, QStringList({
                       "|MARIN|1600101123456||||SAT NOU",
                       "ALBU|ION|1800101123456|ALBU|ANA|2851224123456|SAT NOU",
                       "ALBU|ION|1800101123456|ALBU|ION|1800101123456|SAT NOU",
                       "ALBU|ION|1800101123456|ALBU|MIHAI|5100315123456|SAT NOU",
                       "ALBU|ION|1800101123456|ALBU|MIHAI|5100315123456|SAT NOU",
                       "BARBU|ANA|2700202123456|BARBU|ANA|7010203123456|SAT NOU",
                       "COSMA|DAN|1750303123456||||SAT NOU",
                       "ENE|MARIA|2600505123456||||SAT NOU",
                       "GHEORGHE|VASILE|1550707123456|GHEORGHE|VASILE|6050707123456|SAT NOU",
                   }));
    // The nine rows fill sheet rows 4 to 12 from column B on. H12 is therefore the last locality
    // and B13 must be empty.
    ReadBack rb = readWithOpenpyxl(buildMembersSituation(fx.db, fx.w(), kDec2023, templates));
    ASSERT_TRUE(rb.error.isEmpty()) << rb.error.toStdString();
    const QString s = "Situatia Membrilor";
    // An empty family name leaves the cell unset; a stored empty string would not read back as
    // null.
    EXPECT_TRUE(rb.cell(s, "B4").isNull());
    EXPECT_EQ(rb.cell(s, "C4").toString(), "MARIN");
    EXPECT_EQ(rb.cell(s, "F5").toString(), "ANA");
    EXPECT_EQ(rb.cell(s, "H12").toString(), "SAT NOU");
    EXPECT_TRUE(rb.cell(s, "B13").isNull());
}

TEST_F(Lists, RiskControlWritesTheChosenMonth) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    // The month that selects the rows and the month printed on them are separate inputs: December
    // 2023 is read, while columns M and N must show 01 and 2024.
    ControlInput in{kDec2023, "CLUJ", "CJ", "SAT NOU", "01", 2024};
    ReadBack rb = readWithOpenpyxl(buildRiskControl(fx.db, fx.w(), in, templates));
    ASSERT_TRUE(rb.error.isEmpty()) << rb.error.toStdString();
    const QString s = "CSL";
    // Active rows of the working month by application number: 1, 2, 3, 5, 8, 30.
    EXPECT_EQ(rb.cell(s, "B6").toString(), "ALBU ION");
    EXPECT_EQ(rb.cell(s, "B11").toString(), "MARIN");
    EXPECT_TRUE(rb.cell(s, "B12").isNull());
    // The address is put together from the street, the locality and the county name given in the
    // input.
    EXPECT_EQ(rb.cell(s, "D6").toString(), "Str. Mare 1 SAT NOU JUD CLUJ");
    EXPECT_EQ(rb.cell(s, "H6").toString(), "12");
    EXPECT_EQ(rb.cell(s, "I6").toDouble(), 450);
    EXPECT_EQ(rb.cell(s, "J6").toDouble(), 0);
    EXPECT_EQ(rb.cell(s, "K6").toString(), "CJ");
    EXPECT_EQ(rb.cell(s, "L6").toString(), "SAT NOU");
    // A JSON number turns into an empty string here, so this passes only if the month is stored as
    // text, with its leading zero. The year below is a number.
    EXPECT_EQ(rb.cell(s, "M6").toString(), "01");
    EXPECT_EQ(rb.cell(s, "N6").toDouble(), 2024);
    EXPECT_EQ(rb.cell(s, "O6").toString(), "C");
    EXPECT_EQ(rb.cell(s, "R6").toDouble(), 2);
}

// Unlike the lists above, the export keeps the members of the stopped and the rejected
// application, DINU and FLOREA. ALBU MIHAI is in application 1 as COPIL and as NEPOT; one record
// remains, with NEPOT, which sorts after COPIL.
TEST_F(Lists, PersonsDbfOneRowPerPersonWithTheRoleThatSortsLast) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    const QString file = fx.folders.path("export/persoane");
    QDir().mkpath(fx.folders.path("export"));
    // The name is passed without its extension; the message below shows that .dbf is added.
    ASSERT_TRUE(exportPersonsDbf(fx.db, fx.w(), op, kDec2023, file));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, "\rFisierul " + file + ".dbf a fost creat!");
    EXPECT_EQ(op.messages[0].title, "Creare DBF Persoane");
    // The message is checked on any machine that gets this far, the records only where python3 is
    // installed.
    if (!QFileInfo::exists("/usr/bin/python3")) return;
    QProcess p;
    // The script prints the field layout first, then the records sorted by application number and
    // name, so the expected text does not depend on the order in which they were written.
    p.start("/usr/bin/python3", {"-c",
                                 "import sys, dbfread\n"
                                 "t = dbfread.DBF(sys.argv[1], encoding='cp1250')\n"
                                 "print(','.join('%s:%s:%d' % (f.name, f.type, f.length) for f in t.fields))\n"
                                 "for r in sorted(t, key=lambda r: (r['NR_CERE'], r['NUME'])):\n"
                                 "    print('|'.join(str(v) for v in r.values()))\n",
                                 file + ".dbf"});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The error output is attached because a missing dbfread module would otherwise show only as
    // an empty result.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              "NUME:C:32,CNP:C:13,NR_CERE:N:10,TIPC:C:24\n"
              "ALBU ANA|2851224123456|101|Electrica SOTIE\n"
              "ALBU ION|1800101123456|101|Electrica SOLICITANT\n"
              "ALBU MIHAI|5100315123456|101|Electrica NEPOT\n"
              "BARBU ANA|7010203123456|102|Electrica SOLICITANT\n"
              "DINU RADU|1650404123456|104|Electrica SOLICITANT\n"
              "FLOREA IOANA|2900606123456|107|Electrica SOLICITANT\n"
              "GHEORGHE VASILE|6050707123456|108|Electrica SOLICITANT\n")
        << QString::fromUtf8(p.readAllStandardError()).toStdString();

    // A file held open elsewhere is not replaced.
    QFile lock(fx.folders.path("export/.~lock.persoane.dbf#"));
    // An empty file is enough: LibreOffice marks an open document by a file named .~lock.NAME#
    // beside it, and its presence is what counts.
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    // This time the extension is given. The refusal shows that it is not added twice, since
    // persoane.dbf.dbf would not match the lock.
    EXPECT_FALSE(exportPersonsDbf(fx.db, fx.w(), op, kDec2023, file + ".dbf"));
    EXPECT_EQ(op.messages.back().text, "\rFisierul ales este in utilizare!");
}

}  // namespace
