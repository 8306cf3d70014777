// Edit conflicts between workstations: the editor opens an application, another process
// (focuvia-tool, as a second workstation) changes or deletes it, and the editor's save
// overwrites nothing: the clerk sees old -> theirs -> mine and each answer stores what it
// says. The same for the members, and for a change that comes between the save and the
// write (the write itself tests the row, under the table's write lock).
#include "applications/register/ApplicationEditor.h"
#include "applications/register_fixture.h"
#include "support/ToolProcess.h"

using namespace focuvia;
using namespace focuvia::reg;
using namespace focuvia::test;

namespace {

// Plays two workstations against each other on one data folder. The editor opens an application,
// the test edits its form, a second process writes to the same row, and save compares the row with
// what was opened and asks the resolver; writeChangedApplication then stores the result and
// compares once more. The moment of the other write decides what is tested: after the opening it
// is found by save, after save by the write. The resolver records its questions in asked and
// replies with the answer the test has set.
const QString kCode = cnp12("180010122114");

class EditConflicts : public ::testing::Test {
protected:
    RegisterData d;
    EditorMemory memory;
    ApplicationEditor editor{d.env, memory};
    std::vector<EditConflict> asked;  // what the clerk was shown
    ConflictChoice answer = ConflictChoice::Cancel;
    std::function<void(EditConflict&)> ticks;  // the clerk's ticks before KeepMine

    void SetUp() override {
        d.store(1, d.key(), "POPESCU ION", kCode, 12);
        d.member(10, 1, "POPESCU ION", kCode, 400);
        d.member(11, 1, "POPESCU ANA", cnp12("285031504001"), 200, "sot/sotie");
        editor.setConflictResolver([this](EditConflict& c) {
            // The ticks run first, so asked keeps the conflict as the editor gets it back. The
            // answer is read when the question comes, so a test can change it between two saves.
            if (ticks) ticks(c);
            asked.push_back(c);
            return answer;
        });
    }
    // The second workstation's write: another process on the same data folder.
    void otherWorkstation(const QString& sql) {
        const ToolRun r = runTool({"sql", d.w().dataFolder, sql});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    ResultSet row() { return d.all("Cereri", "NRCRT"); }
    // Joins the conflicts as "column: old -> theirs -> mine", so one comparison checks the
    // columns, their order and the three values.
    static std::string fields(const EditConflict& c) {
        QStringList out;
        for (const FieldConflict& f : c.fields) out << f.column + ": " + f.old + " -> " + f.theirs + " -> " + f.mine;
        return out.join("; ").toStdString();
    }
    // Opens the application, changes two fields, lets the other workstation change two.
    void bothChange() {
        // The editor must have read the old row before the other process writes, or there would be
        // no difference to find. Both sides change ADRESA, only the clerk changes NRCAM and only
        // the other side LOCALIT.
        ASSERT_TRUE(editor.openExisting(1));
        editor.form().adresa = "STR. A MEA 1";
        editor.form().nrCam = "3";
        otherWorkstation("UPDATE Cereri SET ADRESA='STR. A LOR 9', LOCALIT='ONESTI' WHERE NRCRT=1");
    }
};

TEST_F(EditConflicts, TheSecondSaveShowsTheFirstsChange) {
    bothChange();
    answer = ConflictChoice::Cancel;
    EXPECT_FALSE(editor.save());  // the editor stays open with the clerk's values
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].deleted);
    EXPECT_EQ(asked[0].what, "cererea 12 - POPESCU ION");
    // LOCALIT is listed although the clerk never touched it, because theirs differs from the row
    // that was opened. NRCAM is absent, since the other side left it alone.
    EXPECT_EQ(fields(asked[0]), "LOCALIT: BACAU -> ONESTI -> BACAU; ADRESA: STR. MARE NR. 1 -> STR. A LOR 9 -> STR. A MEA 1");
    EXPECT_EQ(row().text(0, "ADRESA"), "STR. A LOR 9");
    EXPECT_EQ(row().integer(0, "NRCAM"), 0);
    EXPECT_EQ(editor.form().adresa, "STR. A MEA 1");
    EXPECT_TRUE(conflictText(asked[0]).contains("\rADRESA: STR. MARE NR. 1 -> STR. A LOR 9 -> STR. A MEA 1"));
}

