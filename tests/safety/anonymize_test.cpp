// The pseudonymised copy of a data folder: what it replaces, what it keeps, and that the
// same person stays one person.
#include "applications/aid/Aid.h"
#include "applications/fields/Cnp.h"
#include "core/Cp1250.h"
#include "core/QuietOperator.h"
#include "safety/anonymize/Anonymize.h"
#include "storage/ChangeLog.h"
#include "storage/Tables.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace focuvia;
using anonymize::Options;
using anonymize::Pseudonyms;

namespace {

// Builds a 13-digit code from its first 12 digits. The last digit comes from the program's own
// cnpControlDigit, so these tests rely on that function and do not check it independently.
QString withControl(const QString& first12) { return first12 + QString::number(fields::cnpControlDigit(first12)); }
// Adding 3 modulo 10 gives a different digit for each starting digit, so the code is wrong
// whatever the right one was: a right digit of 8 becomes 1.
QString withWrongControl(const QString& first12) {
    return first12 + QString::number((fields::cnpControlDigit(first12) + 3) % 10);
}

// Strong mode is off unless asked for, so a test that passes only a seed exercises the ordinary
// replacement.
Options seeded(const char* seed, bool strong = false) {
    Options o;
    o.seed = seed;
    o.strong = strong;
    return o;
}

// ---- personal codes ----

struct CnpCase {
    const char* label;
    // The code as typed into a record; it need not be valid or even numeric.
    QString original;
};

class CnpReplacement : public ::testing::TestWithParam<CnpCase> {};

TEST_P(CnpReplacement, KeepsWhatTheChecksLookAtAndChangesTheRest) {
    const QString original = GetParam().original;
    // Each mode gets a fresh Pseudonyms, so nothing assigned in the ordinary run can carry over
    // into the strong one.
    for (bool strong : {false, true}) {
        Pseudonyms ps(seeded("s", strong));
        // The order matters here and in the other tests: first note every original, then assign()
        // once, then look up the copies.
        ps.noteCnp(original);
        ps.assign();
        const QString copy = ps.cnp(original);
        SCOPED_TRACE(std::string(GetParam().label) + (strong ? " strong" : ""));
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy.size(), original.size());
        // Validity has to survive in both directions. A code that was wrong must stay wrong, or
        // the copy would no longer show the same check results as the original.
        EXPECT_EQ(fields::cnpValid(copy), fields::cnpValid(original));
        EXPECT_EQ(copy.left(1), original.left(1)) << "the sex digit stays";
        // toLongLong() gives 0 when a letter is present, so the 13-character case with letters
        // skips the date comparisons, as does the 11-digit one.
        const bool digits = original.size() == 13 && original.toLongLong() > 0;
        // For a code starting 180010112, the eight characters after the sex digit are 80010112:
        // year 80, month 01, day 01, county 12. The serial and control digit are left free to
        // change.
        if (digits && !strong) EXPECT_EQ(copy.mid(1, 8), original.mid(1, 8)) << "birth date and county";
        if (digits && strong)
            EXPECT_EQ(fields::cnpBirthDate(copy).year(), fields::cnpBirthDate(original).year());
        // Characters that are not digits must stay at their own position: in 18001O1123X45 the O
        // remains at index 5 and the X at index 10.
        for (int i = 0; i < original.size(); ++i)
            if (!original[i].isDigit()) EXPECT_EQ(copy[i], original[i]);
    }
}

// The impossible date is 31 February 1980 and the unknown county is 99. Both carry a matching
// control digit, so the date or county is their only defect. The case with letters has a capital O
// where a zero belongs.
INSTANTIATE_TEST_SUITE_P(
    Anonymize, CnpReplacement,
    ::testing::Values(CnpCase{"valid man", withControl("180010112345")},
                      CnpCase{"valid woman born 2005", withControl("605050522001")},
                      CnpCase{"wrong control digit", withWrongControl("180010112345")},
                      CnpCase{"impossible date", withControl("180023112345")},
                      CnpCase{"county no county has", withControl("180010199345")},
                      CnpCase{"too short", "18001011234"},
                      CnpCase{"letters inside", "18001O1123X45"}));

