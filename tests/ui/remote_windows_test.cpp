// The remote backup window and the suggestion dialog offscreen: the panels follow the
// flows against the reference backup server and a local HTTP endpoint.
#include "safety/remote_support.h"
#include "services/http_support.h"

#include "core/Settings.h"
#include "safety/backup/Backup.h"
#include "services/http/Download.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "ui/Actions.h"
#include "ui/safety/BackupWindow.h"
#include "ui/safety/RemoteActions.h"
#include "ui/safety/RemoteWindow.h"
#include "ui/services/SuggestionDialog.h"
#include "support/Programs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace focuvia;

namespace {

// Drives the remote backup window and the suggestion dialog through their own buttons and fields,
// then checks panels, dialog results and the operator's last text. The fixture starts a server
// process with one account and points the local settings at it, so a login click in a test talks
// to that server. Windows built on the same context share settings and credentials, which lets a
// second window prove what the first one stored or uploaded. The last two tests do without the
// fixture: one puts a stub in place of the remote backup action, the other sends to a local HTTP
// endpoint.
class RemoteWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
        ASSERT_TRUE(test::certificates().ok);
        ASSERT_TRUE(server.addAccount("birou@primaria.ro", "PAROLA1"));
        ASSERT_TRUE(server.start());
        // The address is built from server.port(), so it is written only after start() has
        // succeeded.
        settings.writeLocal(http::kServerKey, QString("127.0.0.1:%1").arg(server.port()));
        settings.writeLocal(http::kServerCaKey, test::certificates().ca);
        // The variable holds for the whole process, so each SetUp points it at the current test's
        // own folders before a window can remember a login.
        qputenv("FOCUVIA_CREDENTIALS_FILE", folders.path("credentials").toUtf8());
        test::writeFile(folders.path("Data/Luni.lst"), "11.2023\r\n");
    }
    test::ServerProcess server;
    test::TestFolders folders;
    Settings settings{folders.workplace()};
    Database db;
    test::FakeOperator op;
    // ctx is built from the members above it, and members are constructed in declaration order, so
    // it has to stay last.
    AppContext ctx{folders.workplace(), db, settings, op, nullptr, {}};
};

TEST_F(RemoteWindowTest, PanelsFollowLoginAndList) {
    ui::RemoteWindow w(ctx, {});
    EXPECT_EQ(w.windowTitle(), "Copie / Recupereaza date la Distanta");
    // isHidden() is used because the window is never shown here: isVisible() would be false for
    // each child, whatever the panel logic did.
    EXPECT_TRUE(w.accountPanel()->isHidden());
    EXPECT_TRUE(w.emailPassButton()->isHidden());
    w.emailField()->setText("birou@primaria.ro");
    w.passField()->setText("gresit");
    // The text comes from setText() and not from keys, so the change to capitals does not depend
    // on key events.
    EXPECT_EQ(w.passField()->text(), "GRESIT");
    w.loginButton()->click();
    EXPECT_EQ(op.lastText(), "\rParola este incorecta!");
    // This button was hidden when the window opened; the refused login brings it out.
    EXPECT_FALSE(w.emailPassButton()->isHidden());

    w.passField()->setText("PAROLA1");
    // Ticked before the login click, because the third window at the end of the test relies on
    // that login being remembered.
    w.memoCheck()->setChecked(true);
    w.loginButton()->click();
    EXPECT_FALSE(w.accountPanel()->isHidden());
    EXPECT_FALSE(w.buttonPanel()->isHidden());
    EXPECT_TRUE(w.listPanel()->isHidden());
    EXPECT_TRUE(w.progressPanel()->isHidden());

    w.listButton()->click();
    EXPECT_FALSE(w.listPanel()->isHidden());
    EXPECT_TRUE(w.buttonPanel()->isHidden());
    // Nothing has been uploaded for this account in this test, so the list is empty, and with no
    // row to act on restore and delete stay off.
    EXPECT_EQ(w.table()->rowCount(), 0);
    EXPECT_FALSE(w.restoreButton()->isEnabled());
    EXPECT_FALSE(w.deleteButton()->isEnabled());
    w.backButton()->click();
    EXPECT_FALSE(w.buttonPanel()->isHidden());

    // Remembered: the next window opens filled in.
    ui::RemoteWindow again(ctx, {});
    EXPECT_TRUE(again.memoCheck()->isChecked());
    EXPECT_EQ(again.emailField()->text(), "birou@primaria.ro");
    EXPECT_EQ(again.passField()->text(), "PAROLA1");
}

