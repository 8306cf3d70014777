// Table creation, the upgrades of older data folders, counters seeded from the tables,
// and the weekly packing.
#include "core/Platform.h"
#include "core/Settings.h"
#include "storage/Counters.h"
#include "storage/Queries.h"
#include "storage/Tables.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::writeFile;

namespace {

// Each test works on the real tables of a test folder through one Database: it creates them,
// changes rows, layout, version or locks, runs a start-up step and reads the outcome back from the
// tables, the settings or the files on disk. CreateMissingTables comes first, except where a test
// builds an old Cereri table beforehand or runs prepareDataFolder on a new folder. Upgrading,
// seeding counters and packing then act on what is there, and several tests run the step twice to
// show that it does nothing more or tries again. The parameterised fixtures derive from this one
// and share its folder and helpers.
class Tables : public ::testing::Test {
protected:
    const Workplace& w() const { return dirs.workplace(); }
    Settings settings() const { return Settings(w()); }
    QString cereri() const { return Database::table(w().table("Cereri")); }
    // Turns each column into text such as "STATUT C(10,0)" in form, so that comparing two lists
    // checks name, type, width, decimals and order at once, and a failure prints readable columns.
    QStringList names(const QList<ColumnDef>& cols) const {
        QStringList n;
        for (const ColumnDef& c : cols) n << QString("%1 %2(%3,%4)").arg(c.name).arg(c.type).arg(c.width).arg(c.decimals);
        return n;
    }
    // Sets just the identifier and a dummy name; the other columns stay unset, which the ColumnMax
    // test needs for its all-null column.
    void insertCereri(qint64 nrcrt) {
        db.exec("INSERT INTO " + cereri() + " (NRCRT, SUBSEMN) VALUES (?, ?)", {nrcrt, "X"});
    }