// The list mixes the awkward shapes: a family name shared by several people, a hyphenated one,
// Romanian letters, a full name that begins with another full name, and a single word that also
// occurs inside longer names.
TEST(Anonymize, NamesKeepTheHouseholdsFamilyNameAndNeverShareAReplacement) {
    Pseudonyms ps(seeded("familie"));
    const QStringList originals{"POPESCU ION", "POPESCU ANA MARIA", "POPESCU-RADU ELENA", "ŞTEFĂNESCU ŢICU",
                                "POPESCU ION VASILE", "ION"};
    for (const QString& n : originals) ps.noteName(n);
    ps.assign();
    QSet<QString> seen;
    for (const QString& n : originals) {
        const QString copy = ps.name(n);
        // The copy is compared with the whole list, not just its own original: turning one
        // person's name into another real person's would still expose somebody.
        EXPECT_FALSE(originals.contains(copy)) << qPrintable(n);
        EXPECT_FALSE(seen.contains(copy)) << "two originals share " << qPrintable(copy);
        EXPECT_LE(copy.size(), 32);
        seen.insert(copy);
    }
    // Only the first word is compared, since that is where the family name stands; the given names
    // are free to differ.
    EXPECT_EQ(ps.name("POPESCU ION").section(' ', 0, 0), ps.name("POPESCU ANA MARIA").section(' ', 0, 0));
    // A change-log text: the longest name is replaced whole.
    const QString text = ps.text("Stergere Cerere 12 - POPESCU ION VASILE");
    // If the shorter POPESCU ION were replaced first, the real VASILE would be left standing in
    // the text.
    EXPECT_EQ(text, "Stergere Cerere 12 - " + ps.name("POPESCU ION VASILE"));
}

TEST(Anonymize, TheSameSeedGivesTheSameValuesAndAnotherSeedOthers) {
    const QString cnp = withControl("180010112345");
    // Every call builds its own Pseudonyms, so equal results can come only from the seed and the
    // inputs, not from remembered assignments.
    const auto run = [&](const char* seed) {
        Pseudonyms ps(seeded(seed));
        ps.noteCnp(cnp);
        ps.noteName("POPESCU ION VASILE");
        ps.assign();
        return ps.cnp(cnp) + ps.name("POPESCU ION VASILE");
    };
    EXPECT_EQ(run("unu"), run("unu"));
    // The code and name are joined into one string, so a difference in either is enough to pass.
    EXPECT_NE(run("unu"), run("doi"));
}

TEST(Anonymize, ManyPeopleBornTheSameDayInOneCountyStayDistinct) {
    Pseudonyms ps(seeded("zi"));
    QStringList originals;
    // Serials are padded to three digits, so 7 gives 180010133007 plus its control digit. The loop
    // uses up all 1000 serials under the prefix 180010133. If a valid code needs its matching
    // control digit, a valid copy outside the originals must therefore leave that prefix.
    for (int s = 0; s < 1000; ++s) originals << withControl("1800101" + QString("33%1").arg(s, 3, 10, QChar('0')));
    for (const QString& c : originals) ps.noteCnp(c);
    ps.assign();
    QSet<QString> copies;
    for (const QString& c : originals) {
        const QString copy = ps.cnp(c);
        EXPECT_TRUE(fields::cnpValid(copy)) << qPrintable(copy);
        EXPECT_FALSE(originals.contains(copy));
        copies.insert(copy);
    }
    // The set drops duplicates, so equal sizes mean that no two people received the same code.
    EXPECT_EQ(copies.size(), originals.size());
}

// ---- a whole data folder ----

