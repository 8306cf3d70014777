// Administration settings: fiscal codes, the county list and rule, loading and saving,
// the save checks, the report preconditions and the folder buttons.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/Settings.h"
#include "safety/admin/Administration.h"
#include "support/FakeOperator.h"
#include "support/Programs.h"
#include "support/TestFolders.h"

using namespace focuvia;
using namespace focuvia::admin;
using focuvia::test::FakeOperator;
using focuvia::test::TestFolders;

namespace {

// Checks the administration settings from the single rules up to whole operations. The fiscal code
// and county rules come first, then loading and saving through a Settings object in a test folder,
// the checks made before a save or a report, and the folder buttons. AdministrationValues carries
// the data through all of these: loading fills it, checkForSave cleans and completes it in place,
// saving writes it out. The folder tests add a FakeOperator whose queued folders and answers
// replace the user, and whose recorded messages are then compared.
struct FiscalCase {
    const char* text;
    bool valid;
};

class FiscalCodeTest : public ::testing::TestWithParam<FiscalCase> {};

// The last digit is checked against a weighted sum of the others. For 108 the weights 3 and 2 on
// the digits 1 and 0 give 3, then 3 * 10 mod 11 = 8, which matches; 109 fails for the same reason.
// RO18 gives 1 * 2 = 2, then 20 mod 11 = 9, not 8.
TEST_P(FiscalCodeTest, ControlDigitRule) {
    EXPECT_EQ(isValidFiscalCode(QString::fromLatin1(GetParam().text)), GetParam().valid) << GetParam().text;
}

// The prefix is optional in either letter case, and inner spaces are ignored. Eleven digits are
// too many, a letter among the digits is refused, and so is a prefix without digits. Ten zeros
// pass because a sum of 0 gives the control digit 0.
INSTANTIATE_TEST_SUITE_P(Codes, FiscalCodeTest,
                         ::testing::Values(FiscalCase{"RO 108", true}, FiscalCase{"ro108", true},
                                           FiscalCase{"108", true}, FiscalCase{"109", false},
                                           FiscalCase{"RO18", false}, FiscalCase{"RO18390089", true},
                                           FiscalCase{"1839 0089", true}, FiscalCase{"18390088", false},
                                           FiscalCase{"12345678901", false}, FiscalCase{"1A08", false},
                                           FiscalCase{"", false}, FiscalCase{"RO", false},
                                           FiscalCase{"0000000000", true}));

TEST(Counties, ListOrderAbbreviationsAndCodes) {
    const auto& all = counties();
    // Has to be an assertion, since the lines below index as far as 47 and would read past a
    // shorter list.
    ASSERT_EQ(all.size(), 48u);
    EXPECT_STREQ(all[0].name, "ALBA");
    EXPECT_STREQ(all[3].name, "BACAU");
    EXPECT_STREQ(all[3].abbreviation, "BC");
    EXPECT_STREQ(all[23].abbreviation, "II");
    EXPECT_STREQ(all[40].name, "VRANCEA");
    // The last seven entries share one abbreviation, so an abbreviation does not identify an
    // entry; the index does.
    for (int i = 41; i < 48; ++i) EXPECT_STREQ(all[size_t(i)].abbreviation, "B") << i;
    EXPECT_EQ(countyIndex("cluj"), 12);
    EXPECT_EQ(countyIndex("SECTOR 6"), 47);
    EXPECT_EQ(countyIndex("Atlantida"), -1);
    // The code is the index plus one in two digits, so index 3 gives "04". No county, -1, falls
    // out of the same sum as "00".
    EXPECT_EQ(countyCode(-1), "00");
    EXPECT_EQ(countyCode(0), "01");
    EXPECT_EQ(countyCode(3), "04");
    EXPECT_EQ(countyCode(47), "48");
}

TEST(CountyRule, FillsOnlyAnEmptyCodeAndTellsBacau) {
    AdministrationValues v;
    v.judet = 3;
    // The result tells whether the chosen county is Bacau, not whether a code was filled in: the
    // last call below fills "00" and still returns false.
    EXPECT_TRUE(applyCountyChange(v));
    EXPECT_EQ(v.codJud, "04");
    v.judet = 12;  // a code already there stays
    EXPECT_FALSE(applyCountyChange(v));
    EXPECT_EQ(v.codJud, "04");
    v.codJud.clear();
    v.judet = -1;
    EXPECT_FALSE(applyCountyChange(v));
    EXPECT_EQ(v.codJud, "00");
}

class AdminSettingsTest : public ::testing::Test {
protected:
    TestFolders folders;
    // Initialised from folders, which therefore has to be declared first; it is also destroyed
    // first, while the folders still exist.
    Settings settings{folders.workplace()};
    // Handed to loading as the home folder, so that a save folder made on first use lands among
    // the test's own folders and not in the real home.
    QString home() const { return folders.path("home"); }
};

TEST_F(AdminSettingsTest, SaveThenLoadGivesTheSameValues) {
    AdministrationValues v;
    v.uat = "Comuna";
    v.localit = "RACOVA";
    v.tipLoc = 2;
    v.codFiscal = "RO18390089";
    v.judet = 3;
    v.codJud = "04";
    v.primar = "Ion Pop";
    v.secretar = "Ana Pop";
    v.contabil = "C";
    v.director = "D";
    v.intocmit = "I";
    v.lim[0] = "210";
    v.cu[10] = "60";
    v.indE2 = 75;
    ASSERT_TRUE(saveAdministrationSettings(settings, v));
    // The county is stored by name and turned back into an index on loading, so the stored value
    // does not depend on the order of the list.
    EXPECT_EQ(settings.read("SETARI", "JUDET"), "BACAU");
    EXPECT_EQ(settings.read("SETARI", "TIPLOC"), "2");
    // The secretar field is kept under the key VICEPRIMAR; renaming either side alone would lose
    // the value already stored.
    EXPECT_EQ(settings.read("SETARI", "VICEPRIMAR"), "Ana Pop");

    AdministrationValues back;
    loadAdministrationSettings(settings, back, home());
    EXPECT_EQ(back.uat, "Comuna");
    EXPECT_EQ(back.localit, "RACOVA");
    EXPECT_EQ(back.tipLoc, 2);
    EXPECT_EQ(back.codFiscal, "RO18390089");
    EXPECT_EQ(back.judet, 3);
    EXPECT_EQ(back.codJud, "04");
    EXPECT_EQ(back.secretar, "Ana Pop");
    EXPECT_EQ(back.lim[0], "210");
    EXPECT_EQ(back.cu[10], "60");
    EXPECT_EQ(back.indE2, 75);
    EXPECT_TRUE(back.bacauChosen());
}

TEST_F(AdminSettingsTest, LoadingOddValues) {
    settings.write("SETARI", "UAT", "municipiul");
    // Stored names are matched without regard to case, so this one still gives index 12.
    settings.write("SETARI", "JUDET", "cluj");
    settings.write("SETARI", "CODJUD", "");
    settings.write("SETARI", "TIPLOC", "x");
    // The keys count from 1 and the array from 0: Lim3 is lim[2].
    settings.write("SETARI", "Lim3", "445");
    settings.write("SETARI", "IndL", "12.7");
    settings.write("SETARI", "IndG", "abc");
    AdministrationValues v;
    v.lim[4] = "999";  // a missing key keeps the field's value
    loadAdministrationSettings(settings, v, home());
    EXPECT_EQ(v.uat, "Municipiul");
    EXPECT_EQ(v.judet, 12);
    EXPECT_EQ(v.codJud, "");  // the stored (empty) value wins until the next save
    EXPECT_EQ(v.tipLoc, 0);
    EXPECT_EQ(v.lim[2], "445");
    EXPECT_EQ(v.lim[4], "999");
    // The fraction is cut, not rounded: "12.7" gives 12.
    EXPECT_EQ(v.indL, 12);
    // Text that is no number gives 10 here, while the same kind of text under TIPLOC gives 0.
    EXPECT_EQ(v.indG, 10);
    // ... and the next save completes the county code.
    v.localit = "Dej";
    v.codFiscal = "108";
    // The check also changes its argument. The empty code is completed from index 12 as "13", so
    // it must run before the values are saved.
    EXPECT_FALSE(checkForSave(v).has_value());
    EXPECT_EQ(v.codJud, "13");
}

#ifdef _WIN32
// Windows: the first of D:\Salvari_Date ... G:\Salvari_Date that exists or can be made,
// whatever the home folder (scripts/test-windows.sh gives the Wine prefix an E: drive and
// no D:); none of them: "-", nothing stored.
TEST_F(AdminSettingsTest, AutomaticSaveFolderOnFirstUseIsOnTheFirstDataDrive) {
    // The expected folder is worked out from the drives of the machine running the test, so the
    // test also holds where none of the four exists.
    QString expected = "-";
    for (const char* drive : {"D:/", "E:/", "F:/", "G:/"})
        if (QDir(drive).exists()) {
            expected = QString(drive) + "Salvari_Date";
            break;
        }
    AdministrationValues v;
    loadAdministrationSettings(settings, v, home());
    EXPECT_EQ(v.caleSalvari, expected);
    EXPECT_FALSE(QDir(home() + "/Salvari_Date").exists());
    if (expected != "-") EXPECT_TRUE(QDir(expected).exists());
    // When no folder could be made the field shows "-" but the setting stays empty, so the two are
    // compared with different values.
    EXPECT_EQ(settings.readLocal("CALESALVARI"), expected == "-" ? QString() : expected);
    EXPECT_EQ(v.caleServer, "-");
}
#endif

TEST_F(AdminSettingsTest, AutomaticSaveFolderOnFirstUse) {
    FOCUVIA_LINUX_ONLY("the Linux rule (Salvari_Date in the home folder); Windows has its own test above");
    AdministrationValues v;
    loadAdministrationSettings(settings, v, home());
    EXPECT_EQ(v.caleSalvari, home() + "/Salvari_Date");
    // Loading is not a pure read: on first use it creates the folder and stores its path.
    EXPECT_TRUE(QDir(home() + "/Salvari_Date").exists());
    EXPECT_EQ(settings.readLocal("CALESALVARI"), home() + "/Salvari_Date");
    EXPECT_EQ(v.caleServer, "-");

    // A home where the folder cannot be made: "-", nothing stored.
    TestFolders other;
    Settings s2(other.workplace());
    // A plain file in the place of the home folder makes creating a subfolder fail whatever rights
    // the user has, which removing write permission would not ensure.
    ASSERT_TRUE(focuvia::test::writeFile(other.path("blocked"), "a file, not a folder"));
    AdministrationValues w;
    loadAdministrationSettings(s2, w, other.path("blocked"));
    EXPECT_EQ(w.caleSalvari, "-");
    // The setting stays as it was before first use; only the field carries the dash.
    EXPECT_EQ(s2.readLocal("CALESALVARI"), "");
}

struct SaveCase {
    const char* localit;
    int judet;
    const char* codFiscal;
    const char* hint;  // empty: passes
    const char* field;
};

class SaveChecksTest : public ::testing::TestWithParam<SaveCase> {};

// The order of the checks is locality, county, fiscal code. The second row has neither a county
// nor a code, and only the county is reported. Texts made of spaces count as empty.
TEST_P(SaveChecksTest, FirstFailingCheckWins) {
    const SaveCase& c = GetParam();
    AdministrationValues v;
    v.localit = c.localit;
    v.judet = c.judet;
    v.codFiscal = c.codFiscal;
    const auto problem = checkForSave(v);
    if (!*c.hint) {
        EXPECT_FALSE(problem.has_value());
        return;
    }
    // Stops the test here when there is no problem, because the next lines dereference it.
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->text, c.hint);
    EXPECT_EQ(problem->field, c.field);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, SaveChecksTest,
    ::testing::Values(SaveCase{"  ", 3, "108", "Nu ati completat numele UAT!", "Localit"},
                      SaveCase{"Racova", -1, "", "Nu ati ales Judetul!", "JudetC"},
                      SaveCase{"Racova", 3, "  ", "Nu ati scris Codul Fiscal!", "CodFiscal"},
                      SaveCase{"Racova", 3, "109", "Cod Fiscal incorect!", "CodFiscal"},
                      SaveCase{"Racova", 3, "RO 108", "", ""}));

