// Numbering of dispositions and dating of applications over a range of the working month.
#include "documents/Numbering.h"
#include "documents/DocsFixture.h"
#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfFile.h"
#include "support/Programs.h"

#include <QProcess>

using namespace focuvia;
using namespace focuvia::docs;
using namespace focuvia::test;

namespace {

// Checks which rows change when disposition numbers or application dates are given over a range of
// application numbers in one month. Six small applications of differing status show the rules row
// by row. A table of thousands of rows is then numbered twice, directly and through SQL UPDATEs,
// and the two files are compared as bytes. The last test runs the tool as a separate process,
// kills it at chosen writes and looks at what the table holds afterwards. The expected lists rest
// on the rows that SetUp adds, so a change there has to be carried into them.
class Numbering : public DocsFixture {
protected:
    // Applications 1..6 of the working month: 1-2 approved, 3 approved with modification,
    // 4 modified, 5 stopped, 6 rejected; application 1 also in another month.
    void SetUp() override {
        DocsFixture::SetUp();
        addApplication(1, 1);
        // Rows 2 and 6 start with a number and an older date, so a test can tell a kept number
        // from one just given and a blanked one from one that was empty before.
        addApplication(2, 2, {{"NR_DISP", "55"}, {"DATADISP", "2021-10-01"}});
        addApplication(3, 3, {{"CUMODIF", "X"}});
        addApplication(4, 4, {{"STATUT", "MODIFICAT"}});
        addApplication(5, 5, {{"STATUT", "INCETAT"}});
        addApplication(6, 6, {{"STATUT", "RESPINS"}, {"NR_DISP", "9"}, {"DATADISP", "2021-10-02"}});
        addApplication(7, 1, {{"LUNACRT", kOtherMonth}, {"NR_DISP", "77"}});
    }
    // Gives the numbers in row order, one entry for each of rows 1 to 6. Row 7, of the other
    // month, is left out and has to be checked on its own.
    QStringList numbers() {
        QStringList out;
        for (qint64 id = 1; id <= 6; ++id) out << column(id, "NR_DISP");
        return out;
    }
};

struct NumberingCase {
    const char* name;
    qint64 from, to, first;
    // Index into numberingEntries(), from 0 to 5, which picks the kind of application to number.
    int entry;
    // nrFix gives one number to the whole selection instead of counting up; delDisp blanks the
    // numbers and dates of the month's applications that are not selected.
    bool nrFix, delDisp;
    QStringList expected;  // NR_DISP of rows 1..6 afterwards
};

// In ApprovedSameNumber rows 1 and 2 both get 40, while row 3 is approved too but carries the X
// and stays empty. In DeleteOthers only rows 3 and 4 lie in the range and get 20 and 21, and rows
// 2 and 6 lose their 55 and 9.
const NumberingCase kCases[] = {
    {"AllConsecutive", 1, 5, 100, 0, false, false, {"100", "101", "102", "103", "104", "9"}},
    {"ApprovedSameNumber", 1, 6, 40, 1, true, false, {"40", "40", "", "", "", "9"}},
    {"ApprovedWithModification", 1, 6, 7, 2, false, false, {"", "55", "7", "", "", "9"}},
    {"Modified", 1, 6, 7, 3, false, false, {"", "55", "", "7", "", "9"}},
    {"Stopped", 1, 6, 7, 4, false, false, {"", "55", "", "", "7", "9"}},
    {"Rejected", 1, 6, 8, 5, false, false, {"", "55", "", "", "", "8"}},
    {"DeleteOthers", 3, 4, 20, 0, false, true, {"", "", "20", "21", "", ""}},
};

class NumberingCases : public Numbering, public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(NumberingCases, WritesTheRangeAndKeepsTheRest) {
    const NumberingCase& c = GetParam();
    // The input takes delDisp before nrFix, the reverse of the order in NumberingCase. Both are
    // bool, so swapping them would still compile and run the wrong case.
    NumberingInput in{c.from, c.to, c.first, QDate(2021, 11, 20), c.entry, c.delDisp, c.nrFix};
    ASSERT_FALSE(checkNumbering(in).has_value());
    numberDispositions(db, w, op, kMonth, in);
    EXPECT_EQ(numbers(), c.expected);
    for (qint64 id = 1; id <= 6; ++id) {
        const QString nr = column(id, "NR_DISP");
        const QString date = column(id, "DATADISP");
        // Number and date go together: a row without a number must have no date. The values 55 and
        // 9 come from SetUp and keep their old dates, so a case must not hand out either of them
        // as a new number.
        if (nr.isEmpty()) {
            EXPECT_TRUE(date.isEmpty()) << id;
        } else if (nr != "55" && nr != "9") {
            EXPECT_EQ(date, "2021-11-20") << id;
        }
    }
    EXPECT_EQ(column(7, "NR_DISP"), "77");  // another month is never touched
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Numerotare dispozitii");
    EXPECT_EQ(op.messages[0].text, "\rDispozitiile au fost numerotate.");
    EXPECT_EQ(op.progressTexts, QStringList{"Renumerotez ..."});
    EXPECT_FALSE(op.progressVisible);
}

// GoogleTest builds the test names from these strings, so each must be unique in the table and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Docs, NumberingCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberingEntries, ApprovedChecksTheFixedNumber) {
    ASSERT_EQ(numberingEntries().size(), 6);
    // Only the entry "Aprobate" has the fixed number ticked beforehand; the comparison has to hold
    // for the other five as false.
    for (int e = 0; e < 6; ++e) EXPECT_EQ(nrFixForEntry(e), numberingEntries()[e] == "Aprobate");
}

