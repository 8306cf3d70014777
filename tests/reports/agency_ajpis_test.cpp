// The AJPIS package on the hand-worked register, read back with openpyxl.
#include "reports/agency/AjpisReport.h"
#include "reports/AgencyFixture.h"
#include "support/FakeOperator.h"
#include "xlsx/ReadBack.h"
#include "support/Programs.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::agency;
using namespace focuvia::test;

namespace {

// The season turns over in October: 15 September 2024 still gives the winter that ended in March
// 2024, while 15 October gives the coming one. January belongs to the season begun the November
// before.
TEST(HeatingSeason, DefaultsFollowTheMonthOfTheYear) {
    EXPECT_EQ(heatingSeason(QDate(2024, 9, 15)).from, QDate(2023, 11, 1));
    EXPECT_EQ(heatingSeason(QDate(2024, 9, 15)).to, QDate(2024, 3, 31));
    EXPECT_EQ(heatingSeason(QDate(2024, 10, 15)).from, QDate(2024, 11, 1));
    EXPECT_EQ(heatingSeason(QDate(2024, 10, 15)).to, QDate(2025, 3, 31));
    EXPECT_EQ(heatingSeason(QDate(2025, 1, 2)).from, QDate(2024, 11, 1));
    // Both ends belong to a period, so a single day is valid and a start after the end is not.
    EXPECT_TRUE((Period{QDate(2024, 1, 1), QDate(2024, 1, 1)}.valid()));
    EXPECT_FALSE((Period{QDate(2024, 1, 2), QDate(2024, 1, 1)}.valid()));
    // The day plays no part in the key: 30 November gives 11 + 24276 - 1 = 24286.
    EXPECT_EQ(periodKey(QDate(2023, 11, 30)), kNov2023);
}

// From bracket 2 on the lower border is exclusive and the upper one inclusive: 200 lies in bracket
// 1, 200.01 in bracket 2, 320 still in bracket 2. Brackets 10 and 11 overlap, 1300 being inside
// both, so income alone can't choose between them; the number of members has to.
TEST(Brackets, BordersOfTheListsWithTheDefaultTable) {
    const aid::BracketTable t;
    struct Case { int b; double v; bool in; };
    const Case cases[] = {{1, 0, true},       {1, 200, true},    {2, 200, false},   {2, 200.01, true},
                          {2, 320, true},     {10, 1300, true},  {11, 1290, true},  {11, 1280, false},
                          {11, 2053, true},   {11, 2053.5, false}, {10, 1386, true}, {10, 1386.5, false}};
    for (const Case& c : cases) EXPECT_EQ(inBracket(bracketBounds(t, c.b), c.v), c.in) << c.b << " " << c.v;
}

TEST(SafeFileName, OutsideNamesBecomeSafe) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {{"E.ON/ENERGIE", "E.ON_ENERGIE"}, {"..", "_"}, {"", "_"}, {"  A:B*C?  ", "A_B_C_"},
                          {"..\\..\\etc", "_.._etc"}, {"Ştefan cel Mare", "Ştefan cel Mare"}};
    for (const Case& c : cases) EXPECT_EQ(safeFileName(c.in), QString::fromUtf8(c.out)) << c.in;
    // The set remembers the names already given out. "A/B" and "A?B" both clean to "A_B", so the
    // second gets " (2)"; without this the file of one supplier would overwrite that of another.
    QSet<QString> used;
    EXPECT_EQ(safeFileName("A/B", &used), "A_B");
    EXPECT_EQ(safeFileName("A?B", &used), "A_B (2)");
    // Long names are cut to 80 characters.
    EXPECT_EQ(safeFileName(QString(200, 'x')).size(), 80);
}

// run() sets folder and result, and read() looks in folder, so a test has to call run(), or set
// folder itself, before it reads a workbook.
class AjpisPackage : public testing::Test {
protected:
    AgencyFixture fx;
    FakeOperator op;
    QString folder;
    AjpisResult result;

