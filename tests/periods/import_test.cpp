// The imports from VMG and ASF backups: small sibling archives are built here from tables
// with the columns those programs keep, then imported into a data folder.
#include "core/Settings.h"
#include "periods/import/Import.h"
#include "periods/import/Vx3Archive.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"
#include "storage/Tables.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::FakeOperator;
using focuvia::test::RecordedMessage;
using focuvia::test::TestFolders;

namespace {

// The three short helpers keep the column lists below readable. Text is 30 wide unless a width is
// given, and a number is 10 wide without decimals, so money columns have to ask for N(name, 10,
// 2).
ColumnDef C(const char* n, int w = 30) { return ColumnDef::text(n, w); }
ColumnDef N(const char* n, int w = 10, int d = 0) { return ColumnDef::number(n, w, d); }
ColumnDef D(const char* n) { return ColumnDef::date(n); }

// Values go in by position: the first of a row lands in the first column of cols, and so on. A row
// therefore needs exactly as many values as there are columns, in the same order. Names are
// written into the SQL text, values are bound to the question marks.
void makeTable(Database& db, const QString& path, const QList<ColumnDef>& cols, const std::vector<QVariantList>& rows) {
    db.createTable(path, cols);
    QStringList names, marks;
    for (const ColumnDef& c : cols) {
        names << c.name;
        marks << "?";
    }
    for (const QVariantList& r : rows)
        db.exec("INSERT INTO " + Database::table(path) + " (" + names.join(", ") + ") VALUES (" + marks.join(", ") +
                    ")",
                r);
}

// The files are packed in name order, which makes Anchete.dbf the first entry.
// FailuresChangeNothing counts on that when it overwrites a byte at a fixed offset, so a new table
// that sorts earlier would move its target.
QString packArchive(const QString& folder, const QString& archive) {
    QStringList files;
    for (const QString& f : QDir(folder).entryList(QDir::Files, QDir::Name)) files << folder + "/" + f;
    vx3::writeArchive(files, archive);
    return archive;
}

// A QVariant without a value, used in the rows for an amount that was never filled in. The VMG
// test expects such an amount to count as nothing in a sum: 60 + 40 + null gives 100.
const QVariant null;

// VMG: application 10 approved with two inquiries and two members, 11 rejected.
QString vmgArchive(const TestFolders& tf, bool withFlat = true, const QString& name = "vmg.KP4") {
    // The archive name is part of the source folder's name, so one test can build vmg.KP4,
    // again.KP4 and noflat.KP4 side by side without their tables meeting.
    const QString src = tf.path("vmg-src-" + name);
    QDir().mkpath(src);
    Database db;
    // APART has to stay at index 10, counted from 0: the withFlat switch below removes that
    // position from the columns and from the rows.
    QList<ColumnDef> cereri = {N("IDCERERE"), N("CERENR"), D("CEREDATA"), C("NUME"), C("CNP", 13), C("STR"),
                               C("STRNR", 10), C("BLOC", 10), C("SCARA", 10), C("ETAJ", 10), C("APART", 10),
                               C("LOCALIT"), N("NRMEMBRI", 5), N("VENITP", 10, 2), N("VENITV", 10, 2),
                               N("VENITA", 10, 2), C("STCIV", 2), C("SITSCOL", 2), C("ASF", 1), C("STARE", 12)};
    // The double space in the first name is deliberate, as the import is expected to store POPESCU
    // ION with one. Street and number are empty there, so the address has to be made from block 7
    // and flat 12 alone.
    std::vector<QVariantList> rows = {
        {10, 77, "2023-10-02", "POPESCU  ION", "1800101123456", "", "", "7", "", "", "12", "SAT MARE", 2, 100, 50.5,
         null, "C", "", "X", "APROBATA"},
        {11, 78, "2023-10-03", "RESPINS VASILE", "1700101123456", "Morii", "1", "", "", "", "", "SAT MARE", 1, 0, 0,
         0, "N", "", "", "RESPINSA"},
    };
    // The column and its value must go together, otherwise makeTable would bind one value too
    // many. The result is an intact archive whose Cereri table lacks one column.
    if (!withFlat) {
        cereri.removeAt(10);
        for (auto& r : rows) r.removeAt(10);
    }
    makeTable(db, src + "/Cereri.dbf", cereri, rows);
    // Both inquiries belong to application 10 and carry neither a date nor an id, so just their
    // row order makes the second the later one. They differ in both other columns, which shows in
    // NRCAM and ASIG which one was taken.
    makeTable(db, src + "/Anchete.dbf", {N("IDCERERE"), N("NRCAMERE", 3), N("POL", 1)}, {{10, 2, 0}, {10, 3, 1}});
    // The applicant is stored after the partner, with the lower IDOM and RUDACOD, so an import
    // that kept the file order would put the members the wrong way round.
    makeTable(db, src + "/Oameni.dbf",
              {N("IDCERERE"), N("IDOM"), C("NUME"), C("CNPDATA", 13), N("CUANTUMV", 10, 2), N("CUANTUMP", 10, 2),
               N("CUANTUMA", 10, 2), N("RUDACOD", 2), C("PRESTEAZA", 2)},
              {{10, 2, "POPESCU ANA", "2810101123456", 50.5, 0, 0, 3, ""},
               {10, 1, "POPESCU ION", "1800101123456", 60, 40, null, 1, ""},
               {11, 3, "RESPINS VASILE", "1700101123456", 0, 0, 0, 1, ""}});
    return packArchive(src, tf.path(name));
}

// ASF: application 20 active with inquiries of 01.03 and 01.05, 21 active without any
// inquiry, 22 stopped.
QString asfArchive(const TestFolders& tf) {
    // Folder and archive names are fixed here, unlike in vmgArchive, so a second call with the
    // same TestFolders would work on the same paths. A test that needs the archive twice keeps the
    // returned path, as AsfAgain does.
    const QString src = tf.path("asf-src");
    QDir().mkpath(src);
    Database db;
    makeTable(db, src + "/Cereri.dbf",
              {N("IDCERERE"), N("CERENR"), D("CEREDATA"), C("NUME"), C("CNP", 13), C("STRADA"), C("STRNR", 10),
               C("BLOC", 10), C("SCARA", 10), C("ETAJ", 10), C("APT", 10), C("LOCALIT"), C("STCIV", 2),
               C("SITSCOL", 2), C("L416", 1), N("NRCAMERE", 3), C("ASIG", 1), C("STARE", 12)},
              {{20, 5, "2024-02-10", "MARIN ELENA", "2900101123456", "Lunga", "5", "", "", "", "", "ORAS", "V", "S",
                "", 2, "X", "ACTIVA"},
               {21, 6, "2024-02-11", "FARA ANCHETA", "2900101123457", "", "", "", "", "", "", "ORAS", "", "", "", 1,
                "", "ACTIVA"},
               {22, 7, "2024-02-12", "INCETAT ION", "1900101123458", "", "", "", "", "", "", "ORAS", "", "", "", 1,
                "", "INCETATA"}});
    // Inquiry 300 belongs to the stopped application 22, so that one can be left out for its state
    // alone. Application 21 is the opposite case, active but with no row here.
    makeTable(db, src + "/Anchete.dbf", {N("IDANCHET"), N("IDCERERE"), D("LADATA"), N("TMEMBRI", 3)},
              {{200, 20, "2024-03-01", 3}, {201, 20, "2024-05-01", 2}, {300, 22, "2024-03-01", 1}});
    // The two inquiries of application 20 have different households: 200 has three people with 200
    // in total, 201 has two with 320. A mix-up therefore shows in the names, the count and the
    // income. In 201 the applicant comes second, so the order has to come from RUDACOD.
    makeTable(db, src + "/Oameni.dbf",
              {N("IDCERERE"), N("IDANCHET"), C("NUME"), C("CNPDATA", 13), N("CUANTUMV", 10, 2), N("CUANTUMA", 10, 2),
               N("RUDACOD", 2)},
              {{20, 200, "MARIN ELENA", "2900101123456", 100, 0, 1},
               {20, 200, "MARIN ION", "1900101123456", 100, 0, 2},
               {20, 200, "MARIN ANA", "6100101123456", 0, 0, 4},
               {20, 201, "MARIN DAN", "5100101123456", 0, 0, 5},
               {20, 201, "MARIN ELENA", "2900101123456", 300, 20, 1},
               {22, 300, "INCETAT ION", "1900101123458", 10, 0, 1}});
    return packArchive(src, tf.path("asf.ZR7"));
}

// A data folder with a real-month application that has a member, one without members,
// and a member whose application is gone.
struct DataFolder {
    // Members are built in the order of declaration, and settings takes its workplace from tf, so
    // tf has to stand first. It is also destroyed last, after settings and db.
    TestFolders tf;
    Database db;
    Settings settings{tf.workplace()};

