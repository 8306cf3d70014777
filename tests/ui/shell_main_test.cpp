// The main window: locked and unlocked bar, authentication, keys, the "Cereri"
// precondition, the BACAU entry, the closing questions; the password prompts.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolButton>

#include "ShellFixture.h"
#include "safety/admin/Password.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PasswordDialogs.h"
#include "support/ModalAnswer.h"

using namespace focuvia;
using namespace focuvia::ui;

namespace {

// Drives a MainWindow through its buttons, keys, menus and closing, with the operator's answers
// scripted and the messages read back from op. The fixture replaces the two hooks the window calls
// out through, askPassword and showAdministration, so tests feed passwords from a queue and count
// calls without a dialog opening. The tests share ctx, settings and admin with the window; where a
// value has to be in place before construction, they build a second window. The last two tests run
// the real password dialogs modally.
class MainWindowTest : public test::ShellFixture {
protected:
    std::unique_ptr<MainWindow> window;
    int administrationShown = 0;
    // Answers for the coming prompts, taken from the front. A nullopt entry stands for a prompt
    // closed without confirming, and so does an empty queue.
    std::deque<std::optional<QString>> typed;
    int prompts = 0;

    void SetUp() override {
        ShellFixture::SetUp();
        window = std::make_unique<MainWindow>(ctx, admin);
        // Counts the prompt before looking at the queue, so prompts tells how often the window
        // asked, not how many answers were used up.
        window->askPassword = [this]() -> std::optional<QString> {
            ++prompts;
            if (typed.empty()) return std::nullopt;
            auto t = typed.front();
            typed.pop_front();
            return t;
        };
        window->showAdministration = [this] { ++administrationShown; };
        window->show();
        pump();
    }
    // Finds the button by object name, so the strings in the tests must match the names MainWindow
    // sets.
    QToolButton* button(const char* name) { return window->findChild<QToolButton*>(name); }
    // isHidden looks at the button's own flag and not at its parents, so the list does not depend
    // on the window itself being on screen. The names come in the order of the loop, which the
    // expected lists must follow.
    QStringList shownButtons() {
        QStringList names;
        for (const char* n : {"MBut1", "MBut2", "MBut3", "MBut4", "MButAdm", "ExitB"})
            if (!button(n)->isHidden()) names << n;
        return names;
    }
    void key(int k) {
        QTest::keyClick(window.get(), Qt::Key(k));
        pump();
    }
};

// With no password stored, the first press gives a message and unlocks, and only the second opens
// the administration. Neither of them prompts.
TEST_F(MainWindowTest, LockedBarThenUnlockWithoutPassword) {
    EXPECT_EQ(shownButtons(), QStringList({"MButAdm", "ExitB"}));
    EXPECT_EQ(button("MBut2")->toolTip(), "Gospodariile care beneficiaza de ajutor si datele lor.");
    EXPECT_EQ(button("MButAdm")->toolTip(), "Administrare program.");
    // F1 and F2 do nothing while locked.
    key(Qt::Key_F1);
    key(Qt::Key_F2);
    EXPECT_TRUE(op.messages.empty());

    // Kept as an image because the same button changes its icon on unlocking; drawing both at 40
    // by 40 makes them comparable.
    const QImage lockedIcon = button("MButAdm")->icon().pixmap(40, 40).toImage();
    button("MButAdm")->setFocus();
    QTest::keyClick(button("MButAdm"), Qt::Key_Return);  // Enter presses the focused button
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.lastText(), "\rATENTIE!\rNu aveti nicio parola!");
    EXPECT_TRUE(window->isUnlocked());
    // The unlocked state has to show in both places, the window and the shared workplace.
    EXPECT_TRUE(ctx.workplace.unlocked);
    EXPECT_EQ(shownButtons(), QStringList({"MBut1", "MBut2", "MBut3", "MBut4", "MButAdm", "ExitB"}));
    EXPECT_NE(button("MButAdm")->icon().pixmap(40, 40).toImage(), lockedIcon);
    EXPECT_EQ(administrationShown, 0);
    button("MButAdm")->click();
    EXPECT_EQ(administrationShown, 1);
    EXPECT_EQ(prompts, 0);
}