    test::TestFolders dirs;
    // Declared after dirs, so it is destroyed first, while the folder object still exists.
    Database db;
};

TEST_F(Tables, EmptyFolderGetsTheThreeTablesOnce) {
    const QStringList created = CreateMissingTables(db, w());
    // ASSERT stops the test here, because the next lines index the list. The order of creation is
    // checked too.
    ASSERT_EQ(created.size(), 3);
    EXPECT_EQ(QFileInfo(created[0]).fileName(), "LOG.DBF");
    EXPECT_EQ(QFileInfo(created[1]).fileName(), "Cereri.dbf");
    EXPECT_EQ(QFileInfo(created[2]).fileName(), "Oameni.dbf");
    EXPECT_EQ(names(db.columns(w().table("Cereri"))), names(cereriColumns()));
    EXPECT_EQ(names(db.columns(w().table("Oameni"))), names(oameniColumns()));
    EXPECT_EQ(names(db.columns(w().table("Log"))), names(logColumns()));
    // The comparison above uses cereriColumns() on both sides, so a column dropped from that
    // definition would go unnoticed without this fixed count.
    EXPECT_EQ(cereriColumns().size(), 48);
    EXPECT_TRUE(CreateMissingTables(db, w()).isEmpty());
}

// The layout of an older program: one holder column TITULAR, STATUT of 8 characters.
QList<ColumnDef> oldCereriColumns() {
    QList<ColumnDef> cols;
    for (const ColumnDef& c : cereriColumns()) {
        // Derived from the current layout, so columns added later also show up in the old one;
        // only the six holder columns are left out.
        if (QStringList{"TITG", "CNPG", "TITE", "CNPE", "TITT", "CNPT"}.contains(c.name)) continue;
        cols << (c.name == "STATUT" ? ColumnDef::text("STATUT", 8) : c);
        if (c.name == "SUMAL") cols << ColumnDef::text("TITULAR", 32);
    }
    return cols;
}

TEST_F(Tables, OldLayoutGetsHolderColumnsAndWideStatut) {
    db.createTable(w().table("Cereri"), oldCereriColumns());
    // The three holder cases: a name of its own, a blank one and a null one. The last two must
    // fall back to the applicant in SUBSEMN.
    const QVariantList rows[] = {
        {1, "POPESCU ION", "1800101223344", "POPESCU MARIA", "APROBAT"},
        {2, "IONESCU ANA", "2800101223344", "", "INCETAT"},
        {3, "DOBRE VASILE", "1700101223344", QVariant(), "RESPINS"},
    };
    for (const QVariantList& r : rows)
        db.exec("INSERT INTO " + cereri() + " (NRCRT, SUBSEMN, CNP, TITULAR, STATUT) VALUES (?, ?, ?, ?, ?)", r);
    // Cereri already exists and keeps its old layout; this adds the tables missing around it
    // before the upgrade.
    CreateMissingTables(db, w());
    const UpgradeReport report = UpgradeTables(db, w());
    EXPECT_TRUE(report.holdersAdded);
    EXPECT_TRUE(report.statutWidened) << report.statutError.toStdString();

    const QList<ColumnDef> cols = db.columns(w().table("Cereri"));
    QStringList colNames;
    for (const ColumnDef& c : cols) colNames << c.name;
    for (const char* n : {"TITG", "CNPG", "TITE", "CNPE", "TITT", "CNPT"}) EXPECT_TRUE(colNames.contains(n)) << n;
    EXPECT_FALSE(colNames.contains("TITULAR"));
    for (const ColumnDef& c : cols)
        if (c.name == "STATUT") EXPECT_EQ(c.width, 10);

    // MODIFICAT has nine characters, one more than the old width of 8, so reading it back whole
    // proves that the widened column really stores it.
    db.exec("UPDATE " + cereri() + " SET STATUT=? WHERE NRCRT=?", {"MODIFICAT", 1});
    const ResultSet r = db.query("SELECT NRCRT, TITE, CNPE, STATUT, SUBSEMN FROM " + cereri() + " ORDER BY NRCRT");
    ASSERT_EQ(r.rowCount(), 3);
    EXPECT_EQ(r.text(0, "TITE"), "POPESCU MARIA");
    EXPECT_EQ(r.text(1, "TITE"), "IONESCU ANA");
    EXPECT_EQ(r.text(2, "TITE"), "DOBRE VASILE");
    // The fallback takes the applicant's CNP along with the name.
    EXPECT_EQ(r.text(1, "CNPE"), "2800101223344");
    EXPECT_EQ(r.text(0, "STATUT"), "MODIFICAT");
    EXPECT_EQ(r.text(1, "STATUT"), "INCETAT");
    EXPECT_EQ(r.text(2, "SUBSEMN"), "DOBRE VASILE");

    // A second start finds nothing left to do.
    const UpgradeReport again = UpgradeTables(db, w());
    // The flags tell what this call did, not what the table looks like, so both are false on an
    // upgraded table.
    EXPECT_FALSE(again.holdersAdded);
    EXPECT_FALSE(again.statutWidened);
}

TEST_F(Tables, StatutWideningThatFailsIsTriedAgainAtTheNextStart) {
    QList<ColumnDef> cols = cereriColumns();
    for (ColumnDef& c : cols)
        if (c.name == "STATUT") c.width = 8;
    db.createTable(w().table("Cereri"), cols);
    insertCereri(1);
    CreateMissingTables(db, w());
    {
        // The block ends the life of this handle, and with it the lock, before the second upgrade
        // needs the table for itself.
        platform::File other;  // another workstation has Cereri open
        ASSERT_TRUE(other.open(w().table("Cereri"), platform::File::ReadOnly));
        ASSERT_TRUE(other.tryLock(0, 0, platform::File::Shared));
        const UpgradeReport busy = UpgradeTables(db, w());
        EXPECT_FALSE(busy.statutWidened);
        // A busy table is reported in the result and does not stop the start.
        EXPECT_FALSE(busy.statutError.isEmpty());
    }
    // The widening has to depend on the column's width and not on the stored version, or the
    // failed attempt would never be repeated.
    const UpgradeReport later = UpgradeTables(db, w());  // data version already current
    EXPECT_TRUE(later.statutWidened) << later.statutError.toStdString();
    EXPECT_EQ(db.query("SELECT NRCRT FROM " + cereri()).rowCount(), 1);
}

struct VersionCase {
    const char* stored;  // nullptr: no value
    bool annexes;        // Anexa14..17 replaced
    bool inquiry;        // ModelAncheta2.rtf replaced
};

// Tables is already a gtest Test, so just the parameter interface is added; TestWithParam would
// bring in a second Test base.
class Versions : public Tables, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(Versions, ModelsOfOlderVersionsAreReplaced) {
    const VersionCase& c = GetParam();
    CreateMissingTables(db, w());
    if (c.stored) ASSERT_TRUE(settings().write("SERVER", "Versiune", c.stored));
    // The upper-case name checks that spelling as well. Stabilire.rtf belongs to neither group and
    // must survive every case.
    for (const char* f : {"Anexa14.xlsx", "ANEXA17.XLSX", "ModelAncheta2.rtf", "Stabilire.rtf"})
        ASSERT_TRUE(writeFile(w().dataFile(f), "old"));
    int extracted = 0;
    // The callback counts and writes nothing, so a model removed by the upgrade stays missing and
    // can be checked below.
    UpgradeTables(db, w(), [&] { ++extracted; });
    // Holds for every case: even 1.0050 ends up as 1.0046, with no model replaced.
    EXPECT_EQ(settings().read("SERVER", "Versiune"), "1.0046");
    EXPECT_EQ(!QFileInfo::exists(w().dataFile("Anexa14.xlsx")), c.annexes);
    EXPECT_EQ(!QFileInfo::exists(w().dataFile("ANEXA17.XLSX")), c.annexes);
    EXPECT_EQ(!QFileInfo::exists(w().dataFile("ModelAncheta2.rtf")), c.inquiry);
    EXPECT_TRUE(QFileInfo::exists(w().dataFile("Stabilire.rtf")));
    // One extraction per replaced group: 2 without a version, 1 for 1.0020, 0 for 1.0034.
    EXPECT_EQ(extracted, int(c.annexes) + int(c.inquiry));
}

// Text that is no version counts as older than all. The pair 1.0013 and 1.0014 pins the limit for
// the annexes; for the inquiry model it lies above 1.0020 and at most at 1.0034.
INSTANTIATE_TEST_SUITE_P(Cases, Versions,
                         ::testing::Values(VersionCase{nullptr, true, true}, VersionCase{"abc", true, true},
                                           VersionCase{"1.0013", true, true}, VersionCase{"1.0014", false, true},
                                           VersionCase{"1.0020", false, true}, VersionCase{"1.0034", false, false},
                                           VersionCase{"1.0046", false, false}, VersionCase{"1.0050", false, false}));

// Counters after a restore or an import: raised to the table's largest identifier + 1,
// never lowered below what the settings file held.
struct SeedCase {
    const char* stored;  // nullptr: missing
    qint64 rows;         // largest NRCRT (0: empty table)
    // The larger of rows + 1 and the stored value: 57 rows with 30 stored give 58, with 100 stored
    // give 100.
    qint64 first;        // first NextId after the start
};

class Seed : public Tables, public ::testing::WithParamInterface<SeedCase> {};

TEST_P(Seed, CountersOnlyGrow) {
    const SeedCase& c = GetParam();
    CreateMissingTables(db, w());
    // For 57 the identifiers are 1, 28 and 57; for 0 the table stays empty.
    if (c.rows > 0)
        for (qint64 id : {qint64(1), c.rows / 2, c.rows}) insertCereri(id);
    if (c.stored) SetCounter(settings(), "NRCRT", QString(c.stored).toLongLong());
    SeedCounters(db, w());
    EXPECT_EQ(NextId(settings(), "NRCRT"), QString::number(c.first));
    // NextId also advances the counter, so a second call must give the following number.
    EXPECT_EQ(NextId(settings(), "NRCRT"), QString::number(c.first + 1));
    // No rows went into the other tables, so their counters start at 1 whatever NRCRT holds.
    EXPECT_EQ(PeekCounter(settings(), "NROM"), 1);
    EXPECT_EQ(PeekCounter(settings(), "IDLOG"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Seed,
                         ::testing::Values(SeedCase{nullptr, 57, 58}, SeedCase{"30", 57, 58}, SeedCase{"58", 57, 58},
                                           SeedCase{"100", 57, 100}, SeedCase{nullptr, 0, 1},
                                           SeedCase{"40", 0, 40}));

TEST_F(Tables, ColumnMaxOfEmptyAndFilledTables) {
    CreateMissingTables(db, w());
    EXPECT_EQ(ColumnMax(db, w().table("Cereri"), "NRCRT"), 0);
    // The largest value is neither first nor last, so taking an end row would fail.
    for (qint64 id : {5, 57, 12}) insertCereri(id);
    EXPECT_EQ(ColumnMax(db, w().table("Cereri"), "NRCRT"), 57);
    EXPECT_EQ(ColumnMax(db, w().table("Cereri"), "LUNACRT"), 0);  // all null
}

TEST_F(Tables, FillDistinctListsNonBlankValuesInOrder) {
    CreateMissingTables(db, w());
    // VASLUI comes twice and before BARLAD, so both the removal of duplicates and the sorting
    // show.
    const QVariantList rows[] = {{1, "VASLUI", 10}, {2, "", 10}, {3, "BARLAD", 10}, {4, "VASLUI", 11}, {5, QVariant(), 10}};
    for (const QVariantList& r : rows)
        db.exec("INSERT INTO " + cereri() + " (NRCRT, LOCALIT, LUNACRT) VALUES (?, ?, ?)", r);
    EXPECT_EQ(FillDistinct(db, w().table("Cereri"), "", "LOCALIT"), (QStringList{"BARLAD", "VASLUI"}));
    // A filter of spaces counts as no filter.
    EXPECT_EQ(FillDistinct(db, w().table("Cereri"), "   ", "LOCALIT"), (QStringList{"BARLAD", "VASLUI"}));
    EXPECT_EQ(FillDistinct(db, w().table("Cereri"), "LUNACRT=?", "LOCALIT", {11}), QStringList{"VASLUI"});
}

class Packing : public Tables {
protected:
    void SetUp() override {
        CreateMissingTables(db, w());
        for (qint64 id : {1, 2, 3}) insertCereri(id);
        // Deleting a DBF row only marks it; the space stays in the file until the table is packed.
        db.exec("DELETE FROM " + cereri() + " WHERE NRCRT=?", {2});
    }
    // A new QFileInfo for each call, since one object may cache the size it read earlier.
    qint64 fileSize() const { return QFileInfo(w().table("Cereri")).size(); }
};

TEST_F(Packing, OncePerWeekFromSaturday) {
    const QDate friday(2023, 11, 3), saturday(2023, 11, 4);
    ASSERT_EQ(friday.dayOfWeek(), 5);
    EXPECT_EQ(WeekNumber(saturday), WeekNumber(friday) + 1);
    // Counted in days from this date, itself a Saturday, the Friday is 45233 and the Saturday
    // 45234, which is 6462 times 7; so the week turns between them.
    EXPECT_EQ(WeekNumber(QDate(1899, 12, 30)), 0);

    const qint64 before = fileSize();
    int steps = 0;
    const PackReport first = PackTablesWeekly(db, w(), friday, [&](int) { ++steps; });
    EXPECT_TRUE(first.due);
    // Tables with nothing to remove count as packed too and are listed in compact as well.
    EXPECT_EQ(first.packed.size(), 3);
    // only Cereri had a deleted row: Oameni and the change log are left as they were
    ASSERT_EQ(first.compact.size(), 2);
    EXPECT_FALSE(first.compact[0].endsWith("Cereri.dbf") || first.compact[1].endsWith("Cereri.dbf"));
    EXPECT_TRUE(first.weekRecorded);
    EXPECT_EQ(steps, 3);
    EXPECT_LT(fileSize(), before);  // the deleted row is gone from the file
    EXPECT_EQ(settings().readNumber("CONST", "LASTPACK"), WeekNumber(friday) * 10000);

    EXPECT_FALSE(PackTablesWeekly(db, w(), friday).due);
    // Just one day later, yet due: the calendar week decides, not seven days since the last
    // packing.
    EXPECT_TRUE(PackTablesWeekly(db, w(), saturday).due);
}

TEST_F(Packing, ATableInUseIsSkippedAndTheWeekNotRecorded) {
    const QDate day(2023, 11, 3);
    // Another workstation reading Oameni: a shared lock over the whole file.
    platform::File other;
    ASSERT_TRUE(other.open(w().table("Oameni"), platform::File::ReadOnly));
    ASSERT_TRUE(other.tryLock(0, 0, platform::File::Shared));
    const PackReport r = PackTablesWeekly(db, w(), day);
    EXPECT_TRUE(r.due);
    // One locked table does not keep the other two from being packed.
    EXPECT_EQ(r.packed.size(), 2);
    ASSERT_EQ(r.skipped.size(), 1);
    EXPECT_TRUE(r.skipped[0].endsWith("Oameni.dbf"));
    // Recording the week now would make the next start skip Oameni until the following Saturday.
    EXPECT_FALSE(r.weekRecorded);
    EXPECT_EQ(settings().readNumber("CONST", "LASTPACK"), 0);
    // The lock must be gone before the retry, which goes through all three tables again.
    other.close();
    const PackReport next = PackTablesWeekly(db, w(), day);  // the next start tries again
    EXPECT_EQ(next.packed.size(), 3);
    EXPECT_TRUE(next.weekRecorded);
}

TEST_F(Tables, PrepareDataFolderRunsTheStartUpSteps) {
    // A copy, because w() is const; both folders point to the new place so that nothing touches
    // the fixture's own data.
    Workplace fresh = w();
    fresh.dataFolder = fresh.localDataFolder = dirs.path("Noua");
    Database db2;
    int extracted = 0, lastMax = 0;
    PrepareHooks hooks;
    hooks.extractMissingFiles = [&] { ++extracted; };
    hooks.progress = [&](int, int max) { lastMax = max; };
    const PrepareReport r = prepareDataFolder(fresh, db2, hooks);
    EXPECT_EQ(r.created.size(), 3);
    EXPECT_EQ(extracted, 3);  // both model upgrades of a folder without version, then the start-up step
    EXPECT_EQ(lastMax, 6);
    EXPECT_TRUE(r.pack.weekRecorded);
    EXPECT_EQ(Settings(fresh).read("SERVER", "Versiune"), "1.0046");
    EXPECT_EQ(Settings(fresh).read("INDEX", "NRCRT"), "1");
    const PrepareReport again = prepareDataFolder(fresh, db2, hooks);
    EXPECT_TRUE(again.created.isEmpty());
    EXPECT_FALSE(again.pack.due);
    // The version is current by now, so only the start-up step extracts: 3 + 1.
    EXPECT_EQ(extracted, 4);
}

}  // namespace
