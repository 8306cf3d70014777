// The Bacau lists: names from the locality and the chosen month, the text files and
// their cleaning rule, the lists of the working month.
#include "reports/agency/BacauReport.h"
#include "core/Cp1250.h"
#include "reports/AgencyFixture.h"
#include "support/FakeOperator.h"
#include "xlsx/ReadBack.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::agency;
using namespace focuvia::test;

namespace {

// Spaces and hyphens are dropped and underscores kept. A letter with a diacritic is removed, not
// replaced by its plain form, so TÂRGU becomes TRGU.
TEST(BacauNames, LocalityMonthAndCleaning) {
    EXPECT_EQ(bacauLocality("SAT NOU"), "SATNOU");
    EXPECT_EQ(bacauLocality("Valea Mare"), "VALEAMARE");
    EXPECT_EQ(bacauLocality(QString::fromUtf8("TÂRGU_OCNA-2")), "TRGU_OCNA2");
    EXPECT_EQ(bacauBaseName(3, "SAT NOU", 1, 2024), "ANEXA_3_SATNOU_IANUARIE_2024");
    // Fields are joined by commas without quotes, so a comma inside a value would shift the
    // columns. Commas and slashes become spaces, runs of spaces shrink to one, the ends are
    // trimmed and the text is put in capitals.
    EXPECT_EQ(bacauCsvValue("12/03.11.2023"), "12 03.11.2023");
    EXPECT_EQ(bacauCsvValue("Str. Mare, nr 5"), "STR. MARE NR 5");
    EXPECT_EQ(bacauCsvValue("  a,,b  "), "A B");
}

class Bacau : public testing::Test {
protected:
    AgencyFixture fx;
    FakeOperator op;
    BacauResult run(const QString& locality) {
        // Replaces the fixture's institution name, while the inserted rows keep SAT NOU as their
        // own locality.
        fx.settings.write("SETARI", "PRIMARIA", locality);
        insertRegister(fx.db, fx.w(), registerRows());
        auto folder = prepareReportFolder(op, fx.folders.path("out"));
        EXPECT_TRUE(folder.has_value());
        BacauInput in;
        // monthKey and monthText choose the data, while chosenMonth and chosenYear go into the
        // file and folder names. The two differ here on purpose, so that a mix-up shows.
        in.monthKey = kDec2023;
        in.monthText = "12.2023";
        in.chosenMonth = 3;
        in.chosenYear = 2024;
        in.reportFolder = *folder;
        in.templates.folder = AgencyFixture::templates();
        return buildBacauPackage(fx.db, fx.w(), fx.settings, op, in);
    }
};

TEST_F(Bacau, WorkingMonthListsUnderTheChosenMonthsNames) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    // Each list gives its workbook first and then its text file, which is why r.files[0] is Anexa
    // 3 and r.files[2] is Anexa 15.
    const BacauResult r = run("SAT NOU");
    QStringList names;
    for (const QString& f : r.files) names << QFileInfo(f).fileName();
    // No thermal supplement among the active rows: no Anexa 14.
    EXPECT_EQ(names, QStringList({"ANEXA_3_SATNOU_MARTIE_2024.xlsx", "ANEXA_3_SATNOU_MARTIE_2024.csv",
                                  "ANEXA_15_SATNOU_MARTIE_2024.xlsx", "ANEXA_15_SATNOU_MARTIE_2024.csv",
                                  "ANEXA_16_SATNOU_MARTIE_2024.xlsx", "ANEXA_16_SATNOU_MARTIE_2024.csv",
                                  "ANEXA_17_SATNOU_MARTIE_2024.xlsx", "ANEXA_17_SATNOU_MARTIE_2024.csv"}));
    // The folder for the text files keeps the space that the file names lose.
    EXPECT_EQ(QFileInfo(r.textFolder).fileName(), "SAT NOU AJUTOARE INCALZIRE MARTIE 2024");
    QFile csv(r.textFolder + "/ANEXA_3_SATNOU_MARTIE_2024.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(csv.readAll()).split("\r\n");
    // The lines up to index 3 are read below, so a shorter file must end the test here.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "Nr,Titular,CNP,Adresa,Cod_furnizor_client,CLC,Nr_membrii,Venit_lunar_membru,DISPOZITIE,"
                        "Nivel _compensare,Cuantum_luna");
    EXPECT_EQ(lines[1], "1,2,3,4,5,6,7,8,9,10,11");
    EXPECT_EQ(lines[2], "1,ALBU ION,1800101123456,SAT NOU STR. MARE 1,CLE1,POD1,3,320,12 03.11.2023,90.00,450");
    EXPECT_EQ(lines[3].section(',', 0, 1), "2,BARBU ANA");
    ReadBack a3 = readWithOpenpyxl(r.files[0]);
    ASSERT_TRUE(a3.error.isEmpty()) << a3.error.toStdString();
    // The heading inside the workbook shows the working month 12, not March from the file name.
    EXPECT_EQ(a3.cell("Anexa3", "A8").toString(), "luna 12 / anul 2023");
    EXPECT_EQ(a3.cell("Anexa3", "B11").toString(), "ALBU ION");
    // Gas: the stopped household is left out.
    ReadBack a15 = readWithOpenpyxl(r.files[2]);
    EXPECT_EQ(a15.cell("Anexa15", "B10").toString(), "ALBU ION");
    EXPECT_EQ(a15.cell("Anexa15", "A11").toString(), "TOTAL");
    QFile csv17(r.textFolder + "/ANEXA_17_SATNOU_MARTIE_2024.csv");
    ASSERT_TRUE(csv17.open(QIODevice::ReadOnly));
    // The line breaks on both sides pin the whole record. Numbering starts at 1 in each list, so
    // COSMA is number 1 here although his NRCRT is 3.
    EXPECT_TRUE(csv17.readAll().contains("\r\n1,COSMA DAN,1750303123456,SAT NOU STR. MARE 3,14 05.11.2023,2,1300,20\r\n"));
}

// Â is missing from the file name, giving VALEAMRE, while the text folder carries the name as
// written. No workbook is opened, so this test isn't limited to Linux.
TEST_F(Bacau, DiacriticDroppedFromNamesKeptInTheTextFolder) {
    const BacauResult r = run(QString::fromUtf8("VALEA MÂRE"));
    EXPECT_EQ(QFileInfo(r.files[0]).fileName(), "ANEXA_3_VALEAMRE_MARTIE_2024.xlsx");
    EXPECT_EQ(QFileInfo(r.textFolder).fileName(), QString::fromUtf8("VALEA MÂRE AJUTOARE INCALZIRE MARTIE 2024"));
    EXPECT_TRUE(QFileInfo(r.textFolder).isDir());
}

}  // namespace