// Four presses use up the four queued answers: closed gives no message, empty and wrong give one
// each, and the right one unlocks silently. Hence 4 prompts but 2 messages.
TEST_F(MainWindowTest, PasswordFlow) {
    // Written after SetUp has built the window, so the password must be looked up at the press and
    // not kept from construction.
    settings.write("INIT", "WIN", admin::hashAdminPassword("Cheie"));
    // The third answer differs from the stored password only in its first letter, which shows that
    // case counts.
    typed = {std::nullopt, QString(""), QString("cheie"), QString("Cheie")};
    button("MButAdm")->click();  // closed without confirming
    EXPECT_TRUE(op.messages.empty());
    button("MButAdm")->click();
    EXPECT_EQ(op.lastText(), "Nu aveti dreptul sa modificati datele!");
    button("MButAdm")->click();
    EXPECT_EQ(op.lastText(), "PAROLA INCORECTA !");
    EXPECT_EQ(shownButtons(), QStringList({"MButAdm", "ExitB"}));
    button("MButAdm")->click();
    EXPECT_EQ(prompts, 4);
    EXPECT_TRUE(window->isUnlocked());
    EXPECT_EQ(shownButtons().size(), 6);
    EXPECT_EQ(op.messages.size(), 2u);
}

TEST_F(MainWindowTest, CereriWithoutMonthActsAsAdministrare) {
    button("MButAdm")->click();  // unlock (no password)
    // Unlocking left a message of its own; without the clearing, index 0 below would not be the
    // one from F2.
    op.messages.clear();
    ASSERT_TRUE(window->workingMonth().isEmpty());
    key(Qt::Key_F2);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Cereri");  // the operation that asked, not a report
    EXPECT_EQ(op.messages[0].text, "\rAlegeti mai intai luna de la butonul Perioada!");
    EXPECT_EQ(administrationShown, 1);  // then as "Administrare", already unlocked

    // With a month but no institution: the next precondition.
    window->setWorkingMonth("11.2023");
    // The check for the UAT name comes after the one for the month and also ends in the
    // administration, so the count goes from 1 to 2.
    button("MBut2")->click();
    EXPECT_EQ(op.lastText(), "\rCompletati la Administrare denumirea UAT!");
    EXPECT_EQ(administrationShown, 2);
}

// Pointing at a button shows its hint as a tooltip; the status panels keep their texts.
TEST_F(MainWindowTest, HintsStayOutOfTheStatusPanels) {
    window->setWorkMode("Lucru local.");
    button("MButAdm")->click();  // every button shown
    QLabel* mode = window->findChild<QLabel*>("WorkMode");
    ASSERT_NE(mode, nullptr);
    for (const char* n : {"MBut1", "MBut2", "MBut3", "MBut4", "MButAdm", "ExitB"}) {
        QToolButton* b = button(n);
        EXPECT_TRUE(b->statusTip().isEmpty()) << n;
        EXPECT_FALSE(b->toolTip().isEmpty()) << n;
        // What the pointer entering a widget with a status tip sends, from the button up.
        QStatusTipEvent tip(b->toolTip());
        // By default QMainWindow answers this event by showing the tip in its status bar. The
        // event must not get that far on its way up from the button, or currentMessage would hold
        // the tooltip.
        QApplication::sendEvent(b, &tip);
        pump();
        EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty()) << n;
        // A temporary message hides the normal panels but leaves their text alone, so the text by
        // itself would not show the fault.
        EXPECT_TRUE(mode->isVisible()) << n;
        EXPECT_EQ(mode->text(), "Lucru local.");
    }
    QStringList panels;
    for (QLabel* l : window->statusBar()->findChildren<QLabel*>())
        if (l->isVisible()) panels << l->text();
    EXPECT_TRUE(panels.contains("ESC - Iesire din program")) << panels.join(" | ").toStdString();
}

// A new window takes the month from LUNA_LUCRU when it is built and afterwards follows
// ctx.workingMonthChanged. The window from SetUp was built before the write, so a second one is
// needed.
TEST_F(MainWindowTest, WorkingMonthComesFromTheSettings) {
    settings.write("VARIABILE", "LUNA_LUCRU", "03.2024");
    MainWindow other(ctx, admin);
    EXPECT_EQ(other.workingMonth(), "03.2024");
    ctx.workingMonthChanged("04.2024");
    EXPECT_EQ(other.workingMonth(), "04.2024");
}