TEST(SaveChecks, CleanTheTexts) {
    AdministrationValues v;
    v.localit = "  Primaria  \"Noua\" de Jos ";
    // Index 0 is a real county, ALBA; only a negative index means that none was chosen.
    v.judet = 0;
    v.codFiscal = " 108 ";
    v.codJud = "   ";
    ASSERT_FALSE(checkForSave(v).has_value());
    EXPECT_EQ(v.localit, "Primaria Noua de Jos");
    EXPECT_EQ(v.codFiscal, "108");
    // A code of spaces counts as empty and is filled from the county, index 0 giving "01".
    EXPECT_EQ(v.codJud, "01");
}

TEST(ReportPreconditions, EachMissingValueHasItsMessage) {
    struct Case {
        QString month, localit;
        int judet;
        QString fiscal, text;
    };
    // Each failing row spoils a single value, so its message can come only from that check. The
    // last row has everything and must pass without any message.
    const Case cases[] = {
        {"", "X", 1, "108", "\rAlegeti mai intai luna de la butonul Perioada!"},
        {"11.2023", "", 1, "108", "\rCompletati la Administrare denumirea UAT!"},
        {"11.2023", "X", -1, "108", "\rAlegeti la Administrare Judetul!"},
        {"11.2023", "X", 1, "", "\rCompletati la Administrare Codul Fiscal"},
        {"11.2023", "X", 1, "108", ""},
    };
    for (const Case& c : cases) {
        FakeOperator op;
        AdministrationValues v;
        v.localit = c.localit;
        v.judet = c.judet;
        v.codFiscal = c.fiscal;
        const bool passed = checkReportPreconditions(c.month, v, op, "Raport AJPIS");
        EXPECT_EQ(passed, c.text.isEmpty()) << c.text.toStdString();
        if (c.text.isEmpty()) {
            EXPECT_TRUE(op.messages.empty());
        } else {
            ASSERT_EQ(op.messages.size(), 1u);
            // The title is the one handed in by the caller, so each report shows these messages
            // under its own name.
            EXPECT_EQ(op.messages[0].title, "Raport AJPIS");
            EXPECT_EQ(op.messages[0].text, c.text);
            EXPECT_EQ(op.messages[0].buttons, BtnOK);
            EXPECT_EQ(op.messages[0].kind, KindError);
        }
    }
}

