// Members and supplements: the member dialog's checks against the month, the add prefill,
// the household counts by birth date, and the supplement dialog with its duplicate
// question.
#include "applications/aid/Aid.h"
#include "applications/register/ApplicationEditor.h"
#include "applications/register/RegisterList.h"
#include "applications/register_fixture.h"

#include <QThread>

using namespace focuvia;
using namespace focuvia::reg;
using namespace focuvia::test;

namespace {

// Two valid codes of different persons, used wherever a test needs an applicant and somebody else.
const QString kA = cnp12("180010122114");
const QString kB = cnp12("285031504001");

TEST(RegisterMembers, ChildrenCountByBirthDate) {
    // The ages are taken on this day. The seven leading digits of a code give the century and the
    // birth date: 5 051115 is 15.11.2005. The cases sit one day apart on both sides of the 14 and
    // 18 year limits, where a wrong comparison would show.
    const QDate d(2023, 11, 15);
    struct Case {
        const char* first12;
        int c14, c18;
    } cases[] = {
        {"505111504001", 0, 1},  // 15.11.2005: exactly 18 years, still a child over 14
        {"509111604001", 1, 0},  // 16.11.2009: under 14
        {"505111404001", 0, 0},  // 14.11.2005: an adult
        {"509111504001", 0, 1},  // 15.11.2009: exactly 14
        {"180010122114", 0, 0},
    };
    for (const Case& c : cases) {
        // Money keeps ten-thousandths in raw, so 10.5 becomes 105000.
        const HouseholdCounts h = householdCounts({Member{1, 1, "X", cnp12(c.first12), 10.5, "copil"}}, d);
        EXPECT_EQ(h.copii14, c.c14) << c.first12;
        EXPECT_EQ(h.copii18, c.c18) << c.first12;
        EXPECT_EQ(h.members, 1);
        EXPECT_EQ(h.income.raw, 105000);
    }
    EXPECT_EQ(householdCounts({Member{1, 1, "X", "12", 0, "copil"}}, d).copii14, 0);  // no date: never a child
}

TEST(RegisterMembers, AddPrefillProposesApplicantThenFamilyName) {
    // The flag true means the first member, proposed as the applicant with his code; the spaces
    // around and inside the name are tidied.
    const MemberInput first = addMemberPrefill(" POPESCU  ION ", kA, true);
    EXPECT_EQ(first.titular, "POPESCU ION");
    EXPECT_EQ(first.cnp, kA);
    EXPECT_EQ(first.calitate, 0);
    // Later members get only the family name, with a space after it so that the first name can be
    // typed straight on. The code stays empty, as it belongs to another person.
    const MemberInput second = addMemberPrefill("POPESCU ION", kA, false);
    EXPECT_EQ(second.titular, "POPESCU ");
    EXPECT_EQ(second.cnp, "");
    // A name of a single word gives no family name to propose.
    EXPECT_EQ(addMemberPrefill("POPESCU", kA, false).titular, "");
}

TEST(RegisterMembers, DialogChecksAgainstTheWorkingMonth) {
    RegisterData d;
    FieldMap fields;
    d.store(3, d.key(), "POPESCU ION", kA, 12);
    d.member(30, 3, "POPESCU ION", kA, 100);
    d.store(4, d.key() - 1, "ALTA LUNA", kB, 13);
    d.member(40, 4, "ALTA LUNA", kB, 100);

    // Name, code and income are all unusable here; the hint is about the name, so that check comes
    // first. The income is still put right in the caller's input: abc becomes 0.
    MemberInput in{"  ", kA, "abc", 0};
    EXPECT_FALSE(checkMember(d.env, fields, in, std::nullopt));
    EXPECT_EQ(d.op.lastHint(), "Lipseste numele omului!");
    EXPECT_EQ(in.venit, "0");
    in.titular = "POPESCU ION";
    // The twelve digits of kA with another last digit, so only the control digit is wrong.
    in.cnp = "1800101221145";
    EXPECT_FALSE(checkMember(d.env, fields, in, std::nullopt));
    EXPECT_EQ(d.op.lastHint(), "CNP aiurit!");
    EXPECT_EQ(d.op.hints.back().field, "CNP");
    // kA already belongs to member 30. The hint names the application by NR_CERE, 12, and not by
    // its key, 3.
    in.cnp = kA;
    EXPECT_FALSE(checkMember(d.env, fields, in, std::nullopt));
    EXPECT_EQ(d.op.lastHint(), "CNP existent la Membru, cererea nr.12/15.08.2023");
    EXPECT_TRUE(checkMember(d.env, fields, in, qint64(30)));  // the member itself is left out
    in.cnp = kB;                                             // only in another month
    // Besides passing the check, an income typed without its leading zero is completed in the
    // input.
    in.venit = ".5";
    EXPECT_TRUE(checkMember(d.env, fields, in, std::nullopt));
    EXPECT_EQ(in.venit, "0.5");
}

// After the register read the month, a member written by another workstation into an
// application of the month is found, and one of another month is not.
TEST(RegisterMembers, DialogSeesMembersWrittenElsewhere) {
    RegisterData d;
    FieldMap fields;
    d.store(3, d.key(), "POPESCU ION", kA, 12);
    RegisterList list(d.env);
    // The list reads the month before the rows below are written, so a check that relied on that
    // earlier reading would miss member 50.
    list.reload();
    d.store(4, d.key() - 1, "ALTA LUNA", kB, 13);
    d.member(40, 4, "ALTA LUNA", kB, 100);
    MemberInput in{"POPESCU ANA", kB, "0", 0};
    // kB is stored at this point, but only in an application of the month before, so it does not
    // count as a duplicate.
    EXPECT_TRUE(checkMember(d.env, fields, in, std::nullopt));
    d.store(5, d.key(), "IONESCU DAN", kA, 14);
    d.member(50, 5, "POPESCU ANA", kB, 100, "partener");
    EXPECT_FALSE(checkMember(d.env, fields, in, std::nullopt));
    EXPECT_EQ(d.op.lastHint(), "CNP existent la Membru, cererea nr.14/15.08.2023");
    // Accepted when the edited member is the one found, since a member may keep its own code.
    EXPECT_TRUE(checkMember(d.env, fields, in, qint64(50)));
}

TEST(RegisterMembers, HouseholdUpdateFollowsTheList) {
    RegisterData d;
    EditorMemory mem;
    ApplicationEditor e(d.env, mem);
    e.openNew();
    e.form().subSemn = "POPESCU ION";
    e.form().cnpSol = kA;
    // Ages are counted on the date of the application: the child added below, born on 16.11.2009,
    // is 13 on this day and would be 14 one day later.
    e.form().dataCere = QDate(2023, 11, 15);
    // With this box set, each change of the member list rewrites the member count, the total
    // income and the children's counts in the form.
    e.form().actualizare = true;
    // The list is still empty, so the applicant is proposed; once he is added, the next prefill
    // gives only the family name.
    MemberInput in = e.addMemberPrefill();
    EXPECT_EQ(in.titular, "POPESCU ION");
    in.venit = "1000";
    e.addMember(in);
    in = e.addMemberPrefill();
    EXPECT_EQ(in.titular, "POPESCU ");
    in.titular += "ANA";
    in.cnp = cnp12("609111604001");
    in.venit = "500";
    in.calitate = 3;
    const qint64 child = e.addMember(in);
    EXPECT_EQ(e.form().nrMembri, "2");
    // 1000 of the applicant and 500 of the child.
    EXPECT_EQ(e.form().venitTotal, "1500");
    EXPECT_EQ(e.form().copii14, "1");

    // A copy, so list[1] stays valid while removeMember changes the editor's own members.
    const std::vector<Member> list = e.members();
    ASSERT_EQ(list.size(), 2u);
    // removeMember asks before it deletes, so the Yes must be in place before the call.
    d.op.answers = {ResultDa};
    ASSERT_TRUE(e.removeMember(list[1])) << d.op.messages.size() << " " << d.op.lastText().toStdString();
    EXPECT_EQ(d.op.messages.back().title, "Stergere Membru");
    EXPECT_EQ(d.op.messages.back().text, "Stergeti pe POPESCU ANA ?");
    EXPECT_EQ(e.form().nrMembri, "1");
    EXPECT_EQ(e.form().venitTotal, "1000");
    EXPECT_EQ(e.form().copii14, "0");
    (void)child;

    e.form().actualizare = false;  // without the box the fields stay
    d.op.answers = {ResultDa};
    e.removeMember(e.members()[0]);
    // The list is empty now, yet the field keeps the 1 from the earlier removal.
    EXPECT_EQ(e.form().nrMembri, "1");
    EXPECT_TRUE(e.members().empty());
}

class SupplementTest : public ::testing::Test {
protected:
    RegisterData d;
    FieldMap fields;
    // A gas dialog that passes the checks as it stands; tests then spoil one field or store a
    // rival contract with the same codes. prepare() comes first, as it sets the kind of
    // supplement, and load() then fills the holder.
    SupplementDialogModel gas() {
        SupplementDialogModel m;
        m.prepare(d.env, 'G');
        m.load(Contract{}, "IONESCU MARIA", kB);
        m.furn = "ENGIE";
        m.codcl = "CL100";
        m.pod = "POD100";
        return m;
    }
    // store() fills only the electricity contract, so the gas columns are written afterwards by an
    // UPDATE. The key also serves as NR_CERE, which is why the messages for row 5 read Cererea 5.
    void storeGas(qint64 nrcrt, int key, const char* furn, const char* codcl, const char* pod) {
        d.store(nrcrt, key, "VECIN ION", cnp12("180010122115"), nrcrt);
        d.db.exec("UPDATE " + d.env.cereri() + " SET FURNG=?, CODCLG=?, PODG=? WHERE NRCRT=?",
                  {furn, codcl, pod, nrcrt});
    }
};

TEST_F(SupplementTest, GasDialogProposesTheElectricityHolder) {
    SupplementDialogModel m;
    m.prepare(d.env, 'G');
    // An empty contract means there is no supplement yet: the electricity holder is proposed and
    // there is nothing to delete.
    m.load(Contract{}, "IONESCU MARIA", kB);
    EXPECT_EQ(m.tit, "IONESCU MARIA");
    EXPECT_EQ(m.cnp, kB);
    EXPECT_FALSE(m.deleteEnabled);
    EXPECT_EQ(m.title(), "Supliment Gaze");
    // A stored contract wins over the proposal, and deleting becomes possible.
    m.load(Contract{"ALT TITULAR", kA, "ENGIE", "1", "2", {}}, "IONESCU MARIA", kB);
    EXPECT_EQ(m.tit, "ALT TITULAR");
    EXPECT_TRUE(m.deleteEnabled);
}

TEST_F(SupplementTest, DuplicateCodesAskOnlyForTheSameSupplierAndMonth) {
    // Same supplier and client code as gas(), but another POD, so the question may speak of the
    // client code alone.
    storeGas(5, d.key(), "ENGIE", "CL100", "X");
    SupplementDialogModel m = gas();
    d.op.answers = {ResultNu};
    // No stops the save, and Yes lets the same values through: a duplicate is a question, not an
    // error.
    EXPECT_FALSE(m.save(d.env, fields, kNewApplicationId));
    ASSERT_EQ(d.op.messages.size(), 1u);
    EXPECT_EQ(d.op.messages[0].title, "Verificare Coduri");
    EXPECT_EQ(d.op.messages[0].text,
              "Mai exista acelasi Cod de client\rla Cererea 5/15.08.2023 - VECIN ION!\rContinuam asa?");
    d.op.answers = {ResultDa};
    EXPECT_TRUE(m.save(d.env, fields, kNewApplicationId));
    EXPECT_TRUE(m.save(d.env, fields, 5));  // its own contract asks nothing
    // One message from the No and one from the Yes; the save for application 5 itself added none.
    EXPECT_EQ(d.op.messages.size(), 2u);

    // Now the POD matches as well, and the question names both codes.
    d.db.exec("UPDATE " + d.env.cereri() + " SET PODG='POD100' WHERE NRCRT=5");
    d.op.answers = {ResultDa};
    EXPECT_TRUE(m.save(d.env, fields, kNewApplicationId));
    EXPECT_EQ(d.op.messages.back().text,
              "Mai exista acelasi Cod de client si acelasi CLC (POD)\rla Cererea 5/15.08.2023 - VECIN ION!\r"
              "Continuam asa?");
}

TEST_F(SupplementTest, OtherSupplierOrMonthIsAcceptedSilently) {
    // Each row breaks one condition and keeps the other: row 5 has the same codes with another
    // supplier, row 6 the same supplier and codes in the month before.
    storeGas(5, d.key(), "E.ON GAZ", "CL100", "POD100");
    storeGas(6, d.key() - 1, "ENGIE", "CL100", "POD100");
    SupplementDialogModel m = gas();
    EXPECT_TRUE(m.save(d.env, fields, kNewApplicationId));
    EXPECT_TRUE(d.op.messages.empty());
}

TEST_F(SupplementTest, DialogChecks) {
    struct Case {
        std::function<void(SupplementDialogModel&)> change;
        const char* hint;
    } cases[] = {
        {[](SupplementDialogModel& m) { m.tit = " "; }, "Lipseste Titularul de contract!"},
        {[](SupplementDialogModel& m) { m.cnp = ""; }, "CNP incorect!"},
        {[](SupplementDialogModel& m) { m.furn = "  "; }, "Lipseste Furnizorul!"},
        {[](SupplementDialogModel& m) { m.codcl = "12"; }, "Lipseste Codul de Client!"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so a single field is wrong and the hint can come only from
        // that one.
        SupplementDialogModel m = gas();
        c.change(m);
        EXPECT_FALSE(m.save(d.env, fields, kNewApplicationId));
        EXPECT_EQ(d.op.lastHint(), c.hint);
    }
    // District heating: no POD, a one-character client code is enough, an empty one is not.
    SupplementDialogModel heat;
    heat.prepare(d.env, 'T');
    heat.load(Contract{}, "IONESCU MARIA", kB);
    EXPECT_FALSE(heat.podShown());
    heat.furn = "TERMOFICARE";
    // Hints pile up in the operator, so the count is taken first to show that the refused save
    // adds none.
    const size_t hints = d.op.hints.size();
    EXPECT_FALSE(heat.save(d.env, fields, kNewApplicationId));
    EXPECT_EQ(d.op.hints.size(), hints);  // stays open without a message
    heat.codcl = "7";
    EXPECT_TRUE(heat.save(d.env, fields, kNewApplicationId));
    EXPECT_EQ(heat.contract(aid::Money::lei(10)).pod, "");
}

TEST_F(SupplementTest, EditorTakesSavedAndDeletedContracts) {
    EditorMemory mem;
    ApplicationEditor e(d.env, mem);
    e.openNew();
    e.form().titE = "IONESCU MARIA";
    e.form().cnpE = kB;
    // The dialog takes its proposed holder from the electricity fields of the form, which must
    // therefore be filled before this call.
    SupplementDialogModel m = e.supplementDialog('G');
    EXPECT_EQ(m.tit, "IONESCU MARIA");
    m.furn = "ENGIE";
    m.codcl = "123";
    e.applySupplementResult(m, SupplementResult::Saved);
    // The amount comes from the loaded brackets and not from the dialog, so the test reads the
    // same source instead of a fixed number.
    EXPECT_EQ(e.form().gas.suma, aid::Money::lei(aid::loadedBrackets().indG));
    EXPECT_EQ(e.form().gas.furn, "ENGIE");
    // Closing the dialog without a result must leave the contract in the form as it was.
    e.applySupplementResult(m, SupplementResult::Nothing);
    EXPECT_EQ(e.form().gas.furn, "ENGIE");
    d.op.answers = {ResultDa};
    EXPECT_TRUE(m.confirmDelete(d.op));
    EXPECT_EQ(d.op.messages.back().text, "\rDoriti sa stergeti suplimentul?");
    // Deleting clears the amount together with the contract, so no sum is left without a supplier.
    e.applySupplementResult(m, SupplementResult::Deleted);
    EXPECT_TRUE(e.form().gas.furn.isEmpty());
    EXPECT_EQ(e.form().gas.suma.raw, 0);

    // Two answers for the two switch-ons below: Yes gives 70 lei and No gives 30. Switching
    // electricity off brings the amount back to 0.
    d.op.answers = {ResultDa, ResultNu};
    e.setElectricity(true);
    EXPECT_EQ(e.form().sumaE, aid::Money::lei(70));
    EXPECT_EQ(d.op.messages.back().title, "Supliment Energie electrica");
    e.setElectricity(true);
    EXPECT_EQ(e.form().sumaE, aid::Money::lei(30));
    e.setElectricity(false);
    EXPECT_EQ(e.form().sumaE.raw, 0);
    e.setSolidFuel(true);
    EXPECT_EQ(e.form().sumaL, aid::Money::lei(20));
}

TEST(RegisterSuppliers, ListsAreTheDistinctStoredValues) {
    RegisterData d;
    d.store(1, d.key(), "A", kA, 1);
    // Five months earlier, yet its supplier is listed: the values come from the whole table and
    // not from the working month.
    d.store(2, d.key() - 5, "B", kB, 2);
    d.db.exec("UPDATE " + d.env.cereri() + " SET FURNE='CEZ' WHERE NRCRT=2");
    // A supplier made only of spaces counts as none and stays out of the list.
    d.db.exec("UPDATE " + d.env.cereri() + " SET FURNG='  ' WHERE NRCRT=2");
    EXPECT_EQ(distinctValues(d.db, d.w(), "FURNE"), (QStringList{"CEZ", "ENEL ENERGIE"}));
    EXPECT_TRUE(distinctValues(d.db, d.w(), "FURNG").isEmpty());
    // A name that is no column gives an empty list, and its text must not reach the SQL.
    EXPECT_TRUE(distinctValues(d.db, d.w(), "CNP; DROP").isEmpty());
    // A change of the table by anyone shows in the next list.
    ASSERT_TRUE(focuvia::test::waitPastFileTime(d.w().table("Cereri")));
    // The wait above comes before the write, so the table's new file time can be told from the one
    // seen when the list was last read.
    d.db.exec("UPDATE " + d.env.cereri() + " SET FURNE='ELECTRICA' WHERE NRCRT=1");
    EXPECT_EQ(distinctValues(d.db, d.w(), "FURNE"), (QStringList{"CEZ", "ELECTRICA"}));
    // The program's own write keeps the list, with the value it stored.
    {
        // Made before the write and told afterwards what was stored; its scope ends before the
        // list is asked for again. ENEL ENERGIE had left the table when row 1 was changed, so it
        // can return only through row 3.
        StoredValuesNote note(d.w());
        ASSERT_TRUE(focuvia::test::waitPastFileTime(d.w().table("Cereri")));
        d.store(3, d.key(), "C", cnp12("180010122115"), 3);
        note.stored({{"FURNE", "ENEL ENERGIE"}});
    }
    EXPECT_EQ(distinctValues(d.db, d.w(), "FURNE"), (QStringList{"CEZ", "ELECTRICA", "ENEL ENERGIE"}));
}

}  // namespace
