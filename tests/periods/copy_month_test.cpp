// Copying applications between months and deleting those also present in another month:
// the months of aid counted down, members copied under new identifiers, the refusal of
// applicants already present, the source month unchanged, and no half copy on an error.
#include "applications/register_fixture.h"
#include "periods/copy/MonthCopy.h"
#include "storage/Counters.h"
#include "support/Programs.h"

#include <QFile>
#include <QProcess>

using namespace focuvia;
using namespace focuvia::test;

namespace {

// Fixture for copying last month's applications into the working month. SetUp fills the source
// month with four applications, chosen so that each takes a different path through the copy, and
// sets both number counters. The tests then run the copy or the delete on d.env and read the
// tables, counters, messages and log back through the same RegisterData. Since setup writes
// nothing to the working month, whatever a test finds there came from the copy or from the test
// itself.
class CopyTest : public ::testing::Test {
protected:
    RegisterData d;
    // Month keys are consecutive integers, so the month before the working one is key() - 1. The
    // label "10.2023" passed beside it is the text that ends up in the log line.
    int source() const { return d.key() - 1; }
    void SetUp() override {
        // The last two values are the months left and the monthly amount. The four rows cover
        // several months left (5), the last month (1), none left (0), and a rejected application
        // that must stay behind although it still has 5.
        d.store(11, source(), "ALBU ANA", cnp12("285031504001"), 1, "APROBAT", 5, 500);
        d.store(12, source(), "BRAD ION", cnp12("180010122114"), 2, "MODIFICAT", 1, 300);
        d.store(13, source(), "CRAI DAN", cnp12("180010122115"), 3, "APROBAT", 0, 250);
        d.store(14, source(), "DOBRE EMIL", cnp12("180010122116"), 4, "RESPINS", 5, 0);
        d.member(101, 11, "ALBU ANA", cnp12("285031504001"), 400);
        // A second member under application 11, with no income, shows that a whole household
        // follows its application. Member 104 belongs to the rejected application 14 and must not
        // be copied.
        d.member(102, 11, "ALBU COPIL", cnp12("509111604001"), 0, "copil");
        d.member(103, 12, "BRAD ION", cnp12("180010122114"), 300);
        d.member(104, 14, "DOBRE EMIL", cnp12("180010122116"), 900);
        // The counters hold the next number to give out: the first copied application gets 500
        // itself and the first copied member 900. Both lie well above the setup's own numbers, so
        // copies can be told from originals by range.
        SetCounter(d.settings, "NRCRT", 500);
        SetCounter(d.settings, "NROM", 900);
    }
    // Ordered by NRCRT so that row indexes in the tests are predictable: copies are numbered in
    // source order, which makes row 0 the copy of application 11.
    ResultSet month(int key) {
        return d.db.query("SELECT * FROM " + d.env.cereri() + " WHERE LUNACRT=? ORDER BY NRCRT", {key});
    }
};

TEST_F(CopyTest, CopiesLiveApplicationsWithAMonthLess) {
    const copy::CopyOutcome out = copy::copyFromMonth(d.env, source(), "10.2023");
    ASSERT_TRUE(out.copied) << d.op.lastText().toStdString();
    EXPECT_EQ(out.applications, 3);
    EXPECT_EQ(out.members, 3);
    const ResultSet rs = month(d.key());
    ASSERT_EQ(rs.rowCount(), 3);
    // The expected total is months left times amount: 5 months become 4, and 4 * 500 = 2000. One
    // month becomes 0, which clears both the CUAJUT mark and the total, and 0 stays 0 instead of
    // going negative.
    struct Expect {
        qint64 nrcrt;
        const char* name;
        qint64 months;
        const char* cuajut;
        double total;
    } expect[] = {{500, "ALBU ANA", 4, "X", 2000}, {501, "BRAD ION", 0, "", 0}, {502, "CRAI DAN", 0, "", 0}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(rs.integer(r, "NRCRT"), expect[r].nrcrt);
        EXPECT_EQ(rs.text(r, "SUBSEMN"), expect[r].name);
        EXPECT_EQ(rs.integer(r, "NR_LUNI"), expect[r].months);
        EXPECT_EQ(rs.text(r, "CUAJUT"), expect[r].cuajut);
        EXPECT_DOUBLE_EQ(rs.number(r, "TOTAL"), expect[r].total);
        EXPECT_EQ(rs.text(r, "STCIV"), "C");  // everything else as it was
    }
    // The monthly amount survives even when no months are left; only the total drops to 0.
    EXPECT_DOUBLE_EQ(rs.number(1, "CUANTUM"), 300);
    EXPECT_EQ(rs.text(0, "STATUT"), "APROBAT");
    EXPECT_EQ(rs.integer(0, "NR_CERE"), 1);
    // Three numbers were taken from each counter, 500 to 502 and 900 to 902. The rejected
    // application and its member used none.
    EXPECT_EQ(PeekCounter(d.settings, "NRCRT"), 503);
    EXPECT_EQ(PeekCounter(d.settings, "NROM"), 903);

    const ResultSet om = d.db.query("SELECT * FROM " + d.env.oameni() + " WHERE NROM>=900 ORDER BY NROM");
    ASSERT_EQ(om.rowCount(), 3);
    EXPECT_EQ(om.integer(0, "NRCRT"), 500);
    EXPECT_EQ(om.text(1, "TITULAR"), "ALBU COPIL");
    EXPECT_EQ(om.integer(1, "NRCRT"), 500);
    EXPECT_EQ(om.integer(2, "NRCRT"), 501);

    // The source month is unchanged.
    const ResultSet src = month(source());
    ASSERT_EQ(src.rowCount(), 4);
    EXPECT_EQ(src.integer(0, "NR_LUNI"), 5);
    // The four members from setup are still there, since copies start at NROM 900.
    EXPECT_EQ(d.db.scalar("SELECT COUNT(*) FROM " + d.env.oameni() + " WHERE NROM<900").toInt(), 4);
    EXPECT_EQ(d.logTexts().back(), "Adaugare Cereri din luna 10.2023");
    EXPECT_TRUE(QDir(d.w().tempFolder + "/TmpFocuvia").entryList({"Temp*"}, QDir::Files).isEmpty());
}

// With a members table large enough for lookups, the copy reaches the members through the
// lookup of NRCRT: each application gets exactly its own members, also after a member was
// moved to another application since the lookup was built.
TEST_F(CopyTest, MembersOfALargeMembersTableGoWithTheirApplications) {
    // Adds 5000 unrelated members. Their NROM and NRCRT values start at 10001 and 100001, clear of
    // the 500 to 999 range that the check below reads.
    d.db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) INSERT INTO " +
              d.env.oameni() + " (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) SELECT 10000+i, 100000+i, 'ALT MEMBRU', '', 0, 'copil' FROM n");
    const auto copied = [&] {
        QStringList out;
        const ResultSet om = d.db.query("SELECT NRCRT, TITULAR FROM " + d.env.oameni() + " WHERE NRCRT BETWEEN 500 AND 999 ORDER BY NROM");
        for (int r = 0; r < om.rowCount(); ++r) out << QString::number(om.integer(r, "NRCRT")) + " " + om.text(r, "TITULAR");
        return out;
    };
    ASSERT_TRUE(copy::copyFromMonth(d.env, source(), "10.2023").copied) << d.op.lastText().toStdString();
    EXPECT_EQ(copied(), (QStringList{"500 ALBU ANA", "500 ALBU COPIL", "501 BRAD ION"}));

    // the copy taken back, a member moved from application 12 to 13, and copied again
    d.db.exec("DELETE FROM " + d.env.oameni() + " WHERE NRCRT BETWEEN 500 AND 999");
    d.db.exec("DELETE FROM " + d.env.cereri() + " WHERE LUNACRT=?", {d.key()});
    d.db.exec("UPDATE " + d.env.oameni() + " SET NRCRT=13 WHERE NROM=103");
    ASSERT_TRUE(copy::copyFromMonth(d.env, source(), "10.2023").copied) << d.op.lastText().toStdString();
    // Applications 11, 12 and 13 become 503, 504 and 505. The moved member must therefore appear
    // under 505; a stale lookup would still put it under 504.
    EXPECT_EQ(copied(), (QStringList{"503 ALBU ANA", "503 ALBU COPIL", "505 BRAD ION"}));
    EXPECT_EQ(d.db.scalar("SELECT COUNT(*) FROM " + d.env.oameni()).toInt(), 5000 + 4 + 3);
}