// Takes the index of the changed limit and returns the index of the caption to refresh, one
// further on. Index 10 is the last, so it has no follower and gives -1.
TEST(LimChange, EachLimitFeedsTheNextRowsCaption) {
    EXPECT_EQ(limChangeTarget(0), 1);
    EXPECT_EQ(limChangeTarget(8), 9);
    EXPECT_EQ(limChangeTarget(9), 10);  // the person-alone row repeats Lim10
    EXPECT_EQ(limChangeTarget(10), -1);
}

class FolderButtonsTest : public AdminSettingsTest {
protected:
    FakeOperator op;
    AdministrationValues v;
    // Always uses the same folder, so a second call with true completes the server made by an
    // earlier call with false. The mixed letter case of the file names is deliberate: the tables
    // must be found even where file names are case-sensitive.
    QString makeServer(bool withLog) {
        const QString server = folders.path("server");
        focuvia::test::writeFile(server + "/CERERI.DBF", "x");
        focuvia::test::writeFile(server + "/oameni.dbf", "x");
        if (withLog) focuvia::test::writeFile(server + "/Log.dbf", "x");
        return server;
    }
};

TEST_F(FolderButtonsTest, ServerFolderChoice) {
    // Cancelled picker: nothing at all.
    op.folders = {""};
    // An empty path from the picker means it was cancelled.
    EXPECT_EQ(chooseServerFolder(folders.workplace(), settings, op, v), FolderResult::Unchanged);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(op.pickerTitles.value(0), "Indicati baza de date din retea");

    // The local data folder itself is refused.
    op.folders = {folders.workplace().localDataFolder + "/"};
    // The chosen path ends in a slash and must still be recognised as the local data folder, so a
    // plain comparison of the two texts would not do.
    EXPECT_EQ(chooseServerFolder(folders.workplace(), settings, op, v), FolderResult::Unchanged);
    EXPECT_EQ(op.lastText(), "Nu puteti salva aici!");

    // A folder without Log.dbf is refused and nothing is stored.
    const QString server = makeServer(false);
    op.folders = {server};
    EXPECT_EQ(chooseServerFolder(folders.workplace(), settings, op, v), FolderResult::Unchanged);
    EXPECT_EQ(op.lastText(), "Baza de date " + server + "\rNU este corecta!\rVerificati ce-ati ales!");
    // Refusal has to come before anything is written, or the next start would use a folder that
    // lacks a table.
    EXPECT_EQ(settings.readLocal("SERVER"), "");

    // All three tables, whatever the case of their names: stored, and the program ends.
    makeServer(true);
    op.folders = {server + "/"};
    // EndProgram asks the caller to close the program; the message tells the user to start it
    // again.
    EXPECT_EQ(chooseServerFolder(folders.workplace(), settings, op, v), FolderResult::EndProgram);
    // The slash at the end of the picked path is dropped before storing.
    EXPECT_EQ(settings.readLocal("SERVER"), server);
    EXPECT_EQ(v.caleServer, server);
    EXPECT_EQ(op.messages.back().title, "Conectat la server");
    EXPECT_EQ(op.lastText(), "Conectarea la server a reusit!\rPorniti programul din nou !");
}

