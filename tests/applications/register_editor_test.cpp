// The application editor's rules: defaults and remembered values, the returning
// applicant's prefill, the save checks in their order, and the writes of the register.
#include "applications/aid/Aid.h"
#include "applications/register/ApplicationEditor.h"
#include "applications/register/RegisterList.h"
#include "applications/register_fixture.h"
#include "storage/Counters.h"

#include <QFile>
#include <functional>

using namespace focuvia;
using namespace focuvia::reg;
using namespace focuvia::test;

namespace {

// The twelve digits go through cnp12, and the code it returns passes the CNP check of the save.
const QString kOld = cnp12("180010122114");   // a returning applicant
const QString kNew = cnp12("285031504001");   // a first-time applicant

class EditorTest : public ::testing::Test {
protected:
    // Declared before the editor, which is built from d.env and memory. Members are built in this
    // order and destroyed in reverse, so both outlive the editor; moving the editor up would hand
    // it objects not yet built.
    RegisterData d;
    EditorMemory memory;
    ApplicationEditor editor{d.env, memory};

    // A new entry that passes every check.
    void fillValid() {
        // Comes first because it fills the form with defaults and remembered values, which the
        // lines below then replace.
        editor.openNew();
        EditorForm& f = editor.form();
        f.cnpSol = kNew;
        // The tests write straight into the form, so the step that follows a change of the field
        // has to be called by hand. The holder's name is never set here although the save refuses
        // an empty one: it follows from the applicant through these calls.
        editor.applicantCodeChanged();
        f.subSemn = "IONESCU MARIA";
        editor.applicantNameChanged();
        f.localit = "BACAU";
        f.nrMembri = "2";
        // 600 for 2 members is 300 each, which is within the limit. Tests of the limit use 3000,
        // or 1500 each.
        f.venitTotal = "600";
        f.furnizor = "ENEL ENERGIE";
        f.codClient = "12345";
        f.anulDec = "2023";
        f.nrLuni = "5";
        // Replaces the number proposed from the counter. The tests of a number already used rely
        // on 40.
        f.nrCere = "40";
    }
};

TEST_F(EditorTest, NewEntryStartsFromRememberedValuesAndCounters) {
    SetCounter(d.settings, "NR_CERE", 17);
    editor.openNew();
    EXPECT_EQ(editor.caption(), "Adaugare Cerere");
    EXPECT_EQ(editor.form().nrCere, "17");
    EXPECT_EQ(editor.form().lunaDec, 10);  // "11" when nothing is remembered
    EXPECT_EQ(editor.form().anulDec, QString::number(QDate::currentDate().year()));
    EXPECT_EQ(editor.form().nrLuni, "5");
    EXPECT_TRUE(editor.form().cuAjut);
    // The members of the open entry live in a table of their own until the application is written.
    EXPECT_TRUE(Database::tableExists(editor.membersTable()));

    editor.form().lunaDec = 2;
    editor.form().anulDec = "2024";
    editor.form().nrLuni = "3";
    editor.form().actualizare = true;
    editor.form().statut = 3;
    // Closing is what stores the month, the year and the period for the next entry, even though
    // nothing was saved.
    editor.close();
    EXPECT_EQ(d.settings.read("CONSTANTE", "LunaI"), "2");
    EXPECT_EQ(d.settings.read("CONSTANTE", "AnulI"), "2024");
    EXPECT_EQ(d.settings.read("CONSTANTE", "PerI"), "3");
    // The flag is kept as a number: 2 here, which the next editor reads back as true.
    EXPECT_EQ(PeekCounter(d.settings, "ACTUALIZARE"), 2);

    // A second editor knows nothing of the first one's form. What it shows comes from the settings
    // and from the memory object both share.
    ApplicationEditor again(d.env, memory);
    again.openNew();
    EXPECT_EQ(again.form().lunaDec, 2);
    EXPECT_EQ(again.form().anulDec, "2024");
    EXPECT_EQ(again.form().nrLuni, "3");
    EXPECT_TRUE(again.form().actualizare);
    EXPECT_EQ(again.form().status(), "RESPINS");  // the previous entry's status stays
}

TEST_F(EditorTest, ReturningApplicantPrefillsFormMembersAndNumber) {
    d.store(5, d.key() - 3, "POPESCU ION", kOld, 7);
    // The two incomes, 400 and 300, make the 700 expected in the form below.
    d.member(50, 5, "POPESCU ION", kOld, 400);
    d.member(51, 5, "POPESCU ANA", cnp12("285031504001"), 300, "partener");
    // Set above the stored member numbers, so the test can tell that the prefill takes nothing
    // from the counter.
    SetCounter(d.settings, "NROM", 100);
    editor.openNew();
    editor.form().actualizare = true;
    editor.form().dataCere = QDate(2023, 11, 15);
    editor.form().cnpSol = kOld;
    ASSERT_TRUE(editor.applicantCodeChanged());
    const EditorForm& f = editor.form();
    EXPECT_EQ(f.subSemn, "POPESCU ION");
    EXPECT_EQ(f.titE, "POPESCU ION");
    EXPECT_EQ(f.localit, "BACAU");
    EXPECT_EQ(f.adresa, "STR. MARE NR. 1");
    EXPECT_EQ(f.furnizor, "ENEL ENERGIE");
    EXPECT_EQ(f.codClient, "CL5");
    EXPECT_EQ(f.nrCere, "7");
    EXPECT_EQ(f.nrMembri, "2");
    EXPECT_EQ(f.venitTotal, "700");  // recounted from the members taken over
    EXPECT_EQ(d.op.lastHint(), "A mai depus cererea nr.7 / 15.08.2023.");
    EXPECT_EQ(d.op.hints.back().field, "CNPSol");
    const std::vector<Member> m = editor.members();
    ASSERT_EQ(m.size(), 2u);
    // The copies belong to the application not yet written, so they carry its placeholder in place
    // of the old NRCRT 5.
    EXPECT_EQ(m[0].nrcrt, kNewApplicationId);
    EXPECT_EQ(m[0].titular, "POPESCU ION");
    EXPECT_EQ(m[1].titular, "POPESCU ANA");
    // Provisional numbers still rise in list order, because the order of the members depends on
    // them.
    EXPECT_LT(m[0].nrom, m[1].nrom);
    EXPECT_LT(m[1].nrom, 0);  // provisional: never the NROM of a stored member
    EXPECT_EQ(PeekCounter(d.settings, "NROM"), 100);  // taken when the application is written
    // The members of the old application stay where they were.
    EXPECT_EQ(d.db.scalar("SELECT COUNT(*) FROM " + d.env.oameni() + " WHERE NRCRT=5").toInt(), 2);
}

TEST_F(EditorTest, NewNumberingKeepsTheProposedNumber) {
    d.store(5, d.key() - 3, "POPESCU ION", kOld, 7);
    SetCounter(d.settings, "NR_CERE", 41);
    editor.openNew();
    // Without this flag the form would take over the number 7 of the old application, as in the
    // prefill test.
    editor.form().numerotareNoua = true;
    editor.form().cnpSol = kOld;
    editor.applicantCodeChanged();
    EXPECT_EQ(editor.form().nrCere, "41");
}

TEST_F(EditorTest, ImportedApplicantsShowTheirProgram) {
    // A stored key of 1 or 2 is no month but names the program the applicant came from. It changes
    // the start of the hint, which for an ordinary month is "A mai depus".
    for (const auto& [key, prefix] : {std::pair{1, "Beneficiar VMG"}, std::pair{2, "Beneficiar ASF"}}) {
        // Each round has its own register, since both store an application with the same id and
        // the same code.
        RegisterData data;
        EditorMemory mem;
        data.store(9, key, "POP DAN", kOld, 3);
        ApplicationEditor e(data.env, mem);
        e.openNew();
        e.form().cnpSol = kOld;
        ASSERT_TRUE(e.applicantCodeChanged());
        EXPECT_EQ(data.op.lastHint(), QString(prefix) + " cererea nr.3 / 15.08.2023.");
    }
}

struct SaveCase {
    const char* name;
    // Spoils one thing in a form that would pass, so the refusal can only come from that change.
    std::function<void(EditorForm&)> change;
    const char* hint;
    const char* field;
};

class SaveChecks : public EditorTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveChecks, RefusedWithItsHintAtItsField) {
    fillValid();
    GetParam().change(editor.form());
    // The working month is not part of the form, so the change function cannot spoil it. The case
    // is known by its field and hint together, because NoMembers ends at the same field.
    if (QString(GetParam().field) == "NrMembri" && QString(GetParam().hint) == "Luna in lucru incorecta!") d.month.clear();
    EXPECT_FALSE(editor.save());
    EXPECT_FALSE(editor.accepted());
    ASSERT_FALSE(d.op.hints.empty());
    EXPECT_EQ(d.op.lastHint(), GetParam().hint);
    EXPECT_EQ(d.op.hints.back().field, GetParam().field);
    // A save that passes would move this counter to 41, so 1 shows that the refusal came before
    // any number was taken.
    EXPECT_EQ(PeekCounter(d.settings, "NR_CERE"), 1);  // nothing taken
}

