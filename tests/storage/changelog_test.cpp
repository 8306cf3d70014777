// The change log: entries written with bound values and cut to their columns, trimming
// to the last thousand entries.
#include "core/Settings.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"
#include "storage/Tables.h"
#include "support/Programs.h"
#include "support/TestFolders.h"

#include <QProcess>

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace focuvia;

namespace {

// Exercises writing and trimming the log on real tables in the test's own folder. AddLog takes an
// IDLOG from the shared counter and appends a row; TrimLog copies the oldest rows into one archive
// table per year and then deletes them, leaving at most 1001. The fixture creates the tables
// before each test, since AddLog does not, and reads the rows back in IDLOG order. The trimming
// tests insert rows directly to choose identifiers and dates, then compare the log with its
// archives.
class ChangeLog : public ::testing::Test {
protected:
    void SetUp() override { CreateMissingTables(db, w()); }
    const Workplace& w() const { return dirs.workplace(); }
    QString log() const { return Database::table(w().table("Log")); }
    ResultSet entries() { return db.query("SELECT * FROM " + log() + " ORDER BY IDLOG"); }
    // Sorted and with duplicates kept, so comparing it with an expected list reveals both lost and
    // doubled entries.
    QList<qint64> archived(int year) {
        QList<qint64> out;
        const ResultSet r =
            db.query("SELECT IDLOG FROM " + Database::table(LogArchivePath(w(), year)) + " ORDER BY IDLOG");
        for (int i = 0; i < r.rowCount(); ++i) out << r.integer(i, "IDLOG");
        return out;
    }

    test::TestFolders dirs;
    Database db;
};

TEST_F(ChangeLog, EntryHoldsIdDateTimeActionAndOperator) {
    const QDateTime when(QDate(2023, 11, 3), QTime(14, 5, 33));
    AddLog(db, w(), "Pornire program", when);
    AddLog(db, w(), "Inchidere Program.");
    const ResultSet r = entries();
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.integer(0, "IDLOG"), 1);
    EXPECT_EQ(r.integer(1, "IDLOG"), 2);
    EXPECT_EQ(r.text(0, "DATAL"), "2023-11-03");
    EXPECT_EQ(r.text(0, "ORA"), "14:05:33");
    // No time was given for the second entry, so the clock supplied it and only its shape can be
    // checked.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(r.text(1, "ORA")).hasMatch());
    EXPECT_EQ(r.text(0, "ACTIUNE"), "Pornire program");
    EXPECT_EQ(r.text(0, "UTILIZATOR"), "TESTPC - tester");
    EXPECT_EQ(PeekCounter(Settings(w()), "IDLOG"), 3);
    // An entry whose IDLOG was taken beforehand leaves the stored counter alone ...
    AddLogWithId(db, w(), 90, "Adaugare Cerere 1 - X", when);
    const ResultSet again = entries();
    ASSERT_EQ(again.rowCount(), 3);
    EXPECT_EQ(again.integer(2, "IDLOG"), 90);
    EXPECT_EQ(again.text(2, "ACTIUNE"), "Adaugare Cerere 1 - X");
    EXPECT_EQ(again.text(2, "ORA"), "14:05:33");
    EXPECT_EQ(Settings(w()).read("INDEX", "IDLOG"), "3");
    // ... but the next take never hands out a value the log holds.
    EXPECT_EQ(PeekCounter(Settings(w()), "IDLOG"), 91);
}

// Texts are stored exactly as given (quotes and SQL punctuation included), cut to the
// width of their columns.
struct TextCase {
    QString action;
    QString operatorText;
    QString storedAction;
    QString storedOperator;
};

class LogTexts : public ChangeLog, public ::testing::WithParamInterface<TextCase> {};

TEST_P(LogTexts, StoredUnchangedOrCut) {
    const TextCase& c = GetParam();
    // Set before AddLog, which takes the operator's text from the workplace and not from an
    // argument.
    dirs.workplace().operatorText = c.operatorText;
    AddLog(db, w(), c.action);
    const ResultSet r = entries();
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.text(0, "ACTIUNE"), c.storedAction);
    EXPECT_EQ(r.text(0, "UTILIZATOR"), c.storedOperator);
}

// ACTIUNE holds 120 characters and UTILIZATOR 16: 119 b's followed by cd lose only the d, and
// CALCULATOR-BIROU1 is cut just before its 1. Sixteen u's fit exactly and stay whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogTexts,
    ::testing::Values(
        TextCase{"Adaugare Cerere 12 - POPESCU \"ION\"", "PC - ana", "Adaugare Cerere 12 - POPESCU \"ION\"", "PC - ana"},
        TextCase{"x'); DELETE FROM Log; --", "a'b\"c;", "x'); DELETE FROM Log; --", "a'b\"c;"},
        TextCase{"Stergere Cerere 5/01.11.2023 - O'BRIEN % _ ?", "?", "Stergere Cerere 5/01.11.2023 - O'BRIEN % _ ?", "?"},
        TextCase{QString(130, 'A'), "CALCULATOR-BIROU1 - administrator", QString(120, 'A'), "CALCULATOR-BIROU"},
        TextCase{QString(119, 'b') + "cd", QString(16, 'u'), QString(119, 'b') + "c", QString(16, 'u')}));