TEST_F(FolderButtonsTest, BackToLocalWork) {
    QObject field;
    field.setObjectName("CaleServer");
    v.caleServer = "-";
    // A dash in the field means no server is set, so a hint is given and no question is asked.
    EXPECT_EQ(clearServerFolder(settings, op, v, &field), FolderResult::Unchanged);
    EXPECT_EQ(op.lastHint(), "Nu aveti ce sterge.");
    EXPECT_EQ(op.hints.back().field, "CaleServer");

    settings.writeLocal("SERVER", "/srv/date");
    v.caleServer = "/srv/date";
    op.answers = {ResultNu};
    EXPECT_EQ(clearServerFolder(settings, op, v, &field), FolderResult::Unchanged);
    // Answering Nu must leave the stored server in place.
    EXPECT_EQ(settings.readLocal("SERVER"), "/srv/date");

    op.answers = {ResultDa};
    EXPECT_EQ(clearServerFolder(settings, op, v, &field), FolderResult::EndProgram);
    EXPECT_EQ(settings.readLocal("SERVER"), "");
    // The field gets two spaces before the dash here, not the bare dash that loading gives.
    EXPECT_EQ(v.caleServer, "  -");
    EXPECT_EQ(op.lastText(), "Sunteti deconectat de la server!\rPorniti programul din nou !");
}

