// The month seals window and the edit conflict dialog, driven through their buttons: the
// seal button asks the password and seals the chosen month; the conflict dialog's ticks
// and buttons give the answer the editor stores.
#include "ShellFixture.h"
#include "applications/seal/Seal.h"
#include "core/Helpers.h"
#include "periods/months/Months.h"
#include "safety/admin/Password.h"
#include "support/ModalAnswer.h"
#include "ui/register/ConflictDialog.h"
#include "ui/safety/SealWindow.h"

#include <QPushButton>
#include <QTableWidget>

using namespace focuvia;
using namespace focuvia::test;

namespace {

// Tests the month seals window and the edit conflict dialog by pressing their buttons. The seal
// test prepares a password, two months and one request, tries a wrong and then the right password,
// and compares the stored seal with a digest computed afresh; a direct change in the database must
// then be noticed on verifying. The conflict test runs a table of cases, each opening the dialog
// modally with a scripted click, and reads the answer from both the return value and the conflict
// passed in.
class SealWindowTest : public ShellFixture {};

TEST_F(SealWindowTest, SealButtonAsksThePasswordAndSealsTheChosenMonth) {
    // The setting holds the hash, while the operator's scripted texts below are the plain
    // password.
    settings.write("INIT", "WIN", admin::hashAdminPassword("parola"));
    settings.write("VARIABILE", "LUNA_LUCRU", "11.2023");
    // Two months, so that sealing the first can be shown to leave the second open.
    months::writeMonthList(folders.workplace(), {"11.2023", "10.2023"});
    // One request in the month gives the later UPDATE a row to change.
    db.exec("INSERT INTO " + Database::table(folders.workplace().table("Cereri")) +
                " (NRCRT, LUNACRT, NR_CERE, SUBSEMN, TOTAL) VALUES (1, ?, 12, 'POPESCU ION', 2000)",
            {MonthKey("11.2023")});
    // Built after the settings and the month list are written, since the selected row is checked
    // at once.
    ui::SealWindow window(ctx);
    EXPECT_EQ(window.table()->currentRow(), 0);  // the working month

    op.texts = {QString("gresita")};
    window.sealButton()->click();
    EXPECT_FALSE(seal::isSealed(settings, MonthKey("11.2023")));
    EXPECT_EQ(op.messages.back().text, "PAROLA INCORECTA !");

    op.texts = {QString("parola")};
    window.sealButton()->click();
    const auto e = seal::storedSeal(settings, "11.2023");
    // Asserted because e is dereferenced below.
    ASSERT_TRUE(e);
    // Recomputed from the database; it matches because nothing has changed the month since the
    // click.
    EXPECT_EQ(e->digest, seal::monthDigest(db, folders.workplace(), MonthKey("11.2023")));
    EXPECT_EQ(window.table()->item(0, 2)->text(), e->printed());
    EXPECT_EQ(window.table()->item(1, 1)->text(), "deschisa");

    // Verifying after a change behind the program's back names the month.
    db.exec("UPDATE " + Database::table(folders.workplace().table("Cereri")) + " SET TOTAL=1750 WHERE NRCRT=1");
    window.verifyButton()->click();
    EXPECT_EQ(op.messages.back().text, "Luna 11.2023 a fost modificata in afara programului");
    EXPECT_EQ(op.messages.back().kind, KindError);
}

TEST(ConflictDialogTest, ButtonsAndTicksGiveTheAnswer) {
    struct Case {
        const char* button;
        bool untickFirst;
        reg::ConflictChoice choice;
        bool firstKept;
    };
    for (const Case& c : {Case{"PastreazaMele", true, reg::ConflictChoice::KeepMine, false},
                          Case{"PastreazaMele", false, reg::ConflictChoice::KeepMine, true},
                          Case{"PastreazaLor", false, reg::ConflictChoice::KeepTheirs, true},
                          Case{"Renunt", false, reg::ConflictChoice::Cancel, true}}) {
        SCOPED_TRACE(c.button);
        // Built anew for each case, because the dialog writes the ticks back into it.
        reg::EditConflict conflict{"cererea 12 - POPESCU ION", false,
                                   {{"ADRESA", "STR. MARE 1", "STR. LOR 9", "STR. MEA 2"},
                                    {"TOTAL", "2000.00", "1750.00", "2000.00"}}};
        regui::ConflictDialog dialog(conflict);
        EXPECT_EQ(dialog.table()->item(0, 2)->text(), "STR. LOR 9");
        // Set up before run(), which blocks until the dialog is answered from inside its loop.
        auto answer = std::make_unique<ModalAnswer<regui::ConflictDialog>>([&](regui::ConflictDialog* d) {
            if (c.untickFirst) d->table()->item(0, 4)->setCheckState(Qt::Unchecked);
            d->findChild<QPushButton*>(c.button)->click();
        });
        EXPECT_EQ(dialog.run(), c.choice);
        EXPECT_TRUE(answer->answered());
        // The caller's own conflict is read here. In the first case the address was unticked, so
        // keepMine is false; in the others it stays true.
        EXPECT_EQ(conflict.fields[0].keepMine, c.firstKept);
        EXPECT_TRUE(conflict.fields[1].keepMine);
    }
}

}  // namespace