    // Pass false when the test has inserted its own rows, otherwise the standard register is added
    // on top of them. The ASSERT here leaves run() and not the calling test, which then goes on
    // with an empty result.
    void run(bool handWorked = true) {
        if (handWorked) insertRegister(fx.db, fx.w(), registerRows());
        auto prepared = prepareReportFolder(op, fx.folders.path("out"));
        ASSERT_TRUE(prepared.has_value());
        folder = *prepared;
        AjpisInput in;
        // The working month and the period are separate inputs: Anexa 14 to 17 list the working
        // month, while Anexa 3 and 21 cover the whole period, which is why ALBU appears there
        // twice.
        in.monthKey = kDec2023;
        in.monthText = "12.2023";
        in.period = {QDate(2023, 11, 1), QDate(2023, 12, 31)};
        in.reportFolder = folder;
        in.templates.folder = AgencyFixture::templates();
        result = buildAjpisPackage(fx.db, fx.w(), fx.settings, op, in);
    }
    // A failed read is reported with the file name, but the test continues, so later cell checks
    // on that workbook fail as well.
    ReadBack read(const QString& name) {
        ReadBack rb = readWithOpenpyxl(QDir(folder).filePath(name));
        EXPECT_TRUE(rb.error.isEmpty()) << name.toStdString() << rb.error.toStdString();
        return rb;
    }
};