    DataFolder() {
        const Workplace& w = tf.workplace();
        CreateMissingTables(db, w);
        // The month key is year * 12 + month - 1, so 24287 is 2023 * 12 + 11, December 2023. No
        // import uses this key, and these two rows must survive whatever a test imports.
        db.exec("INSERT INTO " + Database::table(w.table("Cereri")) +
                    " (NRCRT, LUNACRT, SUBSEMN, STATUT) VALUES (5, 24287, 'REAL CU MEMBRI', 'APROBAT'), "
                    "(6, 24287, 'REAL FARA MEMBRI', 'APROBAT')");
        // Member 2 points at application 99, which does not exist. It is the row that a successful
        // import is expected to clear away, while member 1 has to stay.
        db.exec("INSERT INTO " + Database::table(w.table("Oameni")) +
                " (NROM, NRCRT, TITULAR, CALITATE) VALUES (1, 5, 'MEMBRU REAL', 'beneficiar'), "
                "(2, 99, 'ORFAN', 'adult')");
        // The first imported application gets number 100 and the next import 101. The start lies
        // above the ids written by hand (5, 6 and 99), so an imported row cannot be taken for one
        // of them.
        SetCounter(settings, "NRCRT", 100);
        SetCounter(settings, "NROM", 100);
    }
    const Workplace& w() const { return tf.workplace(); }
    // The condition is pasted into the SQL and its values are bound through p. The fixed order by
    // NRCRT lets two results be compared row by row.
    ResultSet cereri(const QString& where, const QVariantList& p = {}) {
        return db.query("SELECT * FROM " + Database::table(w().table("Cereri")) + " WHERE " + where + " ORDER BY NRCRT",
                        p);
    }
    // Sorting by application first puts the hand-written member of application 5 in row 0, ahead
    // of imported members, whose applications start at 100. Within an application the order of
    // NROM shows the order in which members were numbered.
    ResultSet oameni() {
        return db.query("SELECT * FROM " + Database::table(w().table("Oameni")) + " ORDER BY NRCRT, NROM");
    }
};

}  // namespace