class AnonymizeFolder : public ::testing::Test {
protected:
    // Fills a fresh data folder before each test with people who recur across applications,
    // members, log entries and settings. The expected counts and row positions in the tests depend
    // on these rows, so changing one here means changing them too.
    void SetUp() override {
        w_ = folders_.workplace();
        CreateMissingTables(db_, w_);
        cereri_ = Database::table(w_.table("Cereri"));
        oameni_ = Database::table(w_.table("Oameni"));
        log_ = Database::table(w_.dataFolder + "/LOG.DBF");
        ion_ = withControl("180010112345");
        ana_ = withControl("610050512346");
        // This code keeps a wrong control digit, so the folder tests also cover a record that
        // fails the check.
        maria_ = withWrongControl("285020254321");
        // The first two applications repeat one person with identical details under consecutive
        // month numbers, which later shows that both rows receive the same synthetic person.
        addApplication(1, 24290, "POPESCU ION", ion_, "STR. GĂRII NR. 5", "1234567890", "RO005E511", 500, 30, "APROBAT", "");
        addApplication(2, 24291, "POPESCU ION", ion_, "STR. GĂRII NR. 5", "1234567890", "RO005E511", 400, 30, "APROBAT", "");
        // The refusal reason is free text with the applicant's name inside it, so replacing only
        // the name columns would leave her identifiable.
        addApplication(3, 24291, "IONESCU MARIA", maria_, "BLOC C2, AP. 14", "5550001112", "", 0, 0, "RESPINS",
                       "Venituri peste limita, vezi dosarul IONESCU MARIA");
        // Pairs a name with Romanian letters with a personal code of only five digits, a shape the
        // copy has to cope with.
        addApplication(4, 24291, "ŞTEFĂNESCU VASILE", "12345", "SAT VALEA MARE", "", "", 250, 0, "APROBAT", "");
        // This person exists only to be deleted below. In the DBF format a deleted record is
        // normally just flagged and its bytes remain in the file, so a plain file copy would carry
        // the data along.
        addApplication(5, 24291, "SECRET PERSOANA", withControl("190010154321"), "STR. ASCUNSA NR. 1", "9998887776",
                       "", 100, 0, "APROBAT", "");
        db_.exec("DELETE FROM " + cereri_ + " WHERE NRCRT=5");
        addMember(1, 1, "POPESCU ION", ion_, 1200);
        addMember(2, 1, "POPESCU ANA", ana_, 0);
        addMember(3, 2, "POPESCU ION", ion_, 1100);
        addMember(4, 3, "IONESCU MARIA", maria_, 3000);
        // Holds a name, a personal code and a user name in running text; the next entry has an
        // action without personal data, which must come through unchanged.
        db_.exec("INSERT INTO " + log_ + " (IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR) VALUES (?,?,?,?,?)",
                 {1, "2024-03-01", "10:00", "Adaugare cerere POPESCU ION, CNP " + ion_, "BIROU-AS1 - ana.moraru"});
        db_.exec("INSERT INTO " + log_ + " (IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR) VALUES (?,?,?,?,?)",
                 {2, "2024-03-02", "11:00", "Pornire program", "BIROU-AS1 - ana.moraru"});
        // An entry trimmed from the log into its year's archive.
        db_.createTable(LogArchivePath(w_, 2023), logColumns());
        db_.exec("INSERT INTO " + Database::table(LogArchivePath(w_, 2023)) +
                     " (IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR) VALUES (?,?,?,?,?)",
                 {0, "2023-12-01", "09:00", "Stergere Cerere 9 - IONESCU MARIA", "BIROU-AS1 - ana.moraru"});
        // Mixes lines that must lose their value, the signatories and the WIN hash, with lines
        // that must survive, such as Lim1 and LUNA_LUCRU.
        ASSERT_TRUE(test::writeFile(w_.dataFile("Focuvia.set"),
                                    "[SETARI]\r\nPRIMARIA=TÂRGU OCNA\r\nPRIMAR=GEORGESCU CONSTANTIN\r\n"
                                    "VICEPRIMAR=DUMITRESCU ELENA\r\nCONTABIL=MARINESCU DAN\r\nINTOCMIT=ANGHEL IOANA\r\n"
                                    "DIRECTOR=BOTEZ MIRCEA\r\nLim1=200\r\n[INIT]\r\nWIN=$argon2id$v=19$secret\r\n"
                                    "[VARIABILE]\r\nLUNA_LUCRU=3.2024\r\n"));
        ASSERT_TRUE(test::writeFile(w_.dataFile("Luni.lst"), "3.2024\r\n2.2024\r\n"));
        // A template edited in the office can contain a real name, so the copy must not take this
        // one over.
        ASSERT_TRUE(test::writeFile(w_.dataFile("Stabilire.rtf"), "{\\rtf1 model editat de GEORGESCU CONSTANTIN}"));
        db_.reset();
        // Every string here is searched for in the finished copy. The word dosarul appears only in
        // the free-text refusal reason, so finding it would show that the text had been kept
        // around a replaced name.
        originals_ = {"POPESCU ION", "POPESCU ANA", "IONESCU MARIA", "ŞTEFĂNESCU VASILE", "SECRET PERSOANA",
                      ion_, ana_, maria_, "STR. GĂRII NR. 5", "BLOC C2, AP. 14", "SAT VALEA MARE", "1234567890",
                      "RO005E511", "5550001112", "9998887776", "GEORGESCU CONSTANTIN", "DUMITRESCU ELENA",
                      "MARINESCU DAN", "ANGHEL IOANA", "BOTEZ MIRCEA", "ana.moraru", "$argon2id", "dosarul"};
    }