// Without any server address the window says so, not that there is no internet.
TEST_F(RemoteWindowTest, NoServerConfigured) {
    // The fixture has already set a server address, so both the address and the address file URL
    // are blanked to leave no source for one.
    settings.writeLocal(http::kServerKey, "");
    settings.writeLocal(http::kAddressFileUrlKey, "");
    ui::RemoteWindow w(ctx, {});
    w.emailField()->setText("birou@primaria.ro");
    w.passField()->setText("PAROLA1");
    w.loginButton()->click();
    EXPECT_EQ(op.lastText(), "\rServerul de salvari nu este configurat");
    EXPECT_TRUE(w.accountPanel()->isHidden());
}

TEST_F(RemoteWindowTest, ClosingBackupUploadsAndCloses) {
    const QString archive = folders.path("closing.VX3");
    ASSERT_TRUE(backup::SaveDataTo(folders.workplace(), op, archive));
    // With an archive path as second argument the login click alone does the whole job: no other
    // button is pressed, and the window ends as Accepted.
    ui::RemoteWindow w(ctx, archive);
    w.emailField()->setText("birou@primaria.ro");
    w.passField()->setText("PAROLA1");
    w.loginButton()->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);

    // A second window, opened without an archive, reads the list back from the server to show that
    // the upload arrived.
    ui::RemoteWindow list(ctx, {});
    list.emailField()->setText("birou@primaria.ro");
    list.passField()->setText("PAROLA1");
    list.loginButton()->click();
    list.listButton()->click();
    // Asserted, since item(0, 2) would be a null pointer in an empty table.
    ASSERT_EQ(list.table()->rowCount(), 1);
    EXPECT_EQ(list.table()->item(0, 2)->text(), "Salvare la inchiderea programului.");
    EXPECT_TRUE(list.restoreButton()->isEnabled());
}

// A restore from the server, started from the backup window, ends the program as the
// local restore does.
TEST(RemoteFromBackupWindow, RestoreIsPassedOn) {
    test::TestFolders folders;
    Settings settings{folders.workplace()};
    Database db;
    test::FakeOperator op;
    AppContext ctx{folders.workplace(), db, settings, op, nullptr, {}};
    // Both outcomes run, so a window that gave a fixed answer would fail one of the rounds.
    for (const bool restored : {false, true}) {
        // Each round registers under the same key and so replaces the previous stub. The flag is
        // captured by value because the stub outlives the loop round.
        actions::registerAction(actions::kRemoteBackup, [restored](AppContext&, const QVariantMap&) -> QVariant {
            return restored;
        });
        ui::BackupWindow w(ctx);
        w.remoteButton()->click();
        EXPECT_EQ(w.restored(), restored);
        EXPECT_EQ(w.result(), restored ? QDialog::Accepted : QDialog::Rejected);
    }
    // The stub would otherwise stay registered for tests that run later in the same process.
    actions::registerRemoteActions();
}

TEST(SuggestionDialogTest, SendsAndRemembers) {
    test::TestFolders folders;
    Settings settings{folders.workplace()};
    Database db;
    test::FakeOperator op;
    AppContext ctx{folders.workplace(), db, settings, op, nullptr, {}};
    test::HttpTestServer endpoint;
    // The URL is stored before the dialog is built and its send button pressed.
    settings.writeLocal(http::kSuggestionUrlKey, endpoint.url());
    ui::SuggestionDialog d(ctx, "text ramas");
    EXPECT_EQ(d.windowTitle(), "Trimitere sugestie");
    EXPECT_EQ(d.produsField()->toPlainText(), "text ramas");
    d.numeField()->setText("Ion Popescu");
    d.telefonField()->setText("0722123456");
    d.mailField()->setText("ion@primaria.ro");
    d.produsField()->setPlainText("Buna ziua\nva rog");
    d.sendButton()->click();
    // The dialog's result carries a SendResult here, not the usual Accepted or Rejected.
    EXPECT_EQ(d.result(), suggestions::SendResult::Sent);
    // Form encoding writes a space as + and a colon as %3A, so the name sent is "Focuvia : Ion
    // Popescu", with the program's name put before the typed one.
    EXPECT_TRUE(endpoint.target().contains("nume=Focuvia+%3A+Ion+Popescu"));
}

}  // namespace