TEST(Import, RelationsAndAddresses) {
    // Codes 2 and 3 give the same relation, and 9 stands for a code outside the list: it falls
    // back to adult, as 0 and 5 do.
    const std::vector<std::pair<int, const char*>> relations = {
        {0, "adult"}, {1, "beneficiar"}, {2, "partener"}, {3, "partener"}, {4, "copil"}, {5, "adult"}, {9, "adult"}};
    for (const auto& [code, expected] : relations) EXPECT_EQ(import::relationFor(code), expected) << code;

    struct A {
        QStringList parts;  // street, number, block, staircase, floor, flat
        QString expected;
    };
    // Empty parts drop out together with their label, and a street of one blank counts as empty.
    // Text is put in capitals, runs of spaces shrink to one and a double quote turns into a space,
    // so O"Neil becomes O NEIL.
    const std::vector<A> addresses = {
        {{"", "", "7", "", "", "12"}, "BL.7 AP.12"},
        {{"Lunga", "5", "", "", "", ""}, "STR.LUNGA NR.5"},
        {{"Mihai  Viteazu", "2A", "B1", "C", "3", "14"}, "STR.MIHAI VITEAZU NR.2A BL.B1 SC.C ET.3 AP.14"},
        {{" ", "", "", "", "", ""}, ""},
        {{"O\"Neil", "", "", "", "", ""}, "STR.O NEIL"},
    };
    for (const A& a : addresses)
        EXPECT_EQ(import::addressFrom(a.parts[0], a.parts[1], a.parts[2], a.parts[3], a.parts[4], a.parts[5]),
                  a.expected);
}

