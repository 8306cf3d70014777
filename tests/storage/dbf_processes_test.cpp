// Several processes on one table, and processes killed in the middle of a change. The
// other processes are focuvia-tool runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <memory>

#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfFile.h"
#include "storage/sql/Database.h"
#include "support/Programs.h"
#include "support/TestFolders.h"

using namespace focuvia;

namespace {

using focuvia::test::isBuilt;
using focuvia::test::toolPath;

// Returns as soon as the start is requested, without waiting, so a caller can have several tools
// running at once. The caller owns the process and must wait for it before reading its exit code
// or output. A QProcess destroyed while its program still runs kills it, so a test that stops
// early leaves no tool behind.
std::unique_ptr<QProcess> startTool(const QStringList& args, const QStringList& env = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Each entry is NAME=value, split at the first '=' only, so a value may itself contain '='.
    // The entries are added to the inherited environment and replace variables of the same name.
    for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p->setProcessEnvironment(e);
    p->start(toolPath(), args);
    return p;
}

// %1 is the full path of the file, used as a quoted table name. QString::arg fills it in.
const char* kCreate =
    "CREATE TABLE \"%1\" (NRCRT DECIMAL(12,0), PROC DECIMAL(3,0), NR DECIMAL(6,0), SUBSEMN CHAR(32), STATUT "
    "CHAR(10))";

// Every row can be checked from its own columns: process 3 at run 17 writes NRCRT 300017, PROC 3,
// NR 17 and SUBSEMN P3-17. A row mixed from two writes breaks one of these equalities. The numbers
// of two processes cannot meet while the run number stays below 100000.
TEST(Processes, EightAppendersBesideAnUpdaterAndAReader) {
    ASSERT_TRUE(isBuilt(toolPath()));
    test::TestFolders folders;
    const QString data = folders.workplace().dataFolder;
    QDir().mkpath(data);
    const QString table = data + "/Cereri.dbf";
    Database db;
    db.exec(QString(kCreate).arg(table));
    const QStringList env = {"FOCUVIA_DBF_NOSYNC=1", "FOCUVIA_LOCK_TIMEOUT_MS=60000"};
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int p = 1; p <= 8; ++p)
        procs.push_back(
            startTool({"sql", "--repeat", "2000", data,
                       "INSERT INTO Cereri (NRCRT, PROC, NR, SUBSEMN) VALUES (? * 100000 + ?, ?, ?, ?)",
                       QString::number(p), "{i}", QString::number(p), "{i}", QString("P%1-{i}").arg(p)},
                      env));
    // Rewrites rows in place while others append, but touches only STATUT, which the reader's
    // check leaves out. The table is spelled cereri here and CERERI below, so the tool must find
    // Cereri.dbf whatever the case.
    procs.push_back(startTool(
        {"sql", "--repeat", "150", data, "UPDATE cereri SET STATUT = ? WHERE PROC = 3", "U{i}"}, env));
    // Must stay the last process added: its output is taken from procs.back() further down.
    procs.push_back(
        startTool({"sql", "--repeat", "150", data,
                   "SELECT COUNT(*), SUM(NRCRT <> PROC * 100000 + NR OR SUBSEMN <> 'P' || PROC || '-' || NR) "
                   "FROM CERERI"},
                  env));
    // The processes already run side by side, so waiting for them in turn does not put them in
    // sequence. The limit of 180 seconds counts anew for each wait.
    for (auto& p : procs) {
        ASSERT_TRUE(p->waitForFinished(180000)) << "a process did not end";
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    // the reader saw only whole rows, and never fewer than before
    const QStringList lines =
        QString::fromUtf8(procs.back()->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Each of the 150 runs prints a header line and one row, so the rows stand at the odd indexes.
    ASSERT_EQ(lines.size(), 300);
    int last = 0;
    for (int i = 1; i < lines.size(); i += 2) {
        const QStringList cells = lines[i].split(',');
        ASSERT_EQ(cells.size(), 2) << lines[i].toStdString();
        EXPECT_GE(cells[0].toInt(), last);
        last = cells[0].toInt();
        // SUM over a table that still has no rows is NULL, printed as an empty cell. Once there
        // are rows, each torn one adds 1.
        EXPECT_TRUE(cells[1].isEmpty() || cells[1] == "0") << "torn row seen: " << lines[i].toStdString();
    }
    const ResultSet r = db.query(
        "SELECT COUNT(*), COUNT(DISTINCT NRCRT), "
        "SUM(NRCRT <> PROC * 100000 + NR OR SUBSEMN <> 'P' || PROC || '-' || NR) FROM " +
        Database::table(table));
    EXPECT_EQ(r.integer(0, r.columns()[0]), 16000);
    // 8 processes times 2000 rows. As many distinct numbers as rows means no append was lost or
    // written over another.
    EXPECT_EQ(r.integer(0, r.columns()[1]), 16000);
    EXPECT_EQ(r.integer(0, r.columns()[2]), 0);
    EXPECT_TRUE(dbf::checkTable(table).problems.isEmpty());
}

// One statement run against a table of 50 rows with STATUT 'VECHI', and the state the next open
// must find.
struct CrashCase {
    const char* name;
    const char* statement;
    int killAfter;  // row writes before the process dies
    bool survives;  // the statement ends before that many writes
    int newRows;    // rows with STATUT = 'NOU' afterwards
    int totalRows;
};

class Crash : public ::testing::TestWithParam<CrashCase> {};

// Fills the table, lets the tool run the statement with a kill set, then opens the table again and
// compares its rows with the case. The tool runs as a separate process because its death must not
// take the test with it.
TEST_P(Crash, LeavesAllOrNothing) {
    ASSERT_TRUE(isBuilt(toolPath()));
    const CrashCase& c = GetParam();
    test::TestFolders folders;
    const QString data = folders.workplace().dataFolder;
    QDir().mkpath(data);
    const QString table = data + "/Cereri.dbf";
    {
        // The inner scope closes this handle before the tool starts, so the open after the crash
        // is a fresh one and has to do the recovery.
        Database db;
        db.exec(QString(kCreate).arg(table));
        for (int i = 1; i <= 50; ++i)
            db.exec("INSERT INTO " + Database::table(table) + " VALUES (?, 1, ?, ?, 'VECHI')",
                    {i, i, QString("N%1").arg(i)});
    }
    auto p = startTool({"sql", data, c.statement},
                       {QString("FOCUVIA_DBF_CRASH_AFTER_WRITES=%1").arg(c.killAfter)});
    ASSERT_TRUE(p->waitForFinished(60000));
    if (c.survives) {
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    } else {
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit) << "the process was not killed";
    }
    Database db;  // the next open rolls the journal back
    const ResultSet r = db.query("SELECT COUNT(*), SUM(STATUT = 'NOU') FROM " + Database::table(table));
    EXPECT_EQ(r.integer(0, r.columns()[0]), c.totalRows);
    EXPECT_EQ(r.integer(0, r.columns()[1]), c.newRows);
    // Holds for a statement that completed as well as for one undone: neither may leave a journal
    // behind.
    EXPECT_FALSE(QFileInfo::exists(dbf::DbfFile::journalPath(table)));
    EXPECT_TRUE(dbf::checkTable(table).problems.isEmpty());
}

// With 50 rows, an UPDATE killed at write 50 or 51 is still undone whole. The INSERT ... SELECT
// differs: at 20 writes the new rows are not yet counted and are dropped, while at 51, after 50
// rows and the count, they stand and the total is 100, although the process was killed. The DELETE
// matches 40 rows and dies at the 20th.
const CrashCase kCrashes[] = {
    {"UpdateAfterFirstRow", "UPDATE Cereri SET STATUT = 'NOU'", 1, false, 0, 50},
    {"UpdateHalfway", "UPDATE Cereri SET STATUT = 'NOU'", 25, false, 0, 50},
    {"UpdateAllRowsNoHeader", "UPDATE Cereri SET STATUT = 'NOU'", 50, false, 0, 50},
    {"UpdateBeforeJournalRemoved", "UPDATE Cereri SET STATUT = 'NOU'", 51, false, 0, 50},
    {"UpdateCompletes", "UPDATE Cereri SET STATUT = 'NOU'", 1000, true, 50, 50},
    {"DeleteHalfway", "DELETE FROM Cereri WHERE NR > 10", 20, false, 0, 50},
    {"InsertSelectHalfway", "INSERT INTO Cereri SELECT NRCRT + 100, PROC, NR, SUBSEMN, 'NOU' FROM Cereri", 20,
     false, 0, 50},
    {"InsertSelectCounted", "INSERT INTO Cereri SELECT NRCRT + 100, PROC, NR, SUBSEMN, 'NOU' FROM Cereri", 51,
     false, 50, 100},
};
// The name of a case becomes part of the test name, as in
// Kills/Crash.LeavesAllOrNothing/UpdateHalfway, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Kills, Crash, ::testing::ValuesIn(kCrashes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Standard error is appended to standard output, so an exact comparison of the result also proves
// that the tool reported no error.
QString runTool(const QStringList& args, int* code) {
    auto p = startTool(args);
    p->waitForFinished(60000);
    *code = p->exitCode();
    return QString::fromUtf8(p->readAllStandardOutput()) + QString::fromUtf8(p->readAllStandardError());
}

TEST(Tool, SqlPrintsCsvAndCountsChangedRows) {
    ASSERT_TRUE(isBuilt(toolPath()));
    test::TestFolders folders;
    const QString data = folders.workplace().dataFolder;
    QDir().mkpath(data);
    Database db;
    db.exec("CREATE TABLE " + Database::table(data + "/LOG.DBF") +
            " (IDLOG DECIMAL(10,0), DATAL DATE, ACTIUNE CHAR(40), SUMA DECIMAL(8,2))");
    int code = -1;
    // The date goes in day first and comes back below as 2024-01-02. The text holds a comma and
    // quotes, so the later SELECT must quote the cell and double the quotes inside it.
    EXPECT_EQ(runTool({"sql", data, "INSERT INTO log VALUES (?, ?, ?, ?)", "1", "02.01.2024", "Şters, \"x\"",
                       "2.5"},
                      &code),
              "1\n");
    EXPECT_EQ(code, 0);
    runTool({"sql", data, "INSERT INTO Log (IDLOG) VALUES (2)"}, &code);
    EXPECT_EQ(runTool({"sql", data, "SELECT * FROM LOG ORDER BY IDLOG"}, &code),
              QString::fromUtf8("IDLOG,DATAL,ACTIUNE,SUMA\n1,2024-01-02,\"Şters, \"\"x\"\"\",2.5\n2,,,\n"));
    // A query that finds nothing still prints its header line.
    EXPECT_EQ(runTool({"sql", data, "SELECT IDLOG FROM log WHERE IDLOG > 5"}, &code), "IDLOG\n");
    EXPECT_EQ(runTool({"sql", data, "UPDATE log SET SUMA = 1"}, &code), "2\n");
    runTool({"sql", data, "SELECT * FROM Nimic"}, &code);
    EXPECT_EQ(code, 1);
}

TEST(Tool, CheckReportsEveryDamagedTable) {
    ASSERT_TRUE(isBuilt(toolPath()));
    test::TestFolders folders;
    const QString data = folders.workplace().dataFolder;
    QDir().mkpath(data);
    {
        // Closed before the files are damaged and removed: on Windows a removed file that
        // is still open keeps its name in the folder until its last handle closes, so a
        // table this test still held would be listed by the tool.
        Database db;
        db.exec("CREATE TABLE " + Database::table(data + "/Bun.dbf") + " (A CHAR(5))");
        db.exec("INSERT INTO " + Database::table(data + "/Bun.dbf") + " VALUES ('x')");
        db.exec("CREATE TABLE " + Database::table(data + "/Scurt.dbf") + " (A CHAR(5))");
        db.exec("INSERT INTO " + Database::table(data + "/Scurt.dbf") + " VALUES ('x')");
    }
    QByteArray b = test::readFile(data + "/Scurt.dbf");
    // Byte 4 is the lowest byte of the record count in the header. The file holds one row and now
    // claims three.
    b[4] = 3;
    test::writeFile(data + "/Scurt.dbf", b);
    test::writeFile(data + "/Rau.DBF", "not a table");
    // The table itself stays sound; the mere presence of a journal beside it must be reported as
    // an interrupted change.
    test::writeFile(dbf::DbfFile::journalPath(data + "/Bun.dbf"), "partial");
    int code = -1;
    const QString out = runTool({"check", data}, &code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.contains("Bun.dbf") && out.contains("modificare intrerupta")) << out.toStdString();
    EXPECT_TRUE(out.contains("Scurt.dbf\" este deteriorata: declara 3 inregistrari, dar fisierul are doar 1 intregi"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("Rau.DBF")) << out.toStdString();
    QFile::remove(dbf::DbfFile::journalPath(data + "/Bun.dbf"));
    QFile::remove(data + "/Rau.DBF");
    QFile::remove(data + "/Scurt.dbf");
    // With the journal gone Bun.dbf passes again, so the earlier check had left its row alone. The
    // exact match also shows that no other file is listed.
    EXPECT_EQ(runTool({"check", data}, &code), "OK Bun.dbf (1 inregistrari, 0 sterse)\n");
    EXPECT_EQ(code, 0);
}

// A deleted row is only marked and stays in the file, so the two counts add up to 4 throughout: 3
// and 1, then 1 and 3. The wording changes with the number, stearsa for one deleted row and sterse
// otherwise. The test keeps its own handle open while the tool checks the table.
TEST(Tool, CheckCountsLiveAndDeletedRowsApart) {
    if (toolPath().isEmpty()) GTEST_SKIP() << "focuvia-tool not built";
    test::TestFolders folders;
    const QString data = folders.workplace().dataFolder;
    QDir().mkpath(data);
    Database db;
    const QString t = Database::table(data + "/Cereri.dbf");
    db.exec("CREATE TABLE " + t + " (A CHAR(5))");
    for (const char* v : {"a", "b", "c", "d"}) db.exec("INSERT INTO " + t + " VALUES (?)", {QString(v)});
    db.exec("DELETE FROM " + t + " WHERE A = 'b'");
    int code = -1;
    EXPECT_EQ(runTool({"check", data}, &code), "OK Cereri.dbf (3 inregistrari, 1 stearsa)\n");
    db.exec("DELETE FROM " + t + " WHERE A IN ('c', 'd')");
    EXPECT_EQ(runTool({"check", data}, &code), "OK Cereri.dbf (1 inregistrari, 3 sterse)\n");
    EXPECT_EQ(code, 0);
}

}  // namespace
