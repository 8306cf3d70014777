// Supplier packages and the E-On workbooks on the hand-worked register, read back with
// openpyxl.
#include "reports/AgencyFixture.h"
#include "reports/suppliers/SupplierReports.h"
#include "support/FakeOperator.h"
#include "xlsx/ReadBack.h"
#include "support/Programs.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::suppliers;
using namespace focuvia::test;

namespace {

// Supplier reports are built here from the test register and checked as folders, files and cells.
// One path makes a package with a folder for each supplier; the other makes three import workbooks
// for one chosen supplier, with postal codes kept in the settings. Both first ask
// prepareReportFolder for a folder, which may refuse, and only then build into it. A scripted
// operator stands in for the user, recording messages and opened folders and supplying answers.
constexpr int kMar2024 = 3 + 12 * 2024 - 1;

// A name without a blank goes whole to the first part here, so MARIN gives "MARIN" and an empty
// rest; splitMemberName of the lists does the opposite. eonMonth puts the year first and drops the
// dot, turning 03.2024 into 202403.
TEST(SupplierNames, SplitAtTheFirstBlankAndTheMonthOfTheImport) {
    struct Case { const char* in; const char* first; const char* rest; };
    const Case cases[] = {{"POP ION VASILE", "POP", "ION VASILE"}, {"MARIN", "MARIN", ""}, {"", "", ""},
                          {"ANA MARIA", "ANA", "MARIA"}};
    for (const Case& c : cases) {
        const NameParts p = splitAtFirstSpace(c.in);
        EXPECT_EQ(p.first, c.first) << c.in;
        EXPECT_EQ(p.rest, c.rest) << c.in;
    }
    EXPECT_EQ(eonMonth("03.2024"), "202403");
    EXPECT_EQ(eonMonth("11.2023"), "202311");
}

// Every test starts with the common register and two more gas customers. Tests that need other
// names, localities or months change the stored rows themselves before building.
class Suppliers : public testing::Test {
protected:
    AgencyFixture fx;
    FakeOperator op;

    void SetUp() override {
        // Both added rows have only a gas supplement, 15 and 25, and a zero aid total, so their
        // suppliers can get an Anexa 15 but no Anexa 3.
        std::vector<RegisterRow> rows = registerRows();
        // Gas suppliers whose names clean to the same folder name, and one that is only dots.
        rows.push_back({20, kDec2023, "IONESCU LIA", "2810808123456", 2, 700, "", 0, 15, 0, 0, 0, 0, 0, "APROBAT", "",
                        "ENGIE?GAZ", "", "21", "2023-11-09"});
        // Used unchanged as a folder name, ".." would lead out of the report folder to its parent.
        rows.push_back({21, kDec2023, "JITARU AL", "1820909123456", 2, 700, "", 0, 25, 0, 0, 0, 0, 0, "APROBAT", "",
                        "..", "", "22", "2023-11-10"});
        insertRegister(fx.db, fx.w(), rows);
    }
    ReadBack read(const QString& path) {
        ReadBack rb = readWithOpenpyxl(path);
        // An ASSERT cannot stand in a function that returns a value, so a failed read is recorded
        // and the test goes on with the result it got.
        EXPECT_TRUE(rb.error.isEmpty()) << path.toStdString() << rb.error.toStdString();
        return rb;
    }
};

TEST_F(Suppliers, AjpisPackageOneSafeFolderPerSupplier) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    auto folder = agency::prepareReportFolder(op, fx.folders.path("out"), "Raport Furnizori", kAjpisFolder);
    // The optional is empty when no folder was agreed on, so it is checked before it is
    // dereferenced.
    ASSERT_TRUE(folder.has_value());
    // The month goes in twice, as the number that selects the rows and as the text from which the
    // headings are made.
    PackageInput in{kDec2023, "12.2023", *folder, {AgencyFixture::templates()}};
    const PackageResult res = buildSupplierPackage(fx.db, fx.w(), fx.settings, op, in);