// VMG: the approved application comes with its members and its latest inquiry, the
// rejected one and its members stay out; a second import replaces the first with new ids;
// the members rebuild removes only members without an application.
TEST(Import, VmgApprovedOnlyAndImportingTwiceKeepsOneCopy) {
    DataFolder d;
    // Built once, outside the loop, so both rounds import the very same file and any difference
    // between them comes from the import.
    const QString archive = vmgArchive(d.tf);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        FakeOperator op;
        const import::ImportResult r = import::importArchive(import::Kind::Vmg, archive, d.w(), d.db, op);
        ASSERT_TRUE(r.ok) << op.lastText().toStdString();
        EXPECT_EQ(r.applications, 1);
        EXPECT_EQ(r.members, 2);
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].title, "Import din Legea 416");
        EXPECT_EQ(op.messages[0].text, "\rCererile au fost importate cu succes!");

        // Key 1 is the month under which VMG imports are kept. One row in the second round too
        // means that the first import was removed and not added to.
        const ResultSet c = d.cereri("LUNACRT = ?", {1});
        ASSERT_EQ(c.rowCount(), 1);
        // Round 0 expects 100 and round 1 expects 101: replaced applications do not give their
        // number back.
        const qint64 id = 100 + round;
        EXPECT_EQ(c.integer(0, "NRCRT"), id);
        EXPECT_EQ(c.text(0, "SUBSEMN"), "POPESCU ION");
        EXPECT_EQ(c.text(0, "ADRESA"), "BL.7 AP.12");
        EXPECT_EQ(c.text(0, "LOCALIT"), "SAT MARE");
        EXPECT_EQ(c.integer(0, "NR_MEMBRI"), 2);
        // 100 + 50.5 with a missing third amount. The two members' amounts, 100 and 50.5, come to
        // the same total, so keep both tables in step when changing the figures.
        EXPECT_DOUBLE_EQ(c.number(0, "TVENIT"), 150.5);
        EXPECT_EQ(c.text(0, "L416"), "X");
        EXPECT_EQ(c.text(0, "ASF"), "X");
        // Three rooms, and the X in ASIG below, belong to the second inquiry of application 10;
        // the first has two rooms and a 0 in POL.
        EXPECT_EQ(c.integer(0, "NRCAM"), 3);
        EXPECT_EQ(c.text(0, "ASIG"), "X");
        EXPECT_EQ(c.text(0, "CUAJUT"), "");
        EXPECT_EQ(c.text(0, "CUMODIF"), "X");
        EXPECT_EQ(c.text(0, "STATUT"), "APROBAT");
        EXPECT_EQ(c.text(0, "NR_DISP"), "0");
        EXPECT_EQ(c.integer(0, "NR_LUNI"), 5);
        EXPECT_EQ(c.integer(0, "NR_CERE"), 77);
        EXPECT_EQ(c.text(0, "DATACERE"), "2023-10-02");
        EXPECT_EQ(c.integer(0, "LUNADEC"), 0);

        const ResultSet o = d.oameni();
        // Four rows would mean that the member of the missing application 99 is still there, five
        // in the second round that the members of the first import were left behind.
        ASSERT_EQ(o.rowCount(), 3);  // the real member and the two imported
        EXPECT_EQ(o.integer(0, "NRCRT"), 5);
        EXPECT_EQ(o.text(1, "TITULAR"), "POPESCU ION");
        EXPECT_EQ(o.text(1, "CALITATE"), "beneficiar");
        EXPECT_DOUBLE_EQ(o.number(1, "VENIT"), 100);
        EXPECT_EQ(o.text(2, "TITULAR"), "POPESCU ANA");
        EXPECT_EQ(o.text(2, "CALITATE"), "partener");
        EXPECT_EQ(o.text(2, "CNP"), "2810101123456");
        for (int i = 1; i < 3; ++i) EXPECT_EQ(o.integer(i, "NRCRT"), id);
    }
    // Application 6 has no members and still has to be here, since the clean-up goes from members
    // to applications and not the other way.
    EXPECT_EQ(d.cereri("LUNACRT = ?", {24287}).rowCount(), 2);
    // Both rounds write their own log line, so replacing an earlier import does not replace its
    // trace in the log.
    const QVariant logged = d.db.scalar("SELECT COUNT(*) FROM " + Database::table(d.w().dataFolder + "/Log.dbf") +
                                        " WHERE ACTIUNE = ?", {"Import date din Minvia."});
    EXPECT_EQ(logged.toInt(), 2);
}