TEST(NumberingChecks, RefusesZerosAndReversedRanges) {
    struct C {
        qint64 from, to, first;
        const char* text;
        const char* field;
    } cases[] = {{0, 5, 1, "Numar incorect!", "NumericEdit1"},
                 {1, 0, 1, "Numar incorect!", "NumericEdit2"},
                 {1, 5, 0, "Numar incorect!", "NumericEdit3"},
                 {10, 2, 1, "Intervalul ales este incorect!", "NumericEdit1"}};
    for (const C& c : cases) {
        const auto p = checkNumbering({c.from, c.to, c.first, QDate(2021, 1, 1)});
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->text, c.text);
        EXPECT_EQ(p->field, c.field);
    }
    const auto d = checkDating({10, 2, QDate(2021, 1, 1)});
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->text, "Intervalul ales este incorect!");
    // A range of one number, with both ends equal, is accepted.
    EXPECT_FALSE(checkDating({2, 2, QDate(2021, 1, 1)}).has_value());
}

TEST_F(Numbering, DatesTheRangeOfTheWorkingMonthOnly) {
    // The result is the count of applications dated, here those numbered 2, 3 and 4. Both ends of
    // the range belong to it.
    EXPECT_EQ(setApplicationDates(db, w, op, kMonth, {2, 4, QDate(2021, 12, 3)}), 3);
    EXPECT_EQ(column(1, "DATACERE"), "2021-11-05");
    for (qint64 id : {2, 3, 4}) EXPECT_EQ(column(id, "DATACERE"), "2021-12-03");
    EXPECT_EQ(column(5, "DATACERE"), "2021-11-05");
    EXPECT_EQ(column(7, "DATACERE"), "2021-11-05");
    EXPECT_EQ(op.lastText(), "Cererilor specificate li s-a setat data.");
    EXPECT_EQ(op.messages.back().title, "Cereri");
}

TEST_F(Numbering, NumbersFollowTheApplicationNumbersNotTheOrderOfTheRows) {
    addApplication(11, 30);
    addApplication(12, 20);
    addApplication(13, 25);
    addApplication(14, 25);  // the same number as 13, entered after it
    // Sorted by application number the rows are 12 (20), 13 (25), 14 (25) and 11 (30), so they get
    // 7, 8, 9 and 10. The tie at 25 goes to the row entered first.
    EXPECT_EQ(numberDispositions(db, w, op, kMonth, {20, 30, 7, QDate(2021, 11, 20)}), 4);
    EXPECT_EQ(column(12, "NR_DISP"), "7");
    EXPECT_EQ(column(13, "NR_DISP"), "8");
    EXPECT_EQ(column(14, "NR_DISP"), "9");
    EXPECT_EQ(column(11, "NR_DISP"), "10");
    EXPECT_EQ(numbers(), (QStringList{"", "55", "", "", "", "9"}));  // outside the range: kept
}

