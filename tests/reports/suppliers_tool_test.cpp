// focuvia-tool suppliers, eon, treasury, persons-dbf and lists on the hand-worked register,
// with the embedded templates.
#include "reports/AgencyFixture.h"
#include "support/ToolProcess.h"
#include "xlsx/ReadBack.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::test;

namespace {

// Runs five subcommands in turn on one fixture folder, each as a separate process. The order
// matters in places: the postal code refusal has to come before the run that supplies the code.
TEST(SupplierTool, PackagesTreasuryAndLists) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    AgencyFixture fx;
    std::vector<RegisterRow> rows = registerRows();
    // The only row added here with a wood amount; 100.75 is the figure the treasury file must
    // carry further down.
    rows.push_back({10, kDec2023, "ANDREI PAUL", "1700101123451", 2, 500, "", 100.75, 0, 0, 0, 0, 0, 0, "APROBAT", "",
                    "", "", "30", "2023-11-20"});
    insertRegister(fx.db, fx.w(), rows);
    // A household member for application 1; the CALITATE value SOT comes back at the end of TIPC
    // in the persons file.
    fx.db.exec("INSERT INTO " + Database::table(fx.w().table("Oameni")) +
                   " (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) VALUES (1, 1, 'ALBU ION', '1800101123456', 0, 'SOT')");
    const QString data = fx.w().dataFolder;
    const QString out = fx.folders.path("out");
    const QStringList month = {"--month", "12.2023"};

    ToolRun sup = runTool(QStringList{"suppliers", data, "--out", out} + month);
    ASSERT_EQ(sup.code, 0) << sup.err.toStdString();
    EXPECT_EQ(sup.lines.size(), 4);
    EXPECT_TRUE(sup.lines.contains(out + "/ELECTRICA_FURNIZORI/ENGIE_GAZ/Anexa15.xlsx"));

    // Every locality needs its postal code.
    ToolRun refused = runTool(QStringList{"eon", data, "--out", out, "--supplier", "ELECTRICA FURNIZARE"} + month);
    // Refused input gives exit code 1, and the message names the locality that lacks a code.
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("Nu ati scris Codul postal! (SAT NOU)")) << refused.err.toStdString();
    ToolRun eon = runTool(QStringList{"eon", data, "--out", out, "--supplier", "ELECTRICA FURNIZARE", "--code", "SAT NOU",
                               "547000"} + month);
    ASSERT_EQ(eon.code, 0) << eon.err.toStdString();
    EXPECT_EQ(eon.lines.size(), 3);
    // The code given on the command line is also stored in the settings, under the locality's
    // name.
    EXPECT_EQ(fx.settings.read("CODURIP", "SAT NOU"), "547000");
    ReadBack aid = readWithOpenpyxl(out + "/EON_ELECTRICA_RAPORT/Ajutoare_Electrica.xlsx");
    EXPECT_EQ(aid.cell("Excel Output", "O2").toString(), "547000");
    EXPECT_EQ(aid.cell("Excel Output", "AA2").toString(), "202312");

    ToolRun tr = runTool(QStringList{"treasury", data, "--date", "15.12.2023", "--out", out} + month);
    ASSERT_EQ(tr.code, 0) << tr.err.toStdString();
    ASSERT_EQ(tr.lines.size(), 4);
    EXPECT_EQ(tr.lines[0], out + "/Electrica_Trezorerie/1212345678_15-12-2023.dbf");
    Database db;
    const ResultSet paid = db.query("SELECT NUMEPREN, SUMA FROM " + Database::table(tr.lines[0]));
    // One record only: of the whole register, just the added wood row is paid by the treasury.
    ASSERT_EQ(paid.rowCount(), 1);
    EXPECT_EQ(paid.text(0, "NUMEPREN"), "ANDREI PAUL");
    EXPECT_DOUBLE_EQ(paid.number(0, "SUMA"), 100.75);
    ToolRun noDate = runTool(QStringList{"treasury", data, "--out", out} + month);
    // Without --date the tool ends with code 2, distinct from the 1 given for refused data.
    EXPECT_EQ(noDate.code, 2);

    ToolRun dbf = runTool(QStringList{"persons-dbf", data, out + "/pers"} + month);
    ASSERT_EQ(dbf.code, 0) << dbf.err.toStdString();
    // The output name was passed without an extension; the tool adds .dbf and prints the full
    // path.
    EXPECT_EQ(dbf.lines, QStringList({out + "/pers.dbf"}));
    EXPECT_EQ(db.query("SELECT TIPC FROM " + Database::table(out + "/pers.dbf")).text(0, "TIPC"), "Electrica SOT");

    ToolRun ls = runTool(QStringList{"lists", data, "--out", out + "/lists", "--for-month", "1", "--for-year", "2024"} + month);
    ASSERT_EQ(ls.code, 0) << ls.err.toStdString();
    ASSERT_EQ(ls.lines.size(), 3);
    EXPECT_EQ(readWithOpenpyxl(ls.lines[0]).cell("ListaPers", "B6").toString(), "ALBU ION");
    // Month 1 from --for-month is written as the two-digit text 01, not as the number 1.
    EXPECT_EQ(readWithOpenpyxl(ls.lines[2]).cell("CSL", "M6").toString(), "01");
}

}  // namespace