    QStringList made;
    // Relative paths keep the temporary directory out of the comparison and would begin with ".."
    // for a file written outside the folder.
    for (const QString& f : res.files) made << QDir(*folder).relativeFilePath(f);
    // Characters such as / and ? become an underscore, so E.ON/ENERGIE does not turn into two
    // nested folders. When two suppliers arrive at the same name the later one gets " (2)", which
    // keeps its workbook from overwriting the first. The electricity suppliers come before the gas
    // ones.
    EXPECT_EQ(made, QStringList({"E.ON_ENERGIE/Anexa3.xlsx", "ELECTRICA FURNIZARE/Anexa3.xlsx",
                                 "ELECTRICA FURNIZARE/Anexa16.xlsx", "_/Anexa15.xlsx", "ENGIE_GAZ/Anexa15.xlsx",
                                 "ENGIE_GAZ (2)/Anexa15.xlsx"}));
    // Nothing outside the report folder, and no folder for suppliers without rows.
    EXPECT_EQ(QDir(*folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 5);

    // Anexa 3: every active row of the supplier with a positive total, by name.
    ReadBack a3 = read(QDir(*folder).filePath("ELECTRICA FURNIZARE/Anexa3.xlsx"));
    EXPECT_EQ(a3.cell("Anexa3", "B2").toString(), "CLUJ");
    EXPECT_EQ(a3.cell("Anexa3", "B5").toString(), "12345678");
    EXPECT_EQ(a3.cell("Anexa3", "D5").toString(), "SAT NOU");
    EXPECT_EQ(a3.cell("Anexa3", "C9").toString(), "luna 12 / anul 2023");
    EXPECT_EQ(a3.cell("Anexa3", "C10").toString(), "Furnizor: ELECTRICA FURNIZARE");
    const char* names[] = {"ALBU ION", "BARBU ANA", "ENE MARIA"};
    const double amounts[] = {450, 50, 50};
    for (int i = 0; i < 3; ++i) {
        // The first data row is 14, so i = 0, 1, 2 check rows 14 to 16.
        const QString r = QString::number(14 + i);
        EXPECT_EQ(a3.cell("Anexa3", "A" + r).toDouble(), i + 1);
        EXPECT_EQ(a3.cell("Anexa3", "B" + r).toString(), names[i]);
        EXPECT_EQ(a3.cell("Anexa3", "K" + r).toDouble(), amounts[i]);
        // Each row needs its own row number in the formula. In row 14, K14 is 450 and 450/250*100
        // gives 180.
        EXPECT_EQ(a3.cell("Anexa3", "J" + r).toString(), "=K" + r + "/250*100");
    }
    // The decision number and its date share one cell, with the date turned from 2023-11-03 into
    // day.month.year.
    EXPECT_EQ(a3.cell("Anexa3", "E14").toString(), "12/03.11.2023");
    EXPECT_EQ(a3.cell("Anexa3", "D14").toString(), "SAT NOU Str. Mare 1");
    EXPECT_EQ(a3.cell("Anexa3", "H14").toString(), "CLE1");
    // The total stands above the rows and its range takes one row more on either side of the data
    // in 14 to 16. The row count therefore decides the end of the range: three rows give K17.
    EXPECT_EQ(a3.cell("Anexa3", "K12").toString(), "=SUM(K13:K17)");
    EXPECT_TRUE(a3.cell("Anexa3", "B17").isNull());
    EXPECT_EQ(a3.cell("Anexa3", "D20").toString(), "POPESCU PRIMAR");

    // Anexa 16 and 15: the county with its code; the real supplier name inside.
    ReadBack a16 = read(QDir(*folder).filePath("ELECTRICA FURNIZARE/Anexa16.xlsx"));
    EXPECT_EQ(a16.cell("Anexa16", "A2").toString(), "Judetul 12   CLUJ");
    // Only BARBU ANA is expected from this supplier's electricity supplements, and rows start at
    // 10 in Anexa 15 and 16, not at 14.
    EXPECT_EQ(a16.cell("Anexa16", "B10").toString(), "BARBU ANA");
    EXPECT_EQ(a16.cell("Anexa16", "J10").toDouble(), 30);
    ReadBack gas = read(QDir(*folder).filePath("ENGIE_GAZ/Anexa15.xlsx"));
    EXPECT_EQ(gas.cell("Anexa15", "B10").toString(), "ALBU ION");  // the stopped row 4 is left out
    EXPECT_TRUE(gas.cell("Anexa15", "B11").toString() != "DINU RADU");
    // The gas annex must take the gas point, PODG1; for the same person the electricity workbook
    // shows POD1.
    EXPECT_EQ(gas.cell("Anexa15", "F10").toString(), "PODG1");
    ReadBack odd = read(QDir(*folder).filePath("ENGIE_GAZ (2)/Anexa15.xlsx"));
    EXPECT_EQ(odd.cell("Anexa15", "A8").toString(), "Furnizor: ENGIE?GAZ");
    EXPECT_EQ(odd.cell("Anexa15", "B10").toString(), "IONESCU LIA");
    ReadBack dots = read(QDir(*folder).filePath("_/Anexa15.xlsx"));
    EXPECT_EQ(dots.cell("Anexa15", "A8").toString(), "Furnizor: ..");

    // One closing message covers the whole package, however many workbooks were made. Preparing a
    // new folder asked nothing, or there would be a second message.
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, "\rRaportul a fost creat!");
    EXPECT_EQ(op.messages[0].title, "Raport Furnizori");
    EXPECT_EQ(op.opened, QStringList({*folder}));
}