TEST_F(AjpisPackage, WholePackageFromTheHandWorkedRegister) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    run();
    // The order is checked too, since files are listed as they are made. Suppliers come sorted by
    // name, with "E.ON" before "ELECTRICA" because the dot sorts before letters.
    QStringList names;
    for (const QString& f : result.files) names << QFileInfo(f).fileName();
    EXPECT_EQ(names, QStringList({"Anexa3_21.xlsx", "Anexa22.xlsx", "Anexa14.xlsx", "Anexa15.xlsx", "Anexa16.xlsx",
                                  "Anexa17.xlsx", "Anexa23_Lemne.xlsx", "Anexa23_Gaz.xlsx", "Anexa23_Electrica.xlsx",
                                  "Anexa24_Lemne.xlsx", "Anexa24_Gaz.xlsx", "Anexa24_Electrica.xlsx",
                                  "Anexa25_E.ON_ENERGIE.xlsx", "Anexa25_ELECTRICA FURNIZARE.xlsx",
                                  "Anexa25_ENGIE_GAZ.xlsx"}));
    EXPECT_EQ(op.progressTexts, QStringList({"Fac Anexele 3 si 21...", "Fac Anexele 3 si 21...", " Generez Anexa 22...",
                                             "Fac Anexa 14...", "Fac Anexa 15...", "Fac Anexa 16...", "Fac Anexa 17...",
                                             "Fac Anexa 23...", "Fac Anexa 24...", "Fac Anexa 25..."}));
    // Steps are counted apart from the texts: ten texts, but eight steps.
    EXPECT_EQ(op.progressSteps, 8);
    EXPECT_EQ(op.opened, QStringList({folder}));

    // Anexa 3: ALBU in both months and COSMA have 5 months; the total row moved to 15.
    ReadBack a3 = read("Anexa3_21.xlsx");
    // One sheet per number of months, plus the statistics. The list starts in row 12 with the
    // total in row 13, and n entries push what follows down by n - 1: three entries put the total
    // in row 15. DINU also has 5 months but is stopped, so he takes no row.
    EXPECT_EQ(a3.sheetNames(), QStringList({"5luni", "4luni", "3luni", "2luni", "1luna", "RapStat"}));
    EXPECT_EQ(a3.cell("5luni", "B2").toString(), "CLUJ");
    EXPECT_EQ(a3.cell("5luni", "B5").toString(), "12345678");
    EXPECT_EQ(a3.cell("5luni", "D19").toString(), "POPESCU PRIMAR");  // below the list: row 17 moved down 2
    EXPECT_EQ(a3.cell("5luni", "B12").toString(), "ALBU ION");
    EXPECT_EQ(a3.cell("5luni", "B13").toString(), "ALBU ION");
    EXPECT_EQ(a3.cell("5luni", "B14").toString(), "COSMA DAN");
    // The number and the date of the decision are joined, with the date turned from 2023-11-03
    // into 03.11.2023.
    EXPECT_EQ(a3.cell("5luni", "I12").toString(), "12/03.11.2023");
    EXPECT_EQ(a3.cell("5luni", "D12").toString(), "SAT NOU Str. Mare 1");
    // The cell holds a formula with its own row number and the months of the sheet, so the test
    // compares the formula text and not a computed value.
    EXPECT_EQ(a3.cell("5luni", "L13").toString(), "=K13*5");
    EXPECT_EQ(a3.cell("5luni", "K15").toString(), "=SUM(K11:K14)");
    EXPECT_EQ(a3.cell("4luni", "B12").toString(), "BARBU ANA");
    EXPECT_EQ(a3.cell("3luni", "B12").toString(), "ENE MARIA");
    EXPECT_EQ(a3.cell("2luni", "B12").toString(), "GHEORGHE VASILE");
    EXPECT_TRUE(a3.cell("1luna", "B12").isNull());  // empty list: marker row emptied
    EXPECT_EQ(a3.cell("1luna", "K13").toString(), "=SUM(K11:K12)");
    // Anexa 21: brackets at their borders.
    EXPECT_EQ(a3.cell("RapStat", "F12").toInt(), 2);  // 5 months, bracket 2 (VENITM 320), 3 members
    // Each bracket takes five rows, from 5 months down to 1, so the row is 7 + 5 * (bracket - 1) +
    // (5 - months). Bracket 10 with 5 months gives 7 + 45 + 0 = 52, and bracket 11 with 4 months
    // gives 7 + 50 + 1 = 58. Columns E, F and G stand for 2, 3 and 4 members, J for single
    // persons.
    EXPECT_EQ(a3.cell("RapStat", "E52").toInt(), 1);  // family of 2 with 1300: bracket 10
    EXPECT_EQ(a3.cell("RapStat", "J58").toInt(), 1);  // single with 1300, 4 months: bracket 11
    EXPECT_EQ(a3.cell("RapStat", "J59").toInt(), 1);  // single with 1290, 3 months: bracket 11 only
    EXPECT_EQ(a3.cell("RapStat", "G10").toInt(), 1);  // VENITM 200, 4 members, 2 months: bracket 1
    // A dash marks a combination that can't occur, while a possible one without applications shows
    // 0, as J48 does for bracket 9.
    EXPECT_EQ(a3.cell("RapStat", "J54").toString(), "-");  // bracket 10 has no single persons
    EXPECT_EQ(a3.cell("RapStat", "E57").toString(), "-");  // bracket 11 has no families
    EXPECT_EQ(a3.cell("RapStat", "J48").toInt(), 0);
    EXPECT_EQ(a3.cell("RapStat", "G78").toString(), "IONESCU");

    // Opening the workbook in a second program catches damage that openpyxl would tolerate; why
    // carries the reason of a failure.
    QString why;
    EXPECT_TRUE(convertWithLibreOffice(QDir(folder).filePath("Anexa3_21.xlsx"), why)) << why.toStdString();

    // Anexa 22: approved rows only (COSMA is modified).
    ReadBack a22 = read("Anexa22.xlsx");
    EXPECT_EQ(a22.cell("Raport", "B1").toString(), "COMUNA SAT NOU");
    // The table adds up monthly amounts and not totals: 450 + 450 = 900. Rows lie one below those
    // of Anexa 21, but here the column depends on the months as well: E is families with 5 months,
    // H single persons with 4, J single persons with 3, K families with 2.
    EXPECT_EQ(a22.cell("Raport", "E13").toDouble(), 900);  // ALBU twice, 5 months, bracket 2
    EXPECT_EQ(a22.cell("Raport", "H59").toDouble(), 50);   // BARBU, single, 4 months
    EXPECT_EQ(a22.cell("Raport", "J60").toDouble(), 50);   // ENE, single, 3 months
    EXPECT_EQ(a22.cell("Raport", "K11").toDouble(), 500);  // GHEORGHE, family, 2 months
    EXPECT_EQ(a22.cell("Raport", "E53").toDouble(), 0);    // COSMA left out
    EXPECT_EQ(a22.cell("Raport", "L70").toString(), "IONESCU");

    // Anexa 14..17 of the working month; 14 has no row and is made all the same.
    ReadBack a14 = read("Anexa14.xlsx");
    // DINU is the one December row with a thermal supplement, and a stopped application is left
    // out, so the list stays empty.
    EXPECT_TRUE(a14.cell("Anexa14", "B10").isNull());
    EXPECT_EQ(a14.cell("Anexa14", "A7").toString(), "luna 12 / anul 2023");
    EXPECT_EQ(a14.cell("Anexa14", "A2").toString(), "Judetul 12   CLUJ");
    ReadBack a15 = read("Anexa15.xlsx");
    EXPECT_EQ(a15.cell("Anexa15", "B10").toString(), "ALBU ION");  // DINU is stopped
    EXPECT_TRUE(a15.cell("Anexa15", "B11").isNull() || a15.cell("Anexa15", "B11").toString() != "DINU RADU");
    EXPECT_EQ(a15.cell("Anexa15", "J10").toDouble(), 10);
    EXPECT_EQ(read("Anexa16.xlsx").cell("Anexa16", "J10").toDouble(), 30);
    // COSMA's status is MODIFICAT, which keeps him out of Anexa 22 but not out of this list of
    // firewood supplements.
    EXPECT_EQ(read("Anexa17.xlsx").cell("Anexa17", "B10").toString(), "COSMA DAN");

    // Anexa 23/24: gas in November and December; November sums land in the December rows.
    ReadBack a23 = read("Anexa23_Gaz.xlsx");
    EXPECT_EQ(a23.cell("Anexa23", "A4").toString(), "Gaze naturale");
    // Each month takes two rows, so its row is 9 + 2 * (month - 1): January 9, November 29,
    // December 31. Households are counted in their own month, while Anexa 24 below puts the sums
    // one month later, wrapping from December to January.
    EXPECT_EQ(a23.cell("Anexa23", "E29").toInt(), 1);  // November, families, bracket 2
    EXPECT_EQ(a23.cell("Anexa23", "E31").toInt(), 1);  // December
    EXPECT_EQ(a23.cell("Anexa23", "E9").toInt(), 0);
    ReadBack a24 = read("Anexa24_Gaz.xlsx");
    EXPECT_EQ(a24.cell("Anexa24", "E31").toDouble(), 10);  // November's sum, December row
    EXPECT_EQ(a24.cell("Anexa24", "E9").toDouble(), 10);   // December's sum, January row
    EXPECT_EQ(a24.cell("Anexa24", "E29").toDouble(), 0);
    // The stopped household's thermal supplement makes no Termica files.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("Anexa23_Termica.xlsx")));

    // Anexa 25: heating aid and supplements per supplier; BARBU's two lines add up.
    ReadBack el = read("Anexa25_ELECTRICA FURNIZARE.xlsx");
    EXPECT_EQ(el.cell("Anexa25", "B5").toString(), "ELECTRICA FURNIZARE");
    EXPECT_EQ(el.cell("Anexa25", "B12").toString(), "ALBU ION");
    // ALBU's heating aid of 450 goes to his electricity supplier and his gas supplement of 10 to
    // the gas supplier, so he stands in both files with different sums.
    EXPECT_EQ(el.cell("Anexa25", "D12").toDouble(), 450);
    EXPECT_EQ(el.cell("Anexa25", "B13").toString(), "BARBU ANA");
    // CUANTUM 50 plus SUMAE 30.
    EXPECT_EQ(el.cell("Anexa25", "D13").toDouble(), 80);
    EXPECT_EQ(el.cell("Anexa25", "B14").toString(), "ENE MARIA");
    EXPECT_EQ(el.cell("Anexa25", "D15").toString(), "=SUM(D11:D14)");
    EXPECT_TRUE(el.cell("Anexa25", "A9").toString().endsWith("in luna 12.2023"));
    ReadBack gas = read("Anexa25_ENGIE_GAZ.xlsx");
    EXPECT_EQ(gas.cell("Anexa25", "B5").toString(), "ENGIE/GAZ");  // the real name inside the file
    EXPECT_EQ(gas.cell("Anexa25", "B12").toString(), "ALBU ION");
    EXPECT_EQ(gas.cell("Anexa25", "D12").toDouble(), 10);
    EXPECT_TRUE(gas.cell("Anexa25", "B13").isNull() || gas.cell("Anexa25", "B13").toString() == "Total" ||
                gas.cell("Anexa25", "A13").toString() == "Total");
}