// ASF: the latest inquiry gives the members and NR_MEMBRI; applications without an
// inquiry or not active stay out.
TEST(Import, AsfTakesTheLatestInquiry) {
    DataFolder d;
    FakeOperator op;
    const import::ImportResult r = import::importArchive(import::Kind::Asf, asfArchive(d.tf), d.w(), d.db, op);
    ASSERT_TRUE(r.ok) << op.lastText().toStdString();
    EXPECT_EQ(op.messages.at(0).title, "Import din ASF");
    // Key 2 is the month for ASF imports, apart from key 1 for VMG.
    const ResultSet c = d.cereri("LUNACRT = ?", {2});
    ASSERT_EQ(c.rowCount(), 1);
    EXPECT_EQ(c.text(0, "SUBSEMN"), "MARIN ELENA");
    EXPECT_EQ(c.text(0, "ADRESA"), "STR.LUNGA NR.5");
    EXPECT_EQ(c.integer(0, "NR_MEMBRI"), 2);
    // 300 + 20 from the applicant and nothing from the second member of inquiry 201. Taking
    // inquiry 200 would give 200, and adding both would give 520.
    EXPECT_DOUBLE_EQ(c.number(0, "TVENIT"), 320);
    EXPECT_EQ(c.text(0, "ASF"), "X");
    EXPECT_EQ(c.text(0, "CUAJUT"), "X");
    EXPECT_EQ(c.text(0, "CUMODIF"), "");
    EXPECT_EQ(c.text(0, "L416"), "");
    EXPECT_EQ(c.text(0, "ASIG"), "X");
    EXPECT_EQ(c.integer(0, "NRCAM"), 2);
    const ResultSet o = d.db.query("SELECT TITULAR, CALITATE, VENIT FROM " + Database::table(d.w().table("Oameni")) +
                                   " WHERE NRCRT = ? ORDER BY NROM",
                                   {c.integer(0, "NRCRT")});
    ASSERT_EQ(o.rowCount(), 2);
    EXPECT_EQ(o.text(0, "TITULAR"), "MARIN ELENA");  // RUDACOD 1 before 5
    EXPECT_EQ(o.text(0, "CALITATE"), "beneficiar");
    EXPECT_DOUBLE_EQ(o.number(0, "VENIT"), 320);
    EXPECT_EQ(o.text(1, "TITULAR"), "MARIN DAN");
    EXPECT_EQ(o.text(1, "CALITATE"), "adult");
}