TEST_F(CopyTest, ApplicantAlreadyPresentRefusesTheWholeCopy) {
    // One shared CNP is enough to block the copy, even though the application number differs. The
    // other applicants are not copied either, and the counter stays at 500 because no number is
    // used up.
    d.store(40, d.key(), "BRAD ION", cnp12("180010122114"), 7);
    const copy::CopyOutcome out = copy::copyFromMonth(d.env, source(), "10.2023");
    EXPECT_FALSE(out.copied);
    EXPECT_EQ(out.duplicates, 1);
    EXPECT_EQ(d.op.messages.back().title, "Adaugare Cereri");
    EXPECT_EQ(d.op.messages.back().text, "Exista 1 CNP-uri care exista deja!\rDe exemplu: BRAD ION CNP: " +
                                             cnp12("180010122114") + " !!");
    EXPECT_EQ(month(d.key()).rowCount(), 1);
    EXPECT_EQ(PeekCounter(d.settings, "NRCRT"), 500);
}

TEST_F(CopyTest, SecondCopyFromTheSameMonthIsRefused) {
    ASSERT_TRUE(copy::copyFromMonth(d.env, source(), "10.2023").copied);
    const copy::CopyOutcome again = copy::copyFromMonth(d.env, source(), "10.2023");
    EXPECT_FALSE(again.copied);
    // Three and not four, because the rejected application never reached the working month.
    EXPECT_EQ(again.duplicates, 3);
    EXPECT_TRUE(d.op.lastText().startsWith("Exista 3 CNP-uri care exista deja!"));
    EXPECT_EQ(month(d.key()).rowCount(), 3);
}