TEST_F(Numbering, EmptySelectionStillSaysDone) {
    // No application has a number from 50 to 60, so nothing is written, and the closing message is
    // the same as after a real numbering.
    numberDispositions(db, w, op, kMonth, {50, 60, 1, QDate(2021, 11, 20)});
    EXPECT_EQ(numbers(), (QStringList{"", "55", "", "", "", "9"}));
    EXPECT_EQ(op.lastText(), "\rDispozitiile au fost numerotate.");
}

// The numbering as it was done through SQL alone, one UPDATE per step: the bytes it leaves
// in the table are what the direct write of the rows must leave too.
int numberThroughUpdates(Database& db, const QString& path, int monthKey, const NumberingInput& in) {
    const QString t = Database::table(path);
    // Blanks the whole month before the selection is made, even if the range then turns out to be
    // empty. The selected rows get their new values in the later UPDATE.
    if (in.delDisp) db.exec("UPDATE " + t + " SET NR_DISP='', DATADISP=NULL WHERE LUNACRT=?", {monthKey});
    // Indexed by in.entry, so the order must stay that of the numbering entries. The test for NULL
    // is needed because in SQL NULL<>'X' is not true, and an approved row with no mark at all
    // would drop out.
    const QString conditions[] = {"",
                                  "AND STATUT='APROBAT' AND (CUMODIF<>'X' OR CUMODIF IS NULL)",
                                  "AND STATUT='APROBAT' AND CUMODIF='X'",
                                  "AND STATUT='MODIFICAT'",
                                  "AND STATUT='INCETAT'",
                                  "AND STATUT='RESPINS'"};
    db.exec("CREATE TEMP TABLE ranked(id INTEGER PRIMARY KEY, nr TEXT)");
    // ROW_NUMBER starts at 1, so the -1 gives the first row firstDisp itself: from 50 the rows get
    // 50, 51, 52. With nrFix 0 is added and they all get 50. Ordering by rowid after NR_CERE
    // settles repeated application numbers, and a missing number fails both range conditions and
    // is never selected.
    db.exec("INSERT INTO temp.ranked SELECT rowid, CAST(?+" +
                QString(in.nrFix ? "0" : "ROW_NUMBER() OVER (ORDER BY NR_CERE, rowid)-1") + " AS TEXT) FROM " + t +
                " WHERE LUNACRT=? AND NR_CERE>=? AND NR_CERE<=? " + conditions[in.entry],
            {in.firstDisp, monthKey, in.from, in.to});
    const int n = db.scalar("SELECT COUNT(*) FROM temp.ranked").toInt();
    // With nothing selected no UPDATE is run at all, so only the blanking above can have changed
    // the table.
    if (n > 0)
        db.exec("UPDATE " + t + " SET NR_DISP=(SELECT nr FROM temp.ranked WHERE id=" + t +
                    ".rowid), DATADISP=? WHERE rowid IN (SELECT id FROM temp.ranked)",
                {in.date.toString(Qt::ISODate)});
    db.exec("DROP TABLE temp.ranked");
    return n;
}

struct SameBytesCase {
    const char* name;
    int month;
    NumberingInput in;
    bool finds;  // some application is numbered
};

// A month in which the fixture below puts no rows, for the case where even the blanking has
// nothing to change.
constexpr int kEmptyMonth = kMonth - 5;
const QDate kDay(2021, 11, 25);
// Application numbers in the large table run from 1 to 1500, so 1 to 2000 takes in the whole month
// and 5000 to 6000 finds none.
const SameBytesCase kSameBytes[] = {
    {"AllOfTheMonth", kMonth, {1, 2000, 1, kDay, 0, false, false}, true},
    {"ApprovedInARange", kMonth, {100, 900, 50, kDay, 1, false, false}, true},
    {"ApprovedWithModificationDeletingTheRest", kMonth, {1, 2000, 7, kDay, 2, true, false}, true},
    {"ModifiedOneNumber", kMonth, {200, 1200, 33, kDay, 3, false, true}, true},
    {"StoppedOneNumberDeletingTheRest", kMonth, {1, 2000, 5, kDay, 4, true, true}, true},
    {"RejectedDeletingTheRest", kMonth, {300, 700, 1, kDay, 5, true, false}, true},
    {"NoApplicationInTheRange", kMonth, {5000, 6000, 1, kDay, 0, false, false}, false},
    {"NoApplicationInTheRangeDeletingTheRest", kMonth, {5000, 6000, 1, kDay, 0, true, false}, false},
    {"MonthWithoutApplications", kEmptyMonth, {1, 2000, 1, kDay, 0, true, false}, false},
};