    // One name fills both SUBSEMN and TITE, and one code both CNP and CNPE. CUANTUM is the total
    // divided by the fixed NR_LUNI of 5, so a total of 500 gives 100.
    void addApplication(int id, int month, const QString& name, const QString& cnp, const QString& address,
                        const QString& code, const QString& pod, double total, double sumae, const QString& status,
                        const QString& reason) {
        db_.exec("INSERT INTO " + cereri_ +
                     " (NRCRT, LUNACRT, SUBSEMN, CNP, LOCALIT, ADRESA, NR_MEMBRI, TVENIT, VENITM, CUAJUT, TITE, CNPE,"
                     " CODCLE, PODE, SUMAE, CUANTUM, NR_LUNI, TOTAL, NR_CERE, STATUT, MOTIVR)"
                     " VALUES (?,?,?,?,'TÂRGU OCNA',?,2,1200,600,'X',?,?,?,?,?,?,5,?,?,?,?)",
                 {id, month, name, cnp, address, name, cnp, code, pod, sumae, total / 5, total, id, status, reason});
    }
    void addMember(int id, int application, const QString& name, const QString& cnp, double income) {
        db_.exec("INSERT INTO " + oameni_ + " (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) VALUES (?,?,?,?,?,'adult')",
                 {id, application, name, cnp, income});
    }

    // Without a given target the copy goes to a folder outside the data folder. The callback
    // writes a plain template, so a test can tell it from the office's edited one. When the call
    // throws, outcome_ is not updated.
    QString copy(const Options& options, const QString& where = {}) {
        const QString target = where.isEmpty() ? out_.path() + "/copie" : where;
        outcome_ = anonymize::anonymizeFolder(w_.dataFolder, target, options, [](const QString& folder) {
            test::writeFile(folder + "/Stabilire.rtf", "{\\rtf1 modelul programului}");
        });
        return target;
    }

    // Sorting by the first column is what lets two folders be compared row by row, so callers must
    // list a unique key such as NRCRT first.
    ResultSet rows(const QString& folder, const QString& table, const QString& columns) {
        Database db;
        return db.query("SELECT " + columns + " FROM " + Database::table(Database::resolvePath(folder + "/" + table)) +
                        " ORDER BY 1");
    }

    test::TestFolders folders_;
    Workplace w_;
    Database db_;
    // Kept apart from the workplace, because a target inside the data folder is refused.
    QTemporaryDir out_;
    QString cereri_, oameni_, log_, ion_, ana_, maria_;
    QStringList originals_;
    anonymize::Outcome outcome_;
};