TEST_F(CopyTest, ImportedHouseholdsCanBeCopied) {
    // Key 1 is no neighbour of the working month: imported households sit under it, and the copy
    // takes it as a source like any other month.
    d.store(60, 1, "VMG IMPORTAT", cnp12("180010122117"), 0);
    ASSERT_TRUE(copy::copyFromMonth(d.env, 1, "Import VMG").copied);
    EXPECT_EQ(month(d.key()).rowCount(), 1);
}

TEST_F(CopyTest, AnErrorLeavesNoHalfCopy) {
    // The members table breaks after the applications went in: they are taken back.
    const QString oameni = d.w().table("Oameni");
    const QByteArray good = readFile(oameni);
    // The callback runs in the middle of the copy and overwrites the members table with 40 junk
    // bytes. An ASSERT_TRUE inside a lambda leaves only the lambda, so the copy itself carries on
    // and meets the broken table.
    const copy::CopyOutcome out = copy::copyFromMonth(d.env, source(), "10.2023", [&] {
        d.db.reset();
        ASSERT_TRUE(writeFile(oameni, QByteArray(40, '\x7f')));
    });
    EXPECT_FALSE(out.copied);
    EXPECT_EQ(d.op.messages.back().title, "Adaugare Cereri");
    EXPECT_EQ(d.op.messages.back().kind, KindError);
    EXPECT_EQ(month(d.key()).rowCount(), 0);
    EXPECT_EQ(month(source()).rowCount(), 4);
    // The log line is written only for a copy that succeeded.
    EXPECT_TRUE(d.logTexts().isEmpty());
    d.db.reset();
    ASSERT_TRUE(writeFile(oameni, good));
    EXPECT_EQ(d.db.scalar("SELECT COUNT(*) FROM " + d.env.oameni()).toInt(), 4);
}