TEST_F(FolderButtonsTest, AutomaticSaveFolder) {
    // Network work: only the server saves automatically; no picker is shown.
    Workplace network = folders.workplace();
    // A data folder other than the local one is what makes this network work. The refusal comes
    // before the picker opens.
    network.dataFolder = folders.path("server");
    EXPECT_EQ(chooseBackupFolder(network, settings, op, v), FolderResult::Unchanged);
    EXPECT_EQ(op.lastText(), "Numai Serverul poate salva automat!");
    EXPECT_TRUE(op.pickerTitles.isEmpty());

    // A folder that cannot take a file.
    op.folders = {folders.path("missing/deeper")};
    // The folder does not exist and is not created on the user's behalf; the choice is refused
    // instead.
    EXPECT_EQ(chooseBackupFolder(folders.workplace(), settings, op, v), FolderResult::Unchanged);
    EXPECT_EQ(op.lastText(), "Nu pot scrie in " + folders.path("missing/deeper") +
                                 " !\rAlegeti alta cale, unde sa pot scrie!");

    QDir().mkpath(folders.path("saves"));
    op.folders = {folders.path("saves") + "/"};
    // Stored, unlike EndProgram, lets the program go on: a new save folder needs no restart.
    EXPECT_EQ(chooseBackupFolder(folders.workplace(), settings, op, v), FolderResult::Stored);
    EXPECT_EQ(settings.readLocal("CALESALVARI"), folders.path("saves"));
    // Whether the folder can be written is tried with a real file, which must not be left behind.
    EXPECT_FALSE(QFile::exists(folders.path("saves/test.txt")));
    EXPECT_EQ(op.lastText(), "Calea pentru Salvari Automate este acum \r" + folders.path("saves") + ".");

    QObject field;
    op.answers = {ResultDa};
    EXPECT_EQ(clearBackupFolder(settings, op, v, &field), FolderResult::Stored);
    // Turning the saving off stores a dash, not an empty text: an empty setting is the first-use
    // state, in which loading picks a folder by itself.
    EXPECT_EQ(settings.readLocal("CALESALVARI"), "-");
    EXPECT_EQ(op.lastText(), "Salvarea automata a fost dezactivata!");
    // The second call finds the saving already off and ends with a hint.
    EXPECT_EQ(clearBackupFolder(settings, op, v, &field), FolderResult::Unchanged);
    EXPECT_EQ(op.lastHint(), "Salvarea automata este deja dezactivata.");
}

TEST(UpdaterArguments, ProductVersionCountyLocality) {
    AdministrationValues v;
    // With nothing filled in, the county goes out as -1 and the locality as a fixed word, so the
    // list keeps its four places.
    EXPECT_EQ(updaterArguments(v), QStringList({"95", "1.0046", "-1", "nespecificata"}));
    v.judet = 3;
    v.localit = "  Racova ";
    // The county is passed as its index, 3, not as the code "04", and the locality is trimmed.
    EXPECT_EQ(updaterArguments(v), QStringList({"95", "1.0046", "3", "Racova"}));
}

}  // namespace