class NumberingBytes : public DocsFixture, public ::testing::WithParamInterface<SameBytesCase> {
protected:
    // 4,300 rows (enough for the table's lookups and its record of the rows a change
    // rewrote): three in four of the working month, the statuses and the modification
    // mark mixed, repeated and missing application numbers, numbers and dates already
    // given, and every thirteenth row deleted.
    void SetUp() override {
        DocsFixture::SetUp();
        const QString t = Database::table(w.table("Cereri"));
        // Row 21 shows the mix: working month, application number 21*37%1500+1 = 778, approved,
        // marked X, already numbered V21. Numbers repeat after 1500 rows, so rows 1 and 1501 both
        // have 38 and the order within a tie is tested too.
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<4300) "
                "INSERT INTO " + t + " (NRCRT, LUNACRT, SUBSEMN, NR_CERE, STATUT, CUMODIF, NR_DISP, DATADISP) "
                "SELECT i, CASE WHEN i%4=0 THEN ? ELSE ? END, 'Titular ' || i, "
                "CASE WHEN i%97=0 THEN NULL ELSE (i*37)%1500+1 END, "
                "CASE i%5 WHEN 0 THEN 'APROBAT' WHEN 1 THEN 'APROBAT' WHEN 2 THEN 'MODIFICAT' WHEN 3 THEN 'INCETAT' "
                "ELSE 'RESPINS' END, CASE WHEN i%7=0 THEN 'X' ELSE '' END, "
                "CASE WHEN i%3=0 THEN 'V' || i ELSE '' END, CASE WHEN i%3=0 THEN '2021-10-01' END FROM n",
                {kOtherMonth, kMonth});
        db.exec("DELETE FROM " + t + " WHERE NRCRT%13=0");
    }
};