TEST_F(EditConflicts, KeepTheirsWritesNothing) {
    bothChange();
    answer = ConflictChoice::KeepTheirs;
    ASSERT_TRUE(editor.save());
    // With KeepTheirs save returns true but the write returns false: nothing is stored, not even
    // NRCAM, which only the clerk had changed.
    EXPECT_FALSE(writeChangedApplication(editor));
    EXPECT_EQ(row().text(0, "ADRESA"), "STR. A LOR 9");
    EXPECT_EQ(row().text(0, "LOCALIT"), "ONESTI");
    EXPECT_EQ(row().integer(0, "NRCAM"), 0);
    EXPECT_EQ(d.logTexts().last(), "Modificare Cerere 12 - POPESCU ION: pastrate datele altui calculator");
}

TEST_F(EditConflicts, KeepMineFieldByField) {
    struct Case {
        bool mineAdresa, mineLocalit;
        const char *adresa, *localit;
    };
    for (const Case& c : {Case{true, false, "STR. A MEA 1", "ONESTI"}, Case{false, true, "STR. A LOR 9", "BACAU"},
                          Case{true, true, "STR. A MEA 1", "BACAU"}}) {
        SCOPED_TRACE(std::string(c.adresa) + " / " + c.localit);
        // The previous pass stored its result, so the row goes back to the starting values;
        // otherwise the next conflict would begin from other old values.
        d.db.exec("UPDATE " + d.env.cereri() + " SET ADRESA='STR. MARE NR. 1', LOCALIT='BACAU', NRCAM=0 WHERE NRCRT=1");
        bothChange();
        answer = ConflictChoice::KeepMine;
        ticks = [&](EditConflict& e) {
            // After bothChange just two columns conflict, so a column other than ADRESA is
            // LOCALIT.
            for (FieldConflict& f : e.fields) f.keepMine = f.column == "ADRESA" ? c.mineAdresa : c.mineLocalit;
        };
        ASSERT_TRUE(editor.save());
        ASSERT_TRUE(writeChangedApplication(editor));
        EXPECT_EQ(row().text(0, "ADRESA"), c.adresa);
        EXPECT_EQ(row().text(0, "LOCALIT"), c.localit);
        EXPECT_EQ(row().integer(0, "NRCAM"), 3);  // changed by the clerk alone: always mine
    }
}

TEST_F(EditConflicts, AChangeBetweenSaveAndWriteIsCaughtByTheWrite) {
    ASSERT_TRUE(editor.openExisting(1));
    editor.form().adresa = "STR. A MEA 1";
    ASSERT_TRUE(editor.save());
    // Nothing had changed yet when save compared, so there was no question. The write has to find
    // the difference by itself and ask then.
    EXPECT_TRUE(asked.empty());
    otherWorkstation("UPDATE Cereri SET SITPROF='PENSIONAR' WHERE NRCRT=1");
    answer = ConflictChoice::KeepTheirs;
    EXPECT_FALSE(writeChangedApplication(editor));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(fields(asked[0]), "SITPROF:  -> PENSIONAR -> ");
    // ADRESA was not in conflict, yet the clerk's new address is dropped too: KeepTheirs at this
    // point gives up the whole write.
    EXPECT_EQ(row().text(0, "ADRESA"), "STR. MARE NR. 1");
    EXPECT_EQ(row().text(0, "SITPROF"), "PENSIONAR");
    EXPECT_EQ(d.logTexts().last(), "Modificare Cerere 12 - POPESCU ION: nesalvata, modificata pe alt calculator");
}