TEST_F(Suppliers, PostalCodesAreAskedForEveryLocalityAndRemembered) {
    // Application 7 is the rejected one. Moving it to a locality of its own makes VALEA appear
    // only if rejected rows are counted.
    fx.db.exec("UPDATE " + Database::table(fx.w().table("Cereri")) + " SET LOCALIT = 'VALEA' WHERE NRCRT = 7");
    QList<PostalCode> codes = monthPostalCodes(fx.db, fx.w(), fx.settings, kDec2023);
    ASSERT_EQ(codes.size(), 2);  // the rejected row's locality counts too
    EXPECT_EQ(codes[0].locality, "SAT NOU");
    EXPECT_EQ(codes[1].locality, "VALEA");
    // Nothing has been stored yet, so the locality is listed with an empty code for the operator
    // to fill in.
    EXPECT_TRUE(codes[0].code.isEmpty());

    // Only electricity suppliers are offered; the gas names ENGIE?GAZ and ".." are in the same
    // month but not in the list.
    EXPECT_EQ(eonSupplierChoices(fx.db, fx.w(), kDec2023),
              QStringList({"E.ON/ENERGIE", "ELECTRICA FURNIZARE"}));

    // The codes are empty at this point too, yet the refusal is about the supplier, so that check
    // comes first. The field name tells which input is meant.
    auto refusal = checkEonChoice("", codes);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->text, "Nu ati ales nimic!");
    EXPECT_EQ(refusal->field, "FurnG");
    codes[0].code = "547000";
    // A code made of blanks counts as not written.
    codes[1].code = "   ";
    refusal = checkEonChoice("E.ON/ENERGIE", codes);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->text, "Nu ati scris Codul postal!");
    // Rows count from 0: SAT NOU at 0 now has its code, so the refusal points to VALEA at 1.
    EXPECT_EQ(refusal->row, 1);
    codes[1].code = "547001";
    EXPECT_FALSE(checkEonChoice("E.ON/ENERGIE", codes).has_value());
    ASSERT_TRUE(storePostalCodes(fx.settings, codes));
    // A locality whose text would break the settings file's lines keeps its code apart.
    ASSERT_TRUE(storePostalCodes(fx.settings, {{"[INDEX]", "1"}, {"A=B", "2"}}));
    // The first batch is still there after the second call, so storing adds or replaces single
    // keys and does not empty the section. Ordinary names are their own keys.
    EXPECT_EQ(fx.settings.read(kPostalSection, "SAT NOU"), "547000");
    // In a settings file "=" ends the key and "[" opens a section, so such names must be read
    // through the same postalKey that stored them.
    EXPECT_EQ(fx.settings.read(kPostalSection, postalKey("A=B")), "2");
    EXPECT_EQ(fx.settings.read(kPostalSection, postalKey("[INDEX]")), "1");
    EXPECT_EQ(fx.settings.read(kPostalSection, "VALEA"), "547001");

    // A later month offers the codes entered once.
    fx.db.exec("UPDATE " + Database::table(fx.w().table("Cereri")) + " SET LUNACRT = ? WHERE LUNACRT = ?",
               {kMar2024, kDec2023});
    // Months are counted as month + 12 * year - 1, so March 2024 is 3 + 24288 - 1 = 24290. The
    // codes are found by locality alone, which is why another month gets them.
    const QList<PostalCode> later = monthPostalCodes(fx.db, fx.w(), fx.settings, kMar2024);
    ASSERT_EQ(later.size(), 2);
    EXPECT_EQ(later[0].code, "547000");
    EXPECT_EQ(later[1].code, "547001");
}