TEST_F(MainWindowTest, MenusAndTheBacauEntry) {
    QStringList entries;
    // actions() returns hidden entries too, which is why the BACAU one is in the expected list
    // before it is made visible.
    for (QAction* a : window->reportsMenu()->actions()) entries << a->text();
    EXPECT_EQ(entries, QStringList({"Raport AJPIS", "Raport AJPIS - BACAU", "Export Date ANPIS - XML",
                                    "Raport Furnizori", "Raport Trezorerie - Suplimente Lemne",
                                    "Lista persoanelor si varsta", "Situatia membrilor",
                                    "Control bazat pe profilul de risc", "Formularul F 2201 ANAF - XML",
                                    "Verificare date luna", "-------- LEGISLATIE -------------", "Legea 226 / 2021",
                                    "H.G.1073/2021 - Norme", "Anexa 26 - Cerere"}));
    QStringList utilities;
    for (QAction* a : window->utilitiesMenu()->actions()) utilities << a->text();
    EXPECT_EQ(utilities, QStringList({"Salvare / Incarcare baza de date", "Condica de sugestii",
                                      "Istoricul modificarii datelor"}));
    EXPECT_FALSE(window->bacauAction()->isVisible());
    window->setBacauVisible(true);
    EXPECT_TRUE(window->bacauAction()->isVisible());

    settings.write("SETARI", "JUDET", "BACAU");
    // Carries the county from the settings into admin before the next window is built, whose BACAU
    // entry is then visible without a call of setBacauVisible.
    admin::loadAdministrationSettings(settings, admin, folders.path("home"));
    MainWindow bacau(ctx, admin);
    EXPECT_TRUE(bacau.bacauAction()->isVisible());
}

TEST_F(MainWindowTest, EscapeAndF12CloseAndTheClosingAsks) {
    // Locked: no question at all.
    key(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(window->saveChoice(), startup::SaveChoice::None);

    // Unlocked, local, automatic saves on: asked, and Da means a save.
    MainWindow second(ctx, admin);
    // The hooks belong to one window, so the replacements made in SetUp do not cover this one.
    second.askPassword = [] { return std::nullopt; };
    second.show();
    second.activateWindow();
    // A shortcut does not fire in an inactive window, so the key has to wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    second.pressAdministration();
    ASSERT_TRUE(second.isUnlocked());
    op.messages.clear();
    // Queued before the key, because the question is asked while the window is closing.
    op.answers = {ResultDa};
    QTest::keyClick(&second, Qt::Key_F12);
    pump();
    EXPECT_FALSE(second.isVisible());
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Salvare Automata");
    EXPECT_EQ(second.saveChoice(), startup::SaveChoice::Automatic);
}

TEST_F(MainWindowTest, NetworkClosingNeverAsks) {
    // The window is unlocked below, which on a local workplace brings the question; the data
    // folder moved to another place is what keeps this closing silent.
    ctx.workplace.dataFolder = folders.path("server");
    // Unlocks directly and without the message that the button gives, which the check for no
    // messages relies on.
    window->unlock();
    window->close();
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(window->saveChoice(), startup::SaveChoice::None);
}

TEST(PasswordDialogsTest, AuthenticationPrompt) {
    AdminPasswordDialog d;
    EXPECT_EQ(d.windowTitle(), "Autentificare");
    EXPECT_EQ(d.field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.field()->maxLength(), 32);
    // Set up before exec, which does not return until the dialog closes; answered() then shows
    // that the keys were really sent.
    auto typed = test::answerModal<AdminPasswordDialog>([&](AdminPasswordDialog*) {
        QTest::keyClicks(d.field(), "abc");
        QTest::keyClick(d.field(), Qt::Key_Return);
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_TRUE(typed->answered());
    // The text outlives the closing, so the password can still be read from the field after exec.
    EXPECT_EQ(d.field()->text(), "abc");

    AdminPasswordDialog e;
    auto escaped = test::answerModal<AdminPasswordDialog>([&](AdminPasswordDialog*) {
        QTest::keyClicks(e.field(), "abc");
        QTest::keyClick(&e, Qt::Key_Escape);
    });
    EXPECT_EQ(e.exec(), QDialog::Rejected);
    EXPECT_TRUE(escaped->answered());
}

TEST(PasswordDialogsTest, AccountPasswordNeedsText) {
    test::FakeOperator op;
    AccountPasswordDialog d(op);
    EXPECT_EQ(d.windowTitle(), "Schimbare parola");
    EXPECT_EQ(d.field()->maxLength(), 40);
    EXPECT_EQ(d.field()->echoMode(), QLineEdit::Normal);
    auto answer = test::answerModal<AccountPasswordDialog>([&](AccountPasswordDialog*) {
        d.field()->setText("   ");
        d.saveButton()->click();
        // Checked inside the handler, while exec is still running: a refused save must leave the
        // dialog open for the second try.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(op.lastHint(), "Nu ati scris nicio parola!");
        d.field()->setText(" noua  parola ");
        d.saveButton()->click();
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_TRUE(answer->answered());
    // The accepted text is tidied, not the field's raw one: the outer blanks go and the two inner
    // ones become one.
    EXPECT_EQ(d.accepted(), "noua parola");
}

}  // namespace