TEST_F(ChangeLog, AddLogIntoMissingTableThrows) {
    Workplace other = w();
    other.dataFolder = dirs.path("Empty");
    // The folder exists and only the table is absent, so it is the missing table that makes AddLog
    // throw.
    QDir().mkpath(other.dataFolder);
    EXPECT_THROW(AddLog(db, other, "x"), StorageError);
}

struct TrimCase {
    int entries;
    int deleted;
    // Lowest IDLOG left in the log; not compared when no row remains.
    qint64 firstKept;
};

class Trim : public ChangeLog, public ::testing::WithParamInterface<TrimCase> {};

// Both ends are included; the list is empty when last is below first.
QList<qint64> ids(qint64 first, qint64 last) {
    QList<qint64> out;
    for (qint64 i = first; i <= last; ++i) out << i;
    return out;
}

class TrimArchive : public ChangeLog {
protected:
    // Writes the row without AddLog, so identifier and date can be chosen freely and the counter
    // does not move. An empty QVariant gives a row without a date.
    void add(int id, const QVariant& date) {
        db.exec("INSERT INTO " + log() + " (IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR) VALUES (?, ?, ?, ?, ?)",
                {id, date, "10:00:00", QString("a%1").arg(id), "PC"});
    }
};

TEST_P(Trim, KeepsTheLastThousandAndOne) {
    const TrimCase& c = GetParam();
    for (int id = 1; id <= c.entries; ++id)
        db.exec("INSERT INTO " + log() + " (IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR) VALUES (?, ?, ?, ?, ?)",
                {id, "2023-11-03", "10:00:00", QString("a%1").arg(id), "PC"});
    EXPECT_EQ(TrimLog(db, w()), c.deleted);
    const ResultSet r = entries();
    ASSERT_EQ(r.rowCount(), c.entries - c.deleted);
    if (r.rowCount()) {
        EXPECT_EQ(r.integer(0, "IDLOG"), c.firstKept);
        EXPECT_EQ(r.integer(r.rowCount() - 1, "IDLOG"), c.entries);
    }
    // What went is kept, once each, in the archive of its year.
    if (c.deleted == 0) {
        // A trim with nothing to delete creates no archive.
        EXPECT_TRUE(LogArchiveYears(w()).isEmpty());
    } else {
        EXPECT_EQ(LogArchiveYears(w()), QList<int>{2023});
        EXPECT_EQ(archived(2023), ids(1, c.deleted));
    }
}

// The limit is 1001 rows: 1001 entries lose none, 1002 lose one and then begin at 2, and 1500 lose
// 499 and begin at 500.
INSTANTIATE_TEST_SUITE_P(Cases, Trim,
                         ::testing::Values(TrimCase{0, 0, 0}, TrimCase{999, 0, 1}, TrimCase{1000, 0, 1},
                                           TrimCase{1001, 0, 1}, TrimCase{1002, 1, 2}, TrimCase{1500, 499, 500}));

TEST_F(TrimArchive, EachYearHasItsArchiveAndAnEntryWithoutDateGoesToThisYear) {
    for (int id = 1; id <= 1200; ++id)
        add(id, id <= 50 ? QVariant("2022-12-31") : id == 60 ? QVariant() : QVariant("2023-01-02"));
    // 1200 - 1001 = 199 entries go. The date passed in stands for today, which fixes the year 2024
    // for entry 60, the one without a date.
    EXPECT_EQ(TrimLog(db, w(), QDate(2024, 5, 1)), 199);
    EXPECT_EQ(LogArchiveYears(w()), (QList<int>{2022, 2023, 2024}));
    EXPECT_EQ(archived(2022), ids(1, 50));
    QList<qint64> y2023 = ids(51, 199);
    y2023.removeAll(60);
    EXPECT_EQ(archived(2023), y2023);
    EXPECT_EQ(archived(2024), QList<qint64>{60});
    const ResultSet kept = db.query("SELECT ACTIUNE FROM " + Database::table(LogArchivePath(w(), 2022)) +
                                    " WHERE IDLOG=7");
    EXPECT_EQ(kept.text(0, "ACTIUNE"), "a7");
}

TEST_F(TrimArchive, ATrimStoppedAfterItsCopyDoesNotDoubleAnEntry) {
    for (int id = 1; id <= 1500; ++id) add(id, "2023-11-03");
    // The copy of a trim that stopped before its deletion.
    db.createTable(LogArchivePath(w(), 2023), logColumns());
    db.exec("INSERT INTO " + Database::table(LogArchivePath(w(), 2023)) + " SELECT * FROM " + log() +
            " WHERE IDLOG<=100");
    // Entries 1 to 100 are in the archive already, yet all 499 are deleted from the log; only 101
    // to 499 still need copying.
    EXPECT_EQ(TrimLog(db, w()), 499);
    EXPECT_EQ(archived(2023), ids(1, 499));
}

TEST_F(TrimArchive, TwoWorkstationsTrimmingAtOnceNeitherLoseNorDoubleAnEntry) {
    for (int id = 1; id <= 1500; ++id) add(id, "2023-11-03");
    db.reset();
    QProcess a, b;
    // Both are started before either is waited for, so that their trims can overlap.
    a.start(test::toolPath(), {"init", w().dataFolder});
    b.start(test::toolPath(), {"init", w().dataFolder});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    // Had each process deleted 499 rows of its own, only 502 would be left.
    EXPECT_EQ(entries().rowCount(), 1001);
    EXPECT_EQ(entries().integer(0, "IDLOG"), 500);
    EXPECT_EQ(archived(2023), ids(1, 499));
}

}  // namespace