TEST_F(Suppliers, EonWorkbooksInTheImportLayout) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    const QString t = Database::table(fx.w().table("Cereri"));
    // The whole December register is moved to March 2024, since the builder selects rows by month
    // number.
    fx.db.exec("UPDATE " + t + " SET LUNACRT = ? WHERE LUNACRT = ?", {kMar2024, kDec2023});
    // The contract holder in TITE may differ from the beneficiary. Holder names fill columns H and
    // I, beneficiary names K and L, and the next two updates give one-word names to each side.
    fx.db.exec("UPDATE " + t + " SET TITE = 'ALBU ION VASILE' WHERE NRCRT = 1");
    fx.db.exec("UPDATE " + t + " SET TITE = 'BARBU' WHERE NRCRT = 2");
    fx.db.exec("UPDATE " + t + " SET SUBSEMN = 'ENE' WHERE NRCRT = 5");
    // The code must be in the settings before the workbooks are built; it comes back in O2.
    fx.settings.write(kPostalSection, "SAT NOU", "547000");
    auto folder = agency::prepareReportFolder(op, fx.folders.path("eon"), "Raport E-ON", kEonFolder);
    ASSERT_TRUE(folder.has_value());
    EonInput in{kMar2024, "03.2024", *folder, "ELECTRICA FURNIZARE", {AgencyFixture::templates()}};
    const QStringList files = buildEonWorkbooks(fx.db, fx.w(), fx.settings, op, in);
    // Three files are made even though this supplier has no gas rows.
    ASSERT_EQ(files.size(), 3);

    ReadBack aid = read(QDir(*folder).filePath("Ajutoare_Electrica.xlsx"));
    const QString s = "Excel Output";
    EXPECT_EQ(aid.cell(s, "B1").toString(), "Primarie");
    EXPECT_EQ(aid.cell(s, "AA1").toString(), "Luna Ajutor");
    // Rows by beneficiary: ALBU, BARBU, ENE (the stopped DINU is left out).
    EXPECT_EQ(aid.cell(s, "K2").toString(), "ALBU");
    EXPECT_EQ(aid.cell(s, "L2").toString(), "ION");
    EXPECT_EQ(aid.cell(s, "H2").toString(), "ALBU");
    EXPECT_EQ(aid.cell(s, "I2").toString(), "ION VASILE");
    EXPECT_EQ(aid.cell(s, "H3").toString(), "BARBU");
    // The rest of a one-word name is left as an unset cell, as in L4 below.
    EXPECT_TRUE(aid.cell(s, "I3").isNull());
    EXPECT_EQ(aid.cell(s, "K4").toString(), "ENE");
    EXPECT_TRUE(aid.cell(s, "L4").isNull());
    // Three beneficiaries fill rows 2 to 4, so row 5 must be empty.
    EXPECT_TRUE(aid.cell(s, "A5").isNull() && aid.cell(s, "B5").isNull());
    EXPECT_EQ(aid.cell(s, "B2").toString(), "SAT NOU");
    EXPECT_EQ(aid.cell(s, "C2").toString(), "12");
    EXPECT_EQ(aid.cell(s, "D2").toDouble(), 450);
    EXPECT_EQ(aid.cell(s, "E2").toDouble(), 450);
    EXPECT_TRUE(aid.cell(s, "F2").isDouble());
    EXPECT_EQ(aid.cell(s, "F2").toDouble(), 0);
    EXPECT_EQ(aid.cell(s, "G2").toString(), "CLE1");
    EXPECT_EQ(aid.cell(s, "J2").toDouble(), 8010);
    // Read as a string, this holds only if the personal code is stored as text and not as a
    // number.
    EXPECT_EQ(aid.cell(s, "M2").toString(), "1800101123456");
    EXPECT_EQ(aid.cell(s, "N2").toString(), "CLUJ");
    EXPECT_EQ(aid.cell(s, "O2").toString(), "547000");
    EXPECT_EQ(aid.cell(s, "P2").toString(), "SAT NOU");
    EXPECT_EQ(aid.cell(s, "R2").toString(), "Str. Mare 1");
    EXPECT_EQ(aid.cell(s, "W2").toString(), "POD1");
    EXPECT_EQ(aid.cell(s, "Y2").toDouble(), 3);
    EXPECT_EQ(aid.cell(s, "Z2").toDouble(), 320);
    EXPECT_EQ(aid.cell(s, "AA2").toString(), "202403");
    // Columns A and Q stay blank in the data rows while their neighbours are filled.
    EXPECT_TRUE(aid.cell(s, "Q2").isNull() && aid.cell(s, "A2").isNull());

    ReadBack el = read(QDir(*folder).filePath("Suplimente_Electrica.xlsx"));
    EXPECT_EQ(el.cell(s, "K2").toString(), "BARBU");
    // The same 30 that Anexa 16 shows for BARBU ANA, the only row of this workbook.
    EXPECT_EQ(el.cell(s, "D2").toDouble(), 30);
    EXPECT_TRUE(el.cell(s, "K3").isNull());
    // No gas row of this supplier: the head row only.
    ReadBack gas = read(QDir(*folder).filePath("Suplimente_Gaz.xlsx"));
    EXPECT_EQ(gas.cell(s, "A1").toString(), "CRC");
    EXPECT_TRUE(gas.cell(s, "B2").isNull());
    // The gas workbook is the last one reported, and having no rows does not suppress its message.
    EXPECT_EQ(op.messages.back().title, "Raport E-On Gaz");
    EXPECT_EQ(op.messages.back().text, "\rRaportul a fost creat!");
    // The working copies hold personal codes: none is left in Temp once the output is written.
    QStringList workingCopies;
    // Subfolders are searched as well, so a copy left in a nested working folder would also be
    // found.
    QDirIterator it(fx.w().tempFolder, {"XLSTmp*"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) workingCopies << it.next();
    EXPECT_TRUE(workingCopies.isEmpty()) << workingCopies.join(", ").toStdString();
}

// The folder is created beforehand so that preparing it must ask. The answer No is queued before
// the call, and the result is an empty optional, which tells the caller not to build. The question
// names the subfolder under the chosen one, since that is what would be replaced.
TEST_F(Suppliers, ExistingReportFolderIsReplacedOnlyOnConsent) {
    const QString chosen = fx.folders.path("again");
    QDir().mkpath(chosen + "/" + kEonFolder);
    op.answers = {ResultNu};
    EXPECT_FALSE(agency::prepareReportFolder(op, chosen, "Raport E-ON", kEonFolder).has_value());
    EXPECT_EQ(op.messages.back().text, "\rDirectorul " + chosen + "/" + kEonFolder + " exista deja!\rIl inlocuim?");
    EXPECT_EQ(op.messages.back().title, "Raport E-ON");
}

}  // namespace