// A supplement anywhere in the table makes its files, even outside the period (with zero
// tables); on a refused or stopped application it does not.
TEST_F(AjpisPackage, TypesOfTheWholeTableMakeTheirFiles) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    auto rows = registerRows();
    // A copy of ALBU moved to May 2023 (24286 - 6 = 24280), well before the period, and given a
    // thermal supplement.
    RegisterRow old = rows[0];
    old.nrcrt = 20;
    old.month = kNov2023 - 6;
    old.sumat = 15;
    old.furnt = "TERMO";
    RegisterRow refused = old;
    refused.nrcrt = 21;
    refused.statut = "RESPINS";
    // This row alone will carry a firewood sum, so a Lemne file could come from nowhere else.
    refused.sumal = 5;
    rows.push_back(old);
    rows.push_back(refused);
    // COSMA's 20 for firewood must go, or his row would make the Lemne files and hide whether the
    // refused one does.
    for (RegisterRow& r : rows)
        if (r.nrcrt != 21) r.sumal = 0;  // firewood only on the refused application
    insertRegister(fx.db, fx.w(), rows);
    // The changed rows are already in the table, so the standard ones must not be added.
    run(false);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("Anexa23_Termica.xlsx")));
    // The type exists in the table, so the file is made, but May lies outside the period and adds
    // nothing.
    EXPECT_EQ(read("Anexa24_Termica.xlsx").cell("Anexa24", "E9").toDouble(), 0);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("Anexa23_Lemne.xlsx")));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("Anexa24_Lemne.xlsx")));
}