TEST_F(AnonymizeFolder, NoOriginalPersonalDatumIsLeftInAnyFile) {
    const QString target = copy(seeded("birou"));
    // Hidden files and subfolders are included, so a leftover temporary file or an archive in a
    // deeper folder is searched too.
    QDirIterator it(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QByteArray bytes = test::readFile(it.next());
        ++files;
        for (const QString& o : originals_) {
            // Searched in both encodings: a name such as ŞTEFĂNESCU has different bytes in CP1250
            // and in UTF-8, and looking for one form would miss the other.
            EXPECT_FALSE(bytes.contains(cp1250::encode(o))) << qPrintable(o) << " in " << qPrintable(it.filePath());
            EXPECT_FALSE(bytes.contains(o.toUtf8())) << qPrintable(o) << " in " << qPrintable(it.filePath());
        }
    }
    EXPECT_GE(files, 5);  // three tables, the settings, the month list, the model
    EXPECT_EQ(outcome_.applications, 4);  // the deleted row stays behind
    EXPECT_EQ(outcome_.members, 4);
    EXPECT_EQ(outcome_.logEntries, 3);  // two in the log, one in the archive of 2023
    EXPECT_TRUE(outcome_.leftOut.isEmpty()) << qPrintable(outcome_.leftOut.join(", "));
    EXPECT_TRUE(QFile::exists(target + "/Luni.lst"));
}

TEST_F(AnonymizeFolder, KeepsAmountsCountsStatusesAndTheChecksOutcome) {
    const QString target = copy(seeded("birou"));
    // Columns that identify nobody must match exactly. NRCRT comes first because rows() sorts by
    // it.
    const QString kept = "NRCRT, LUNACRT, LOCALIT, NR_MEMBRI, TVENIT, VENITM, CUAJUT, SUMAE, CUANTUM, NR_LUNI, TOTAL,"
                         " NR_CERE, STATUT";
    EXPECT_EQ(rows(target, "Cereri.dbf", kept).rows(), rows(w_.dataFolder, "Cereri.dbf", kept).rows());
    EXPECT_EQ(rows(target, "Oameni.dbf", "NROM, NRCRT, VENIT, CALITATE").rows(),
              rows(w_.dataFolder, "Oameni.dbf", "NROM, NRCRT, VENIT, CALITATE").rows());
    EXPECT_EQ(rows(target, "LOG.DBF", "IDLOG, DATAL, ORA").rows(), rows(w_.dataFolder, "LOG.DBF", "IDLOG, DATAL, ORA").rows());

    const ResultSet before = rows(w_.dataFolder, "Cereri.dbf", "NRCRT, CNP, CNPE, SUBSEMN, TITE, CODCLE, MOTIVR");
    const ResultSet after = rows(target, "Cereri.dbf", "NRCRT, CNP, CNPE, SUBSEMN, TITE, CODCLE, MOTIVR");
    ASSERT_EQ(after.rowCount(), before.rowCount());
    for (int r = 0; r < after.rowCount(); ++r) {
        EXPECT_EQ(fields::cnpValid(after.text(r, "CNP")), fields::cnpValid(before.text(r, "CNP")));
        EXPECT_EQ(after.text(r, "CNP"), after.text(r, "CNPE")) << "the holder is the applicant in both";
        EXPECT_EQ(after.text(r, "SUBSEMN"), after.text(r, "TITE"));
        EXPECT_EQ(after.text(r, "CODCLE").size(), before.text(r, "CODCLE").size());
        // The wording may change, but a reason must not appear or vanish: only the rejected
        // application has one.
        EXPECT_EQ(after.text(r, "MOTIVR").isEmpty(), before.text(r, "MOTIVR").isEmpty());
    }
    // The same person in two months and as a member is one synthetic person.
    EXPECT_EQ(after.text(0, "CNP"), after.text(1, "CNP"));
    EXPECT_EQ(after.text(0, "SUBSEMN"), after.text(1, "SUBSEMN"));
    EXPECT_EQ(after.text(0, "CODCLE"), after.text(1, "CODCLE"));
    const ResultSet members = rows(target, "Oameni.dbf", "NROM, TITULAR, CNP");
    // Member 1 is the applicant of application 1, so the two tables must agree on his code and
    // name.
    EXPECT_EQ(members.text(0, "CNP"), after.text(0, "CNP"));
    EXPECT_EQ(members.text(0, "TITULAR"), after.text(0, "SUBSEMN"));
    // Member 2 is POPESCU ANA, who has to share the applicant's new family name to remain
    // recognisable as the same household.
    EXPECT_EQ(members.text(1, "TITULAR").section(' ', 0, 0), after.text(0, "SUBSEMN").section(' ', 0, 0));
    // The change log names the synthetic person.
    const ResultSet log = rows(target, "LOG.DBF", "IDLOG, ACTIUNE, UTILIZATOR");
    // The whole sentence is compared, which shows that the name and code were exchanged in place,
    // with the same values as in the application, and the words around them kept.
    EXPECT_EQ(log.text(0, "ACTIUNE"), "Adaugare cerere " + after.text(0, "SUBSEMN") + ", CNP " + after.text(0, "CNP"));
    EXPECT_EQ(log.text(1, "ACTIUNE"), "Pornire program");
    EXPECT_EQ(log.text(0, "UTILIZATOR"), log.text(1, "UTILIZATOR"));

    // The copy computes as the original: a recalculation gives the same amounts.
    const auto recalculated = [](const QString& folder) {
        const Workplace w = workplaceForDataFolder(folder);
        Database db;
        QuietOperator op;
        // Both folders are computed with the same default brackets and month, so a difference in
        // the amounts could come only from the copied data. This step stays last because it
        // reworks the tables that the earlier comparisons read.
        aid::recalculateMonth(db, w, op, aid::BracketTable::defaults(), "3.2024");
        return db.query("SELECT NRCRT, CUANTUM, TOTAL, SUMAE FROM " + Database::table(w.table("Cereri")) + " ORDER BY 1")
            .rows();
    };
    EXPECT_EQ(recalculated(target), recalculated(w_.dataFolder));
}