// Reads the header's change counter, stored lowest byte first: 2C 01 00 00 gives 300. Joining
// single bytes makes the result independent of the machine's byte order and of alignment.
uint32_t changeMark(const QByteArray& table) {
    const auto* p = reinterpret_cast<const unsigned char*>(table.constData()) + dbf::DbfFile::kChangeMarkAt;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST_P(NumberingBytes, LeaveTheBytesOfTheUpdates) {
    const SameBytesCase& c = GetParam();
    const QString table = w.table("Cereri");
    const QString copy = w.dataFile("CereriUpdate.dbf");
    const QByteArray before = readFile(table);
    // The copy is taken before either run, so both ways start from the same bytes and any
    // difference comes from the writing.
    ASSERT_TRUE(QFile::copy(table, copy));
    Database other;
    const int expected = numberThroughUpdates(other, copy, c.month, c.in);
    EXPECT_EQ(numberDispositions(db, w, op, c.month, c.in), expected);
    const QByteArray direct = readFile(table), updated = readFile(copy);
    ASSERT_EQ(direct.size(), updated.size());
    // Here both ways make at most one change: only the numbering, or only the blanking when no
    // application is found. The header must then agree as well.
    if (!c.in.delDisp || expected == 0) {
        EXPECT_TRUE(direct == updated) << "the table differs from the one the UPDATEs left";
    } else {
        // Blanking the rest and numbering are one change here where the UPDATEs made two:
        // the header counts one change and records the rows of both; every other byte is
        // the same.
        EXPECT_EQ(direct.mid(dbf::DbfFile::kChangedLastAt + 4), updated.mid(dbf::DbfFile::kChangedLastAt + 4));
        EXPECT_EQ(direct.left(dbf::DbfFile::kChangedFirstAt), updated.left(dbf::DbfFile::kChangedFirstAt));
        EXPECT_EQ(changeMark(direct), changeMark(before) + 1);
        EXPECT_EQ(changeMark(updated), changeMark(before) + 2);
    }
    // A change that touches no row must leave the file as it was, header included. That holds for
    // the empty month even with delDisp set, while an empty range in a month with rows still
    // blanks them.
    if (c.month == kEmptyMonth || (expected == 0 && !c.in.delDisp)) EXPECT_TRUE(direct == before);
    else EXPECT_FALSE(direct == before);
    // Keeps a case from passing for the wrong reason, such as a range that was meant to match rows
    // and matches none.
    EXPECT_EQ(expected > 0, c.finds);
    EXPECT_TRUE(dbf::checkTable(table).problems.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Docs, NumberingBytes, ::testing::ValuesIn(kSameBytes),
                         [](const auto& info) { return std::string(info.param.name); });

// focuvia-tool number on a data folder, killed after `kill` row writes (0: not killed).
// True when it was killed.
bool numberKilledAfter(const QString& data, int kill) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With 0 the variable is not added, and the run is expected to end normally.
    if (kill > 0) env.insert("FOCUVIA_DBF_CRASH_AFTER_WRITES", QString::number(kill));
    p.setProcessEnvironment(env);
    p.start(toolPath(), {"number", data, "--from", "10", "--to", "30", "--first", "100", "--date", "20.12.2021",
                         "--delete", "--month", "12.2021"});
    EXPECT_TRUE(p.waitForFinished(60000));
    // Looked at before the exit code, which means nothing for a process that crashed.
    if (p.exitStatus() == QProcess::CrashExit) return true;
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return false;
}

TEST(NumberingKilled, LeavesTheMonthWhollyOldOrWhollyNew) {
    ASSERT_TRUE(isBuilt(toolPath()));
    TestFolders folders;
    const QString data = folders.workplace().dataFolder;
    QDir().mkpath(data);
    auto tool = [&](const QStringList& args) {
        QProcess p;
        p.start(toolPath(), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    tool({"init", data});
    // 40 applications of 12.2021, each with a number already: 21 get new numbers, the
    // other 19 lose theirs, all in one change
    tool({"sql", "--repeat", "40", data,
          "INSERT INTO Cereri (NRCRT, LUNACRT, NR_CERE, SUBSEMN, STATUT, NR_DISP, DATADISP) "
          "VALUES (? + 1, 24263, ? + 1, ?, 'APROBAT', ?, '2021-10-01')",
          "{i}", "{i}", "Titular {i}", "V{i}"});
    const QString table = Database::resolvePath(data + "/Cereri.dbf");
    const QByteArray before = readFile(table);
    // One run to the end gives the new state that the killed runs are compared with. If it
    // equalled the old one, the checks below could not tell the two apart.
    ASSERT_FALSE(numberKilledAfter(data, 0));
    const QByteArray after = readFile(table);
    ASSERT_NE(after, before);
    // each row write is a point to be killed at; then the header, then the log's rows
    for (int kill : {1, 2, 20, 39, 40, 41, 42, 43}) {
        // Puts the old table back, so that each kill starts from the same state and not from what
        // the run before it left.
        ASSERT_TRUE(writeFile(table, before));
        const bool killed = numberKilledAfter(data, kill);
        tool({"sql", data, "SELECT COUNT(*) FROM Cereri"});  // the next use rolls a journal back
        const QByteArray now = readFile(table);
        EXPECT_FALSE(QFileInfo::exists(dbf::DbfFile::journalPath(table))) << kill;
        EXPECT_TRUE(dbf::checkTable(table).problems.isEmpty()) << kill;
        // The 40 row writes and the header make 41 writes. A kill at any of the tried points up to
        // 41 must bring the old month back, even though at 40 every row had been written. From 42
        // on the change may already stand, so old and new are both accepted, but never a mixture.
        if (kill <= 41) {
            EXPECT_TRUE(killed) << kill;
            EXPECT_TRUE(now == before) << "killed after " << kill << " writes, the month is not as it was";
        } else {
            EXPECT_TRUE(now == before || now == after) << "killed after " << kill << " writes, the month is torn";
        }
    }
}

}  // namespace
