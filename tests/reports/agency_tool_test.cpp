// The report subcommands of focuvia-tool on the hand-worked register (the embedded
// templates and the data folder's models).
#include "reports/AgencyFixture.h"
#include "support/ToolProcess.h"
#include "xlsx/ReadBack.h"

#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::test;

namespace {

TEST(ReportTool, StatementAjpisAnpisAndF2201) {
    AgencyFixture fx;
    insertRegister(fx.db, fx.w(), registerRows());
    const QString data = fx.w().dataFolder;
    const QString out = fx.folders.path("out");

    ToolRun st = runTool({"statement", data, "--out", out + "/stat.xlsx", "--letters", "C", "E", "--period", "dec",
                          "--month", "12.2023"});
    ASSERT_EQ(st.code, 0) << st.err.toStdString();
    ReadBack rb = readWithOpenpyxl(out + "/stat.xlsx");
    EXPECT_EQ(rb.cell("Cumulat", "B11").toString(), "COSMA DAN");
    EXPECT_EQ(rb.cell("Cumulat", "D6").toString(), "dec");

    ToolRun aj = runTool({"ajpis", data, "--from", "01.11.2023", "--to", "31.12.2023", "--out", out, "--month", "12.2023"});
    ASSERT_EQ(aj.code, 0) << aj.err.toStdString();
    EXPECT_EQ(aj.lines.size(), 15);
    EXPECT_EQ(readWithOpenpyxl(out + "/ELECTRICA_AJPIS/Anexa3_21.xlsx").cell("RapStat", "F12").toInt(), 2);

    ToolRun bad = runTool({"ajpis", data, "--from", "01.12.2023", "--to", "01.11.2023", "--out", out, "--month", "12.2023"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains("Perioada incorecta!"));

    ToolRun bc = runTool({"bacau", data, "--out", out + "/bc", "--for-month", "3", "--for-year", "2024", "--month", "12.2023"});
    ASSERT_EQ(bc.code, 0) << bc.err.toStdString();
    EXPECT_TRUE(bc.lines.value(0).endsWith("ANEXA_3_SATNOU_MARTIE_2024.xlsx"));

    ToolRun an = runTool({"anpis", data, "--out", out + "/xml", "--month", "12.2023"});
    ASSERT_EQ(an.code, 0) << an.err.toStdString();
    EXPECT_EQ(an.lines, QStringList({out + "/xml/Date_12345678v2.xml"}));

    ToolRun f = runTool({"f2201", data, "--out", out + "/anaf", "--month", "12.2023"});
    EXPECT_EQ(f.code, 1);  // no members in Oameni: the message, no file
    EXPECT_TRUE(f.err.contains("Nu aveti nicio persoana pe luna curenta!") ||
                QString(f.lines.join("\n")).contains("Nu aveti nicio persoana pe luna curenta!"));
}

}  // namespace