// The months are refused at 0 and at 6, while the valid form has 5. The short supplier has five
// characters but only two letters: quotes and outer spaces do not count. One child under each
// heading makes 2 children for 2 members, which is refused too, so they may not make up the whole
// family.
INSTANTIATE_TEST_SUITE_P(
    Editor, SaveChecks,
    ::testing::Values(
        SaveCase{"BadCnp", [](EditorForm& f) { f.cnpSol = "1800101221145"; }, "CNP incorect!", "CNPSol"},
        SaveCase{"NumberZero", [](EditorForm& f) { f.nrCere = "0"; }, "Numar de cerere incorect!", "Nr_Cere"},
        SaveCase{"Year2020", [](EditorForm& f) { f.anulDec = "2020"; }, "Anul este incorect!", "AnulDec"},
        SaveCase{"MonthsZero", [](EditorForm& f) { f.nrLuni = "0"; }, "Perioada incorecta pentru Ajutor!", "Nr_Luni"},
        SaveCase{"MonthsSix", [](EditorForm& f) { f.nrLuni = "6"; }, "Perioada incorecta pentru Ajutor!", "Nr_Luni"},
        SaveCase{"ShortSupplier", [](EditorForm& f) { f.furnizor = " E\"O "; }, "Lipseste Furnziorul!", "Furnizor"},
        SaveCase{"ShortClientCode", [](EditorForm& f) { f.codClient = "12"; }, "Lipseste Cod Client!", "CodClient"},
        SaveCase{"NoApplicant", [](EditorForm& f) { f.subSemn = "  "; },
                 "Lipseste numele si prenumele Subsemnatului!", "SubSemn"},
        SaveCase{"NoHolder", [](EditorForm& f) { f.titE = ""; }, "Lipseste numele si prenumele Titularului!", "TitE"},
        SaveCase{"BadHolderCode", [](EditorForm& f) { f.cnpE = "123"; }, "CNP Titular incorect!", "CNPE"},
        SaveCase{"NoLocality", [](EditorForm& f) { f.localit = " "; }, "Lipseste Localitatea titularului!", "Localit"},
        SaveCase{"NoMembers", [](EditorForm& f) { f.nrMembri = "0"; }, "Numar de membri incorect!", "NrMembri"},
        SaveCase{"RejectedWithoutReason", [](EditorForm& f) { f.statut = 3; f.motiv = "  "; }, "Nu ati scris motivul!",
                 "MotivC"},
        SaveCase{"TooManyChildren", [](EditorForm& f) { f.copii14 = "1"; f.copii18 = "1"; },
                 "Mai multi copii decat membri!", "Copii14"},
        SaveCase{"NoWorkingMonth", [](EditorForm&) {}, "Luna in lucru incorecta!", "NrMembri"},
        SaveCase{"IncomeOverTheLimit", [](EditorForm& f) { f.venitTotal = "3000"; }, "Cererea NU poate fi APROBATA!",
                 "StatutD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, ChecksRunInTheirOrder) {
    fillValid();
    EditorForm& f = editor.form();
    // Three faults at once: only the first in the order of checks is reported, and the next one
    // shows once it is mended.
    f.cnpSol = "1";
    f.nrCere = "0";
    f.anulDec = "2020";
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(d.op.lastHint(), "CNP incorect!");
    f.cnpSol = kNew;
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(d.op.lastHint(), "Numar de cerere incorect!");
}

TEST_F(EditorTest, NoAidGivesTheMessageBeforeTheHint) {
    fillValid();
    editor.form().venitTotal = "3000";  // 1500 per member
    EXPECT_FALSE(editor.save());
    // The message box comes in addition to the hint at StatutD, and it must appear just once.
    ASSERT_EQ(d.op.messages.size(), 1u);
    EXPECT_EQ(d.op.messages[0].title, "Memorare Cerere");
    EXPECT_EQ(d.op.messages[0].text, "\rCererea NU se incadreaza pentru ajutor!");
    EXPECT_EQ(d.op.messages[0].kind, KindError);
}

TEST_F(EditorTest, SameApplicantInTheMonthAsksFirst) {
    // The stored number is 12 and the form has 40, so the only clash is the code of the applicant.
    d.store(3, d.key(), "IONESCU MARIA", kNew, 12);
    fillValid();
    // Answering no ends the save like a refusal. Answering yes further down lets the same form
    // pass, so this check is a question and not a bar.
    d.op.answers = {ResultNu};
    EXPECT_FALSE(editor.save());
    ASSERT_EQ(d.op.messages.size(), 1u);
    EXPECT_EQ(d.op.messages[0].title, "CNP existent");
    EXPECT_EQ(d.op.messages[0].text, "Exista deja acest titular in luna aceasta!\rIntroducem totusi cererea asa?");
    d.op.answers = {ResultDa};
    EXPECT_TRUE(editor.save());
}

TEST_F(EditorTest, NumberUsedInTheMonthIsRefusedOtherMonthAccepted) {
    // Here the code differs and the number is the same, the reverse of the test above. This clash
    // is refused without a question.
    d.store(3, d.key(), "ALTUL ION", cnp12("180010122115"), 40);
    fillValid();
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(d.op.lastHint(), "Mai exista acest numar de cerere in luna aceasta!");
    EXPECT_EQ(d.op.hints.back().field, "Nr_Cere");

    RegisterData other;
    // The same row, one month earlier: numbers have to be unique only within a month.
    other.store(3, other.key() - 1, "ALTUL ION", cnp12("180010122115"), 40);
    EditorMemory mem;
    ApplicationEditor e(other.env, mem);
    e.openNew();
    EditorForm& f = e.form();
    // f is a reference, so this puts the refused form into the second editor. Both saves then
    // judge the same input, and only the month of the stored row differs.
    f = editor.form();
    EXPECT_TRUE(e.save());
}

TEST_F(EditorTest, RowsWrittenElsewhereAfterTheListWasReadAreSeen) {
    RegisterList list(d.env);
    list.reload();  // the month as it was
    fillValid();
    d.store(3, d.key(), "ALTUL ION", cnp12("180010122115"), 40);  // written by another workstation
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(d.op.lastHint(), "Mai exista acest numar de cerere in luna aceasta!");
    // The number 40 is taken by the row from outside; 41 is free until this application is
    // written.
    editor.form().nrCere = "41";
    ASSERT_TRUE(editor.save());
    writeNewApplication(editor);
    // The program's own write is known without reading the month again. The same
    // applicant is now in the month too: going on past that question reaches the number.
    fillValid();
    editor.form().nrCere = "41";
    // The applicant's code is asked about before the number is checked, so without a yes the save
    // would stop at the question and never reach the hint.
    d.op.answers = {ResultDa};
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(d.op.lastHint(), "Mai exista acest numar de cerere in luna aceasta!");
}

// After the month was read, another workstation writes (here: rows the program did not
// note): each question of the save still sees what it wrote.
struct ElsewhereCase {
    const char* name;
    // Runs after the month was read and the form was filled, so a save that trusts the earlier
    // reading would miss these rows.
    std::function<void(RegisterData&)> write;
    const char* title;  // the question asked first, or nullptr
    const char* hint;   // the refusal, or nullptr when accepted
};

class WrittenElsewhere : public EditorTest, public ::testing::WithParamInterface<ElsewhereCase> {};

TEST_P(WrittenElsewhere, IsSeenBySaveChecks) {
    const ElsewhereCase& c = GetParam();
    // A row the list does read, with a code and a number that clash with nothing in the form.
    d.store(1, d.key(), "PRIMUL ION", cnp12("180010122116"), 1);
    RegisterList list(d.env);
    list.reload();  // the month as it was
    fillValid();
    c.write(d);
    // Every question is answered with no, so the save can succeed only when the case expects
    // neither a question nor a hint.
    d.op.answers = {ResultNu};
    const bool saved = editor.save();
    EXPECT_EQ(saved, c.title == nullptr && c.hint == nullptr);
    if (c.title) {
        ASSERT_EQ(d.op.messages.size(), 1u);
        EXPECT_EQ(d.op.messages[0].title, c.title);
    } else {
        EXPECT_TRUE(d.op.messages.empty());
    }
    if (c.hint) EXPECT_EQ(d.op.lastHint(), c.hint);
}

// Each clash has a partner one month earlier, at d.key() - 1, which must pass in silence. This
// shows that the checks look at the working month and not at the whole register.
INSTANTIATE_TEST_SUITE_P(
    Editor, WrittenElsewhere,
    ::testing::Values(
        ElsewhereCase{"SameApplicant", [](RegisterData& d) { d.store(3, d.key(), "IONESCU MARIA", kNew, 12); },
                      "CNP existent", nullptr},
        ElsewhereCase{"SameNumber",
                      [](RegisterData& d) { d.store(3, d.key(), "ALTUL ION", cnp12("180010122115"), 40); }, nullptr,
                      "Mai exista acest numar de cerere in luna aceasta!"},
        ElsewhereCase{"ApplicantAsMember",
                      [](RegisterData& d) {
                          d.store(3, d.key(), "ALTUL ION", cnp12("180010122115"), 12);
                          // Member 30 belongs to application 3 and carries the code of the new
                          // applicant. The application itself has another code, so only a search
                          // among the members can find it.
                          d.member(30, 3, "IONESCU MARIA", kNew, 0, "partener");
                      },
                      "Validare Cerere", nullptr},
        ElsewhereCase{"ApplicantAsMemberOfAnotherMonth",
                      [](RegisterData& d) {
                          d.store(3, d.key() - 1, "ALTUL ION", cnp12("180010122115"), 12);
                          d.member(30, 3, "IONESCU MARIA", kNew, 0, "partener");
                      },
                      nullptr, nullptr},
        ElsewhereCase{"SameCodeAndNumberInAnotherMonth",
                      [](RegisterData& d) { d.store(3, d.key() - 1, "IONESCU MARIA", kNew, 40); }, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A changed application does not meet itself in the month, also when another workstation
// wrote since the month was read.
TEST_F(EditorTest, ChangedApplicationIsLeftOutOfItsOwnChecks) {
    // Has the code and number the form will show when it is opened, so a check that did not leave
    // out application 3 would find both.
    d.store(3, d.key(), "IONESCU MARIA", kNew, 40);
    RegisterList list(d.env);
    list.reload();
    // The first round has only what the list has read. The second adds a row from outside, with
    // another code and number, so the month has to be looked at again.
    for (bool elsewhere : {false, true}) {
        if (elsewhere) d.store(4, d.key(), "ALTUL ION", cnp12("180010122115"), 41);
        ASSERT_TRUE(editor.openExisting(3));
        EXPECT_TRUE(editor.save()) << d.op.lastHint().toStdString();
        EXPECT_TRUE(d.op.messages.empty());
    }
}

TEST_F(EditorTest, ApplicantListedAsMemberElsewhereAsks) {
    d.store(3, d.key(), "ALTUL ION", cnp12("180010122115"), 12);
    d.member(30, 3, "IONESCU MARIA", kNew, 0, "partener");
    fillValid();
    d.op.answers = {ResultNu};
    EXPECT_FALSE(editor.save());
    ASSERT_FALSE(d.op.messages.empty());
    EXPECT_EQ(d.op.messages.back().title, "Validare Cerere");
    // The text names the number of the other application, 12, and not its id 3.
    EXPECT_EQ(d.op.messages.back().text,
              "Acest CNP exista la Cererea \r12 la Membrul: IONESCU MARIA!\rContinuam asa?");
}

TEST_F(EditorTest, AcceptSetsCounterFromTheNumberAndWritesTheRow) {
    // The counter stands well above the typed number 40. It must still end at 41, since the save
    // sets it to the number used plus one, even when that moves it down.
    SetCounter(d.settings, "NR_CERE", 100);
    SetCounter(d.settings, "NRCRT", 77);
    SetCounter(d.settings, "NROM", 300);
    fillValid();
    editor.form().subSemn = "IONESCU MARIA ELENA CU UN NUME FOARTE LUNG";
    editor.form().titE = editor.form().subSemn;
    // Quotes are dropped, outer spaces trimmed and double spaces made one, which gives "SAT NOU
    // MIC" in the row.
    editor.form().localit = "  SAT \"NOU\"  MIC ";
    ASSERT_TRUE(editor.save());
    EXPECT_EQ(PeekCounter(d.settings, "NR_CERE"), 41);
    MemberInput m;
    m.titular = "IONESCU MARIA";
    m.cnp = kNew;
    m.venit = "600";
    // Added between the save and the write, so the numbers taken by the save do not cover this
    // member. The write has to take one more.
    editor.addMember(m);
    const qint64 id = writeNewApplication(editor);
    EXPECT_EQ(id, 77);
    const ResultSet rs = d.all("Cereri", "NRCRT");
    ASSERT_EQ(rs.rowCount(), 1);
    EXPECT_EQ(rs.text(0, "SUBSEMN"), "IONESCU MARIA ELENA CU UN NUME F");  // 32 characters
    EXPECT_EQ(rs.text(0, "LOCALIT"), "SAT NOU MIC");
    EXPECT_EQ(rs.integer(0, "LUNACRT"), d.key());
    EXPECT_EQ(rs.integer(0, "LUNADEC"), 10 + 2023 * 12);
    EXPECT_DOUBLE_EQ(rs.number(0, "CUANTUM"), 450);  // 300 per member
    // The monthly 450 times the 5 months asked for; there are no supplements in this form.
    EXPECT_DOUBLE_EQ(rs.number(0, "TOTAL"), 2250);
    EXPECT_EQ(rs.text(0, "CUAJUT"), "X");
    EXPECT_EQ(rs.text(0, "STATUT"), "APROBAT");
    const ResultSet om = d.all("Oameni", "NROM");
    ASSERT_EQ(om.rowCount(), 1);
    EXPECT_EQ(om.integer(0, "NRCRT"), 77);
    EXPECT_EQ(om.integer(0, "NROM"), 300);  // the member added after the save has its number too
    EXPECT_EQ(PeekCounter(d.settings, "NROM"), 301);
    // The editor's own table of members is removed once its rows are in the register.
    EXPECT_FALSE(QFile::exists(editor.membersTable()));
    // The log uses the name as stored, already cut, and not the one typed.
    EXPECT_EQ(d.logTexts().back(), "Adaugare Cerere 40 - IONESCU MARIA ELENA CU UN NUME F");
}

// The members of a new application get their NROM from the counter in one block when it
// is written, in the order of the list, whatever was removed from it before; the counters
// taken by the save are the ones the write uses.
TEST_F(EditorTest, NewApplicationMembersTakeConsecutiveNumbersInListOrder) {
    // Three start values far apart, so a number taken from the wrong counter would show at once.
    SetCounter(d.settings, "NRCRT", 77);
    SetCounter(d.settings, "NROM", 500);
    SetCounter(d.settings, "IDLOG", 30);
    fillValid();
    // Four members are added and one is removed, so three are left when the save runs.
    editor.form().nrMembri = "3";
    for (const char* name : {"IONESCU MARIA", "IONESCU DAN", "IONESCU ANA", "IONESCU RADU"}) {
        MemberInput m;
        m.titular = name;
        m.cnp = kNew;
        editor.addMember(m);
    }
    d.op.answers = {ResultDa};
    // The removal asks first and goes on only after a yes. It takes a member as read from the
    // list, here the second one.
    ASSERT_TRUE(editor.removeMember(editor.members()[1]));  // IONESCU DAN leaves
    // Adding and removing work with provisional numbers, so the removed member cannot leave a gap
    // in the stored ones.
    EXPECT_EQ(PeekCounter(d.settings, "NROM"), 500);
    ASSERT_TRUE(editor.save());
    EXPECT_EQ(PeekCounter(d.settings, "NRCRT"), 78);
    // The save takes the whole block for the three members: 500, 501 and 502.
    EXPECT_EQ(PeekCounter(d.settings, "NROM"), 503);
    EXPECT_EQ(PeekCounter(d.settings, "IDLOG"), 31);
    EXPECT_EQ(writeNewApplication(editor), 77);
    EXPECT_EQ(PeekCounter(d.settings, "NRCRT"), 78);  // nothing taken a second time
    EXPECT_EQ(PeekCounter(d.settings, "NROM"), 503);
    const ResultSet om = d.all("Oameni", "NROM");
    ASSERT_EQ(om.rowCount(), 3);
    const char* names[] = {"IONESCU MARIA", "IONESCU ANA", "IONESCU RADU"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(om.integer(r, "NROM"), 500 + r);
        EXPECT_EQ(om.integer(r, "NRCRT"), 77);
        EXPECT_EQ(om.text(r, "TITULAR"), names[r]);
    }
    const ResultSet log = d.all("Log", "IDLOG");
    ASSERT_EQ(log.rowCount(), 1);
    // The log row uses the number that the save took, so the counter at 31 already points past it.
    EXPECT_EQ(log.integer(0, "IDLOG"), 30);
}

TEST_F(EditorTest, RejectedWithReasonStoresNoAmountsAndLearnsTheReason) {
    fillValid();
    EditorForm& f = editor.form();
    // Status 3 is the rejected one, "RESPINS", and it needs a reason to pass the save.
    f.statut = 3;
    f.motiv = "Venituri peste limita";
    // The amounts and the gas contract are filled in on purpose: the record of a rejected
    // application must drop them.
    f.supLemne = true;
    f.sumaL = aid::Money::lei(20);
    f.gas = Contract{"IONESCU MARIA", kNew, "ENGIE", "123", "POD1", aid::Money::lei(10)};
    ASSERT_TRUE(editor.save());
    const Application a = editor.record();
    EXPECT_EQ(a.cuantum, 0);
    EXPECT_EQ(a.total, 0);
    EXPECT_EQ(a.sumal + a.sumag + a.sumat + a.sumae, 0);
    EXPECT_EQ(a.furng, "");
    // Only the supplier and the amount of the contract are cleared; the holder's name stays.
    EXPECT_EQ(a.titg, "IONESCU MARIA");
    EXPECT_EQ(a.motivr, "Venituri peste limita");
    QFile list(d.w().programFolder + "/Motive.lst");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The save adds the reason to the list of reasons, one to a line, with a Windows line end.
    EXPECT_EQ(list.readAll(), "Venituri peste limita\r\n");
}

TEST_F(EditorTest, ExistingApplicationLoadsAndUpdatesAskingAboutTheOldForms) {
    Application stored = d.store(8, d.key(), "POPESCU ION", kOld, 12);
    // Written by SQL because the store call has no argument for them. The amount makes the
    // supplement show as ticked, and NR_DISP is there to prove that the update leaves it alone.
    d.db.exec("UPDATE " + d.env.cereri() + " SET NR_DISP='15', SUMAL=20 WHERE NRCRT=8");
    ASSERT_TRUE(writeFile(applicationFormPath(d.w(), 8), "{\\rtf1}"));
    // There are two form files for one application, and a single yes must delete both.
    ASSERT_TRUE(writeFile(applicationFormPath(d.w(), 8, true), "{\\rtf1}"));
    ASSERT_TRUE(editor.openExisting(8));
    EXPECT_EQ(editor.caption(), "Modificare cerere");
    EXPECT_EQ(editor.form().subSemn, "POPESCU ION");
    EXPECT_EQ(editor.form().cnpE, kOld);
    EXPECT_TRUE(editor.form().supLemne);
    EXPECT_EQ(editor.form().stCiv, 0);
    EXPECT_EQ(editor.form().sitScol, 2);
    editor.form().adresa = "STR. NOUA 2";
    ASSERT_TRUE(editor.save());
    // Set only after the save, which has nothing to ask here; the question about the old form
    // belongs to the write.
    d.op.answers = {ResultDa};
    writeChangedApplication(editor);
    EXPECT_EQ(d.op.messages.back().title, "Modificare Cerere");
    EXPECT_EQ(d.op.messages.back().text, "\rStergem cererea anterioara?");
    EXPECT_FALSE(QFile::exists(applicationFormPath(d.w(), 8)));
    EXPECT_FALSE(QFile::exists(applicationFormPath(d.w(), 8, true)));
    const ResultSet rs = d.all("Cereri", "NRCRT");
    EXPECT_EQ(rs.text(0, "ADRESA"), "STR. NOUA 2");
    EXPECT_EQ(rs.text(0, "NR_DISP"), "15");  // not written by the editor
    EXPECT_EQ(rs.integer(0, "NRCRT"), 8);
    EXPECT_EQ(d.logTexts().back(), "Modificare Cerere 12 - POPESCU ION");
    // An id that is not in the register gives false, so a caller must check the result before
    // using the form.
    EXPECT_FALSE(editor.openExisting(999));
}

// An opened application shows its stored amounts: supplements kept with their decimals,
// the income with its two.
TEST_F(EditorTest, OpenedAmountsShowAsStored) {
    d.store(9, d.key(), "POPESCU ION", kOld, 13);
    // One decimal, two decimals and zero, to show that the text neither rounds the amount nor pads
    // it with zeros.
    d.db.exec("UPDATE " + d.env.cereri() + " SET SUMAL=20.5, SUMAE=30.25, SUMAG=0, TVENIT=1234.56 WHERE NRCRT=9");
    ASSERT_TRUE(editor.openExisting(9));
    EXPECT_EQ(leiPerMonth(editor.form().sumaL.toDouble()).toStdString(), "20.5 lei/luna");
    EXPECT_EQ(leiPerMonth(editor.form().sumaE.toDouble()).toStdString(), "30.25 lei/luna");
    EXPECT_EQ(leiPerMonth(editor.form().gas.suma.toDouble()).toStdString(), "0 lei/luna");
    EXPECT_EQ(editor.form().venitTotal.toStdString(), "1234.56");
    // Amounts given straight to the formatting, without a register: 30.5 stays "30.5", not
    // "30.50", and 30.49 is not rounded up.
    const struct {
        double amount;
        const char* shown;
    } cases[] = {{30, "30 lei/luna"}, {30.5, "30.5 lei/luna"}, {30.49, "30.49 lei/luna"}, {0, "0 lei/luna"}};
    for (const auto& c : cases) EXPECT_EQ(leiPerMonth(c.amount).toStdString(), c.shown);
}

TEST_F(EditorTest, StatusShowsItsFields) {
    editor.openNew();
    // Status 0 shows the modification field, 2 and 3 show the reason, and 1 shows neither.
    for (int s = 0; s < 4; ++s) {
        editor.form().statut = s;
        EXPECT_EQ(editor.cuModifShown(), s == 0);
        EXPECT_EQ(editor.reasonShown(), s >= 2);
    }
}

}  // namespace