TEST_F(AnonymizeFolder, SettingsLoseTheSignatoriesAndThePasswordAndKeepTheRest) {
    const QString target = copy(seeded("birou"));
    // Latin-1 maps each byte to one character, which is enough because the strings looked for are
    // plain ASCII.
    const QString set = QString::fromLatin1(test::readFile(target + "/Focuvia.set"));
    EXPECT_TRUE(set.contains("Lim1=200"));
    EXPECT_TRUE(set.contains("LUNA_LUCRU=3.2024"));
    // The line end directly after the equals sign proves that the key remains and its value is
    // empty.
    EXPECT_TRUE(set.contains("WIN=\r\n"));
    // Checks only that the key is still there; the search through all files covers the absence of
    // the real name.
    EXPECT_TRUE(set.contains("PRIMAR="));
    // The content must be the callback's text, not the edited template from the data folder.
    EXPECT_EQ(test::readFile(target + "/Stabilire.rtf"), QByteArray("{\\rtf1 modelul programului}"));
}

TEST_F(AnonymizeFolder, StrongCopiesMoveBirthDatesWithinTheYear) {
    const QString target = copy(seeded("birou", true));
    const ResultSet after = rows(target, "Cereri.dbf", "NRCRT, CNP");
    EXPECT_TRUE(fields::cnpValid(after.text(0, "CNP")));
    // Row 0 is the applicant whose code starts 1800101, so the year to keep is 1980 and the sex
    // digit is 1.
    EXPECT_EQ(fields::cnpBirthDate(after.text(0, "CNP")).year(), 1980);
    EXPECT_EQ(after.text(0, "CNP").left(1), "1");
}

TEST_F(AnonymizeFolder, RefusesATargetThatIsNotEmptyOrLiesInTheDataFolder) {
    const QString busy = out_.path() + "/ocupat";
    ASSERT_TRUE(test::writeFile(busy + "/altceva.txt", "de pastrat"));
    EXPECT_THROW(copy(seeded("x"), busy), StorageError);
    // The refusal must come before anything is written: the existing file keeps its content, and
    // the count that follows shows that nothing was added beside it.
    EXPECT_EQ(test::readFile(busy + "/altceva.txt"), QByteArray("de pastrat"));
    EXPECT_EQ(QDir(busy).entryList(QDir::Files).size(), 1);
    EXPECT_THROW(copy(seeded("x"), w_.dataFolder + "/copie"), StorageError);
    // Even an empty target folder must not remain inside the data folder after the refusal.
    EXPECT_FALSE(QDir(w_.dataFolder + "/copie").exists());
}

}  // namespace
