// The report subcommands of focuvia-tool on the hand-worked register (the embedded
// templates and the data folder's models).
#include "reports/AgencyFixture.h"
#include "reports/verify/Verify.h"
#include "support/ToolProcess.h"
#include "xlsx/ReadBack.h"
#include "support/Programs.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::test;

namespace {

// Each command runs as its own process on the same data folder, and is judged by its exit code,
// its output lines and the files it leaves.
TEST(ReportTool, StatementAjpisAnpisAndF2201) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    AgencyFixture fx;
    insertRegister(fx.db, fx.w(), registerRows());
    const QString data = fx.w().dataFolder;
    const QString out = fx.folders.path("out");

    // Letters C to E leave out ALBU and BARBU, so COSMA opens the list. The period text is copied
    // into the heading as given.
    ToolRun st = runTool({"statement", data, "--out", out + "/stat.xlsx", "--letters", "C", "E", "--period", "dec",
                          "--month", "12.2023"});
    ASSERT_EQ(st.code, 0) << st.err.toStdString();
    ReadBack rb = readWithOpenpyxl(out + "/stat.xlsx");
    EXPECT_EQ(rb.cell("Cumulat", "B11").toString(), "COSMA DAN");
    EXPECT_EQ(rb.cell("Cumulat", "D6").toString(), "dec");

    ToolRun aj = runTool({"ajpis", data, "--from", "01.11.2023", "--to", "31.12.2023", "--out", out, "--month", "12.2023"});
    ASSERT_EQ(aj.code, 0) << aj.err.toStdString();
    // One output line per file made, the same 15 files as in the test of the package itself.
    EXPECT_EQ(aj.lines.size(), 15);
    EXPECT_EQ(readWithOpenpyxl(out + "/ELECTRICA_AJPIS/Anexa3_21.xlsx").cell("RapStat", "F12").toInt(), 2);

    // A start after the end is a usage error with exit code 2, unlike exit code 1 for a report
    // that couldn't be made.
    ToolRun bad = runTool({"ajpis", data, "--from", "01.12.2023", "--to", "01.11.2023", "--out", out, "--month", "12.2023"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains("Perioada incorecta!"));

    ToolRun bc = runTool({"bacau", data, "--out", out + "/bc", "--for-month", "3", "--for-year", "2024", "--month", "12.2023"});
    ASSERT_EQ(bc.code, 0) << bc.err.toStdString();
    // value(0) gives an empty text when there is no output, so the check fails instead of
    // crashing.
    EXPECT_TRUE(bc.lines.value(0).endsWith("ANEXA_3_SATNOU_MARTIE_2024.xlsx"));

    ToolRun an = runTool({"anpis", data, "--out", out + "/xml", "--month", "12.2023"});
    ASSERT_EQ(an.code, 0) << an.err.toStdString();
    // The file name is built from the institution's SIRUES, 12345678.
    EXPECT_EQ(an.lines, QStringList({out + "/xml/Date_12345678v2.xml"}));

    ToolRun f = runTool({"f2201", data, "--out", out + "/anaf", "--month", "12.2023"});
    EXPECT_EQ(f.code, 1);  // no members in Oameni: the message, no file
    // The message is accepted on either output stream.
    EXPECT_TRUE(f.err.contains("Nu aveti nicio persoana pe luna curenta!") ||
                QString(f.lines.join("\n")).contains("Nu aveti nicio persoana pe luna curenta!"));
}

// The report commands never ask: the check's errors are counted on standard error and the
// report is made; --strict stops them with exit 1 before anything is written.
TEST(ReportTool, ErrorsOfTheCheckAreCountedAndStrictStops) {
    AgencyFixture fx;
    insertRegister(fx.db, fx.w(), registerRows());
    // One application without an address: an error however the rest of the month stands.
    fx.db.exec("UPDATE " + Database::table(fx.w().table("Cereri")) + " SET ADRESA='' WHERE NRCRT=1");
    // The expected count comes from the same check run in this process, so the test holds even
    // when rules are added to it.
    const int errors =
        verify::errorCount(verify::verifyMonth(fx.db, fx.w(), verify::monthInput(fx.settings, "12.2023")));
    // Without at least one error --strict would have nothing to stop, and the checks below would
    // mean nothing.
    ASSERT_GT(errors, 0);
    const QString counted = QString("Verificare date luna 12.2023: %1 %2").arg(errors).arg(errors == 1 ? "eroare" : "erori");
    // The last use of db in this test, before the tool processes start on the same data folder.
    fx.db.reset();
    const QString data = fx.w().dataFolder;
    const QString out = fx.folders.path("out");

    // Without --strict the errors are reported on standard error while the output still names just
    // the file, so a script reading the output isn't disturbed.
    ToolRun an = runTool({"anpis", data, "--out", out + "/xml", "--month", "12.2023"});
    ASSERT_EQ(an.code, 0) << an.err.toStdString();
    EXPECT_EQ(an.lines, QStringList({out + "/xml/Date_12345678v2.xml"}));
    EXPECT_TRUE(an.err.contains(counted)) << an.err.toStdString();

    // A fresh output folder is needed, because the run before has already left this file in xml.
    ToolRun strict = runTool({"anpis", data, "--out", out + "/xml2", "--month", "12.2023", "--strict"});
    EXPECT_EQ(strict.code, 1);
    EXPECT_TRUE(strict.lines.isEmpty());
    EXPECT_TRUE(strict.err.contains(counted)) << strict.err.toStdString();
    EXPECT_TRUE(strict.err.contains("Raportul nu a fost facut (--strict)."));
    EXPECT_FALSE(QFileInfo::exists(out + "/xml2/Date_12345678v2.xml"));

    ToolRun aj = runTool({"ajpis", data, "--from", "01.11.2023", "--to", "31.12.2023", "--out", out + "/aj",
                          "--month", "12.2023", "--strict"});
    EXPECT_EQ(aj.code, 1);
    EXPECT_TRUE(aj.lines.isEmpty());
    // The stop comes before the report folder is prepared, so not even an empty one is left
    // behind.
    EXPECT_FALSE(QFileInfo::exists(out + "/aj/ELECTRICA_AJPIS"));

    // Each command gets its own output folder. f2201 also ends with 1 when the month has no
    // persons, so the counted errors are checked besides the exit code.
    for (const QString& command : {QString("f2201"), QString("suppliers")}) {
        ToolRun r = runTool({command, data, "--out", out + "/" + command, "--month", "12.2023", "--strict"});
        EXPECT_EQ(r.code, 1) << command.toStdString();
        EXPECT_TRUE(r.lines.isEmpty()) << command.toStdString();
        EXPECT_TRUE(r.err.contains(counted)) << command.toStdString();
        // isEmpty() is also true for a folder that doesn't exist, so it doesn't matter whether the
        // tool created it before stopping.
        EXPECT_TRUE(QDir(out + "/" + command).isEmpty()) << command.toStdString();
    }
    // Kept out of the loop because this command takes a date as well.
    ToolRun tr = runTool({"treasury", data, "--date", "15.12.2023", "--out", out + "/tr", "--month", "12.2023", "--strict"});
    EXPECT_EQ(tr.code, 1);
    EXPECT_TRUE(tr.err.contains(counted)) << tr.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out + "/tr/Electrica_Trezorerie"));
}

}  // namespace