// A damaged archive and a source table without a listed column: reported, and the data
// folder keeps everything it had, the previous import included.
TEST(Import, FailuresChangeNothing) {
    DataFolder d;
    FakeOperator first;
    // This import has to succeed first: it puts rows under key 1 that a failing import could
    // wrongly clear before noticing its error.
    ASSERT_TRUE(import::importArchive(import::Kind::Vmg, vmgArchive(d.tf), d.w(), d.db, first).ok);
    // The condition is true for any row, so the snapshot covers the real month and the imported
    // one. Whole rows are compared later, which also catches a changed value or id where the count
    // stays the same.
    const auto before = d.cereri("1 = 1").rows();
    const auto membersBefore = d.oameni().rows();

    const QByteArray good = focuvia::test::readFile(vmgArchive(d.tf, true, "again.KP4"));
    QByteArray flipped = good;
    // One bit of the middle byte is turned over and the length stays the same, so the damage
    // cannot be noticed from the file's size.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x20);
    QByteArray oversized = good;
    // The 11 is the length of the name Anchete.dbf and the 3 picks the top byte of the size, which
    // then is at least 0x7F000000, or 2,130,706,432 bytes. Another first file name would need
    // another offset.
    oversized[4 + 4 + 11 + 3] = 0x7F;  // the size of the first entry ("Anchete.dbf") near 2 GiB
    const std::vector<std::pair<const char*, QByteArray>> damaged = {
        {"truncated", good.left(good.size() - 10)}, {"bit flipped", flipped}, {"oversized", oversized}};
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        const QString path = d.tf.path(QString("damaged-%1.KP4").arg(what));
        ASSERT_TRUE(focuvia::test::writeFile(path, bytes));
        FakeOperator op;
        EXPECT_FALSE(import::importArchive(import::Kind::Vmg, path, d.w(), d.db, op).ok);
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].title, "Preluare Minvia");
        // The usual first line, then what is wrong with the archive.
        EXPECT_TRUE(op.messages[0].text.startsWith("\rArhiva este defecta!\r(")) << op.lastText().toStdString();
        // Checked inside the loop, after each damaged file, so a change is reported under the name
        // of the case that caused it.
        EXPECT_EQ(d.cereri("1 = 1").rows(), before);
        EXPECT_EQ(d.oameni().rows(), membersBefore);
    }

    FakeOperator op2;
    // Here the archive itself is sound, so the import gets as far as the tables before it stops.
    // The message has to name the absent column.
    EXPECT_FALSE(
        import::importArchive(import::Kind::Vmg, vmgArchive(d.tf, false, "noflat.KP4"), d.w(), d.db, op2).ok);
    ASSERT_EQ(op2.messages.size(), 1u);
    EXPECT_EQ(op2.messages[0].title, "Preluare Minvia");
    EXPECT_TRUE(op2.messages[0].text.contains("APART")) << op2.lastText().toStdString();
    EXPECT_EQ(d.cereri("1 = 1").rows(), before);
    EXPECT_EQ(d.oameni().rows(), membersBefore);
    // No scratch folder or table is left behind.
    EXPECT_TRUE(QDir(d.w().tempFolder).entryList({"VMG*"}, QDir::Dirs).isEmpty());
    EXPECT_TRUE(QDir(d.w().tempFolder + "/TmpFocuvia").entryList({"*.dbf"}, QDir::Files).isEmpty());
}

