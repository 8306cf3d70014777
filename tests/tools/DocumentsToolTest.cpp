// focuvia-tool's document commands end to end on a fresh data folder: numbering, the
// separate dispositions and the referats, with their usage and empty-range failures.
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using focuvia::test::runTool;
using focuvia::test::ToolRun;

namespace {

// The steps run on one data folder and each reads what the step before left there: init creates
// the tables, the insert adds requests, numbering gives them disposition numbers, and the listings
// pick rows by those numbers. The order therefore matters, and the exit codes that later steps
// depend on are ASSERTs, so a failed step ends the test.
TEST(DocumentsTool, NumbersThenListsDispositionsAndReferats) {
    ASSERT_TRUE(focuvia::test::isBuilt(focuvia::test::toolPath()));
    focuvia::test::TestFolders folders;
    const QString data = folders.workplace().dataFolder;
    QDir().mkpath(data);
    const ToolRun init = runTool({"init", data});
    ASSERT_EQ(init.code, 0);
    // init writes the shipped models beside the tables
    for (const char* m : {"Stabilire.rtf", "Referat.rtf"}) {
        EXPECT_TRUE(init.out.contains(QString("creat: ") + m)) << init.out.toStdString();
        ASSERT_EQ(focuvia::test::readFile(data + "/" + m),
                  focuvia::test::readFile(QStringLiteral(FOCUVIA_SOURCE_DIR) + "/resources/files/models/" + m));
    }
    // The later commands find these rows through --month 12.2021, so the LUNACRT stored here and
    // that month have to change together.
    const ToolRun ins = runTool({"sql", "--repeat", "3", data,
                                 "INSERT INTO Cereri (NRCRT, LUNACRT, NR_CERE, SUBSEMN, CNP, STATUT, CUANTUM, NR_LUNI,"
                                 " TOTAL, SUMAL, SUMAG, SUMAE, SUMAT, DATACERE) VALUES (?, 24263, ?, ?, '1800101120015',"
                                 " 'APROBAT', 200, 5, 1000, 0, 0, 0, 0, '2021-11-05')",
                                 "{i}", "{i}", "Titular {i}"});
    ASSERT_EQ(ins.code, 0) << ins.err.toStdString();

    const QStringList month{"--month", "12.2021"};
    // Requests 1 and 2 get the numbers 10 and 11, which is why the listing below asks for 10 to
    // 11.
    ToolRun r = runTool(QStringList{"number", data, "--from", "1", "--to", "2", "--first", "10", "--date", "20.12.2021"} +
                        month);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "2");

    const QString out = folders.path("disp.rtf");
    r = runTool(QStringList{"dispositions", data, "--status", "APROBAT", "--from", "10", "--to", "11", "--start",
                            "01.01.2022", "--out", out} + month);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), out);
    const QByteArray doc = focuvia::test::readFile(out);
    // The page break stands only between documents, so two dispositions give one break.
    EXPECT_EQ(doc.count("\r\n\\par \\page\r\n"), 1);
    EXPECT_TRUE(doc.contains("Titular 1,") && doc.contains("Titular 2,") && !doc.contains("Titular 0"));
    EXPECT_TRUE(doc.contains("nr. 10 / 20.12.2021"));

    r = runTool(QStringList{"referats", data, "--from", "0", "--to", "2", "--out", folders.path("ref.rtf")} + month);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The range 0 to 2 covers three requests, hence two breaks.
    EXPECT_EQ(focuvia::test::readFile(folders.path("ref.rtf")).count("\\page"), 2);

    // The inserted rows are all APROBAT, so RESPINS matches nothing; the command must fail without
    // leaving an output file.
    r = runTool(QStringList{"dispositions", data, "--status", "RESPINS", "--from", "1", "--to", "5", "--start",
                            "01.01.2022", "--out", folders.path("x.rtf")} + month);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Nu exista nici un numar de dipozitie in intervalul 1 - 5 !")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(folders.path("x.rtf")));

    // A refused command line ends with code 2, while a reversed range ends with 1, as the empty
    // one above does.
    EXPECT_EQ(runTool({"dispositions", data, "--status", "NIMIC"}).code, 2);
    EXPECT_EQ(runTool({"number", data, "--from", "5", "--to", "1", "--first", "1", "--date", "01.01.2022"}).code, 1);
}

}  // namespace