TEST_F(AjpisPackage, MissingModelIsNamedAndSkipped) {
    // The model has to be gone before run(), which looks for it while building.
    QFile::remove(fx.w().dataFile("Anexa16.xlsx"));
    run();
    EXPECT_EQ(result.missingModels, QStringList({"Anexa16.xlsx"}));
    // Stops here if no message was given, because back() on an empty list is undefined.
    ASSERT_FALSE(op.messages.empty());
    EXPECT_EQ(op.messages.back().text, "\rLipseste modelul Anexa16.xlsx din directorul de date!\rAnexa 16 nu a fost facuta.");
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("Anexa16.xlsx")));
    // The annex after the missing one shows that the package went on.
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("Anexa17.xlsx")));
}

// No rows are inserted at all. Anexa 3 to 22 and the four model lists are made regardless of
// content, whereas Anexa 23 and 24 need a type of supplement and Anexa 25 a supplier.
TEST_F(AjpisPackage, EmptyPeriodGivesEmptyListsAndZeroTables) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    auto prepared = prepareReportFolder(op, fx.folders.path("out"));
    ASSERT_TRUE(prepared);
    folder = *prepared;
    AjpisInput in;
    in.monthKey = kDec2023;
    in.monthText = "12.2023";
    in.period = {QDate(2023, 11, 1), QDate(2023, 12, 31)};
    in.reportFolder = folder;
    in.templates.folder = AgencyFixture::templates();
    result = buildAjpisPackage(fx.db, fx.w(), fx.settings, op, in);
    EXPECT_EQ(result.files.size(), 6);  // 3_21, 22, 14..17; no type, no supplier
    ReadBack a3 = read("Anexa3_21.xlsx");
    EXPECT_EQ(a3.cell("RapStat", "F12").toInt(), 0);
    EXPECT_TRUE(a3.cell("5luni", "B12").isNull());
    EXPECT_EQ(read("Anexa22.xlsx").cell("Raport", "E13").toDouble(), 0);
}