namespace {

// The data folder as bytes: every file's name and content, in name order.
QByteArray folderDigest(const QString& folder) {
    // The full path goes into the hash with the content, so digests are comparable just for the
    // same folder, before and after a step. Added, removed, renamed and changed files show up; a
    // file rewritten with the same bytes does not.
    QCryptographicHash h(QCryptographicHash::Sha256);
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // QDirIterator promises no particular order, so without the sort the same folder could give
    // two different digests.
    files.sort();
    for (const QString& f : files) {
        h.addData(f.toUtf8());
        h.addData(focuvia::test::readFile(f));
    }
    return h.result().toHex();
}

// A data folder whose ASF bucket holds an earlier import and whose working month 12.2023
// has an application (nr. 41) with the code of the imported applicant.
struct AsfAgain : DataFolder {
    QString archive;
    AsfAgain() {
        archive = asfArchive(tf);
        FakeOperator first;
        // EXPECT and not ASSERT, because a failing ASSERT returns from the function, which
        // GoogleTest does not allow in a constructor.
        EXPECT_TRUE(import::importArchive(import::Kind::Asf, archive, w(), db, first).ok);
        // Application 5 gets the code of MARIN ELENA, so the preview has a match to report in the
        // working month. The month written next must be 12.2023, since that is where key 24287
        // puts this application.
        db.exec("UPDATE " + Database::table(w().table("Cereri")) + " SET CNP='2900101123456', NR_CERE=41 WHERE NRCRT=5");
        settings.write("VARIABILE", "LUNA_LUCRU", "12.2023");
    }
};

// The added and the replaced family are the same one, as the same archive was imported before. The
// number 5 in these lines is CERENR from the archive, not the NRCRT 5 of the data folder.
const QStringList kAsfPreview{
    "Familii de adaugat: 1 (cu 2 membri)",
    "  + nr. 5 MARIN ELENA, CNP 2900101123456, 2 membri",
    "Familii importate acum, care vor fi inlocuite: 1",
    "  - nr. 5 MARIN ELENA, CNP 2900101123456, 2 membri",
    "CNP-uri deja in luna de lucru 12.2023: 1",
    "  ! 2900101123456 MARIN ELENA: cererea nr. 41",
    "Cereri neimportate: 2",
    "  x nr. 6 FARA ANCHETA, CNP 2900101123457: fara ancheta sociala",
    "  x nr. 7 INCETAT ION, CNP 1900101123458: nu este ACTIVA (stare INCETATA)",
};

}  // namespace

// A dry run writes nothing, and what it says equals what the import then does.
TEST(ImportDryRun, ChangesNothingAndCountsWhatTheImportDoes) {
    AsfAgain d;
    const QByteArray before = folderDigest(d.w().dataFolder);
    FakeOperator op;
    import::ImportOptions dry;
    dry.dryRun = true;
    const import::ImportResult preview = import::importArchive(import::Kind::Asf, d.archive, d.w(), d.db, op, dry);
    ASSERT_TRUE(preview.ok) << op.lastText().toStdString();
    // A dry run hands its findings back in the result and shows the operator nothing, not even the
    // success message.
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(folderDigest(d.w().dataFolder), before);
    EXPECT_TRUE(QDir(d.w().tempFolder).entryList({"ASF*"}, QDir::Dirs).isEmpty());
    EXPECT_EQ(import::previewLines(preview.preview), kAsfPreview);

    // Read between the dry run and the real import, the last moment at which the old import's row
    // can still be found.
    const ResultSet replaced = d.cereri("LUNACRT = ?", {2});
    FakeOperator real;
    const import::ImportResult done = import::importArchive(import::Kind::Asf, d.archive, d.w(), d.db, real);
    ASSERT_TRUE(done.ok);
    EXPECT_EQ(done.applications, preview.applications);
    EXPECT_EQ(done.members, preview.members);
    EXPECT_EQ(int(preview.preview.toAdd.size()), d.cereri("LUNACRT = ?", {2}).rowCount());
    // The households it said would be replaced are gone.
    const ResultSet now = d.cereri("LUNACRT = ?", {2});
    ASSERT_EQ(replaced.rowCount(), 1);
    // Both imports come from one archive, so the household looks the same before and after. The
    // new id is what proves that the row was replaced.
    EXPECT_NE(now.integer(0, "NRCRT"), replaced.integer(0, "NRCRT"));
}