TEST_F(CopyTest, DeleteAlsoInMonthRemovesSharedApplicantsAndOrphans) {
    d.store(70, d.key(), "BRAD ION", cnp12("180010122114"), 1);
    d.store(71, d.key(), "NOU VENIT", cnp12("180010122118"), 2);
    d.member(700, 70, "BRAD ION", cnp12("180010122114"), 0);
    d.member(701, 71, "NOU VENIT", cnp12("180010122118"), 0);
    // No application 999 exists, so this member is an orphan and must go as well. Member 701 has
    // its application and stays.
    d.member(702, 999, "FARA CERERE", cnp12("180010122119"), 0);
    // The result counts deleted applications, not members: 1 here, although members 700 and 702
    // both disappear.
    EXPECT_EQ(copy::deleteAlsoInMonth(d.env, source(), "10.2023"), 1);
    const ResultSet rs = month(d.key());
    ASSERT_EQ(rs.rowCount(), 1);
    EXPECT_EQ(rs.text(0, "SUBSEMN"), "NOU VENIT");
    EXPECT_EQ(d.db.scalar("SELECT COUNT(*) FROM " + d.env.oameni() + " WHERE NROM IN (700, 702)").toInt(), 0);
    EXPECT_EQ(d.db.scalar("SELECT COUNT(*) FROM " + d.env.oameni() + " WHERE NROM=701").toInt(), 1);
    EXPECT_EQ(month(source()).rowCount(), 4);
    EXPECT_EQ(d.logTexts().back(), "Stergere Cereri care sunt si in luna 10.2023");
    // A month sharing nobody deletes no application but still clears orphans.
    d.member(703, 998, "ORFAN", cnp12("180010122119"), 0);
    // Seven keys before the working month is 04.2023, where setup stored nothing.
    EXPECT_EQ(copy::deleteAlsoInMonth(d.env, d.key() - 7, "04.2023"), 0);
    EXPECT_EQ(d.db.scalar("SELECT COUNT(*) FROM " + d.env.oameni() + " WHERE NROM=703").toInt(), 0);
}

}  // namespace

namespace {

// The scripted form: focuvia-tool copy-month DATAFOLDER FROM_MONTH.
TEST(CopyMonthTool, CopiesIntoTheWorkingMonth) {
    const QString tool = focuvia::test::toolPath();
    ASSERT_TRUE(focuvia::test::isBuilt(tool));
    QString data;
    {
        RegisterData d;
        data = d.w().dataFolder;
        d.store(1, d.key() - 1, "ALBU ANA", cnp12("285031504001"), 1, "APROBAT", 3, 100);
        d.member(5, 1, "ALBU ANA", cnp12("285031504001"), 10);
        // The test lets go of its own database before the tool, a separate process, works on the
        // same data folder.
        d.db.reset();
        QProcess p;
        p.start(tool, {"copy-month", data, "10.2023"});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardOutput(), "Cereri copiate: 1\nMembri copiati: 1\n");
        EXPECT_EQ(d.db.scalar("SELECT NR_LUNI FROM " + d.env.cereri() + " WHERE LUNACRT=?", {d.key()}).toInt(), 2);
        QProcess again;
        again.start(tool, {"copy-month", data, "10.2023"});
        ASSERT_TRUE(again.waitForFinished(60000));
        // A refused copy gives exit code 1 with the duplicate message on standard error, so a
        // script can detect it.
        EXPECT_EQ(again.exitCode(), 1);
        EXPECT_TRUE(again.readAllStandardError().contains("CNP-uri care exista deja"));
    }
}

}  // namespace