// The fixture's county is CLUJ, so the first call agrees without a message.
TEST(CountyQuestion, BacauIsAskedOthersAreNot) {
    AgencyFixture fx;
    FakeOperator op;
    EXPECT_TRUE(confirmCountyForAjpis(fx.settings, op));
    EXPECT_TRUE(op.messages.empty());
    fx.settings.write("SETARI", "JUDET", "BACAU");
    // Answers are used up in order: No refuses the first call, Yes lets the second one through.
    op.answers = {ResultNu, ResultDa};
    EXPECT_FALSE(confirmCountyForAjpis(fx.settings, op));
    EXPECT_EQ(op.lastText(), "\rPentru judetul Bacau, folositi Raportul AJPIS - BACAU!\rDoriti sa continuati totusi?");
    EXPECT_EQ(op.messages.back().buttons, BtnDa | BtnNu);
    EXPECT_TRUE(confirmCountyForAjpis(fx.settings, op));
}

// Three attempts on one existing folder: refused by the user, blocked by an open file, then
// replaced. The old text file serves as the marker, and its survival shows that nothing was
// deleted.
TEST(ReportFolder, ExistingFolderIsReplacedOnlyAfterYes) {
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/ELECTRICA_AJPIS");
    QFile f(tmp.path() + "/ELECTRICA_AJPIS/vechi.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    FakeOperator op;
    op.answers = {ResultNu};
    EXPECT_FALSE(prepareReportFolder(op, tmp.path()).has_value());
    EXPECT_EQ(op.lastText(), "\rDirectorul " + tmp.path() + "/ELECTRICA_AJPIS exista deja!\rIl inlocuim?");
    EXPECT_TRUE(QFileInfo::exists(f.fileName()));
    // A workbook of the old package still open in the office suite: nothing is deleted.
    QFile lock(tmp.path() + "/ELECTRICA_AJPIS/.~lock.Anexa22.xlsx#");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    // Yes is not enough: the lock must be noticed before any deletion starts, or half of the old
    // package would be lost.
    op.answers = {ResultDa};
    EXPECT_FALSE(prepareReportFolder(op, tmp.path()).has_value());
    EXPECT_EQ(op.lastText(), "\rDirectorul " + tmp.path() +
                                 "/ELECTRICA_AJPIS nu poate fi inlocuit!\rInchideti toate fisierele deschise din el si "
                                 "reincercati!");
    EXPECT_TRUE(QFileInfo::exists(f.fileName()));
    QFile::remove(lock.fileName());
    op.answers = {ResultDa};
    // With the lock gone the same answer succeeds, and the folder exists again without its old
    // content.
    auto folder = prepareReportFolder(op, tmp.path());
    ASSERT_TRUE(folder.has_value());
    EXPECT_FALSE(QFileInfo::exists(f.fileName()));
    EXPECT_TRUE(QFileInfo(*folder).isDir());
}

}  // namespace