// The menu entry shows the preview and asks "Importati?" with Nu as the default: Nu
// writes nothing, Da imports.
TEST(ImportDryRun, TheMenuEntryAsksBeforeWriting) {
    AsfAgain d;
    const QByteArray before = folderDigest(d.w().dataFolder);
    FakeOperator no;
    no.openFiles = {d.archive};
    // The operator's answers are set beforehand. A refusal has to come back as cancelled, which
    // tells it apart from an import that failed.
    no.answers = {ResultNu};
    const import::ImportResult refused = import::ImportAsf(d.w(), d.db, no);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.cancelled);
    ASSERT_EQ(no.messages.size(), 1u);
    const RecordedMessage& q = no.messages[0];
    EXPECT_EQ(q.title, "Import din ASF");
    EXPECT_EQ(q.buttons, BtnDa | BtnNu | BtnNuDefault);
    // A shorter form of the preview: family lines leave out the CNP, and lines are parted by \r as
    // in the other messages.
    EXPECT_EQ(q.text, "\rFamilii de adaugat: 1 (cu 2 membri)\r   nr. 5 MARIN ELENA, 2 membri"
                      "\rFamilii importate acum, care vor fi inlocuite: 1\r   nr. 5 MARIN ELENA, 2 membri"
                      "\rCNP-uri deja in luna de lucru 12.2023: 1\r   2900101123456 MARIN ELENA: cererea nr. 41"
                      "\rCereri neimportate: 2\r   nr. 6 FARA ANCHETA: fara ancheta sociala"
                      "\r   nr. 7 INCETAT ION: nu este ACTIVA (stare INCETATA)\r\rImportati?");
    EXPECT_EQ(folderDigest(d.w().dataFolder), before);

    FakeOperator yes;
    yes.openFiles = {d.archive};
    yes.answers = {ResultDa};
    const import::ImportResult done = import::ImportAsf(d.w(), d.db, yes);
    ASSERT_TRUE(done.ok) << yes.lastText().toStdString();
    // The question comes first and the success message second, so the text to check is at index 1.
    ASSERT_EQ(yes.messages.size(), 2u);
    EXPECT_EQ(yes.messages[1].text, "\rCererile au fost importate cu succes!");
    EXPECT_EQ(done.applications, 1);
    EXPECT_NE(folderDigest(d.w().dataFolder), before);
}

// focuvia-tool import --dry-run prints the preview and leaves the folder as it was.
TEST(ImportDryRun, TheToolPrintsThePreview) {
    DataFolder d;
    const QString archive = vmgArchive(d.tf);
    // The tool works on the same data folder, so the test's own database is reset before the
    // digest is taken and the tool is started.
    d.db.reset();
    const QByteArray before = folderDigest(d.w().dataFolder);
    const auto r = focuvia::test::runTool({"import", "vmg", d.w().dataFolder, archive, "--dry-run"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(folderDigest(d.w().dataFolder), before);
    EXPECT_TRUE(r.lines.contains("  + nr. 77 POPESCU ION, CNP 1800101123456, 2 membri")) << r.out.toStdString();
    EXPECT_TRUE(r.lines.contains("  x nr. 78 RESPINS VASILE, CNP 1700101123456: nu este APROBATA (stare RESPINSA)"))
        << r.out.toStdString();
    EXPECT_EQ(r.lines.last(), "Proba: nu s-a scris nimic. Cereri de importat: 1, persoane: 2");
    // The same command without the switch has to report the counts announced by the trial run, 1
    // application and 2 people.
    const auto real = focuvia::test::runTool({"import", "vmg", d.w().dataFolder, archive});
    ASSERT_EQ(real.code, 0) << real.err.toStdString();
    EXPECT_EQ(real.lines.last(), "Cereri importate: 1, persoane: 2");
}