TEST_F(EditConflicts, ADeletedApplicationIsNotResurrectedUnlessAsked) {
    ASSERT_TRUE(editor.openExisting(1));
    editor.form().adresa = "STR. A MEA 1";
    otherWorkstation("DELETE FROM Cereri WHERE NRCRT=1");
    answer = ConflictChoice::KeepTheirs;
    ASSERT_TRUE(editor.save());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].deleted);
    EXPECT_FALSE(writeChangedApplication(editor));
    EXPECT_EQ(row().rowCount(), 0);

    ApplicationEditor again(d.env, memory);
    again.setConflictResolver([](EditConflict&) { return ConflictChoice::KeepMine; });
    // The row was deleted above, so it is stored again before the second editor can open it and
    // lose it in turn.
    d.store(1, d.key(), "POPESCU ION", kCode, 12);
    ASSERT_TRUE(again.openExisting(1));
    again.form().adresa = "STR. A MEA 1";
    otherWorkstation("DELETE FROM Cereri WHERE NRCRT=1");
    ASSERT_TRUE(again.save());
    ASSERT_TRUE(writeChangedApplication(again));
    ASSERT_EQ(row().rowCount(), 1);
    EXPECT_EQ(row().text(0, "ADRESA"), "STR. A MEA 1");
    // The row comes back with its month, not just with the field the clerk changed.
    EXPECT_EQ(row().integer(0, "LUNACRT"), d.key());
}

TEST_F(EditConflicts, MembersChangedOnTheOtherWorkstation) {
    ASSERT_TRUE(editor.openExisting(1));
    otherWorkstation("UPDATE Oameni SET VENIT=350 WHERE NROM=11");
    const MemberInput mine{"POPESCU ANA", cnp12("285031504001"), "250", 1};
    auto venit = [&] { return d.db.scalar("SELECT VENIT FROM " + d.env.oameni() + " WHERE NROM=11").toDouble(); };

    answer = ConflictChoice::Cancel;
    EXPECT_FALSE(editor.changeMember(11, mine));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].what, "membrul POPESCU ANA");
    EXPECT_EQ(fields(asked[0]), "VENIT: 200.00 -> 350.00 -> 250.00");
    EXPECT_EQ(venit(), 350);
    // Having seen theirs, the clerk's next change goes through against it.
    EXPECT_TRUE(editor.changeMember(11, mine));
    // The answer is still Cancel, so another question would have made the change fail. It passes
    // because the editor now compares with the 350 it was shown.
    EXPECT_EQ(venit(), 250);

    otherWorkstation("UPDATE Oameni SET VENIT=500 WHERE NROM=11");
    answer = ConflictChoice::KeepMine;
    EXPECT_TRUE(editor.changeMember(11, {"POPESCU ANA", cnp12("285031504001"), "260", 1}));
    EXPECT_EQ(venit(), 260);

    // Removing a member the other changed asks first; keeping theirs keeps the member.
    otherWorkstation("UPDATE Oameni SET TITULAR='POPESCU ANA MARIA' WHERE NROM=11");
    answer = ConflictChoice::KeepTheirs;
    // A removal takes two answers: the operator's confirmation from this list, filled again before
    // the next removal, and the conflict choice.
    d.op.answers = {ResultDa};
    const Member shown{11, 1, "POPESCU ANA", cnp12("285031504001"), 260, "sot/sotie"};
    EXPECT_FALSE(editor.removeMember(shown));
    EXPECT_EQ(d.db.scalar("SELECT TITULAR FROM " + d.env.oameni() + " WHERE NROM=11").toString(), "POPESCU ANA MARIA");
    d.op.answers = {ResultDa};
    answer = ConflictChoice::KeepMine;
    otherWorkstation("UPDATE Oameni SET TITULAR='POPESCU A.' WHERE NROM=11");
    EXPECT_TRUE(editor.removeMember(shown));
    // TITULAR had a text before, so a null value means that the row is gone.
    EXPECT_TRUE(d.db.scalar("SELECT TITULAR FROM " + d.env.oameni() + " WHERE NROM=11").isNull());
}

}  // namespace
