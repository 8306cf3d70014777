// The backup window offscreen, with a scripted operator, and the import menu action.
#include "core/Settings.h"
#include "periods/import/Vx3Archive.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "ui/Actions.h"
#include "ui/safety/BackupWindow.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QPushButton>
#include "support/ModalAnswer.h"

#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::FakeOperator;
using focuvia::test::writeFile;

namespace {

// Checks saving, restoring and cancelling in the backup window, and the import menu action, with
// an operator whose file choices and answers are scripted. A test queues the replies first, then
// clicks, then looks at the dialog result, the messages and the file on disk. The fixture gives
// each test its own folders, with a small settings file in the data folder.
class BackupWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(writeFile(folders.workplace().dataFolder + "/Focuvia.set", "[INDEX]\r\nNRCRT=2\r\n"));
    }
    test::TestFolders folders;
    Settings settings{folders.workplace()};
    Database db;
    FakeOperator op;
    AppContext ctx{folders.workplace(), db, settings, op};
};

}  // namespace

TEST_F(BackupWindowTest, SaveAndRestoreFromTheWindow) {
    ui::BackupWindow window(ctx);
    EXPECT_EQ(window.windowTitle(), "Copie - inlocuieste baza de date");
    EXPECT_TRUE(window.restoreButton()->isEnabled());

    const QString target = folders.path("Copie.VX3");
    op.saveFiles = {target};
    // Queued before the click because the save asks its questions while click() is still running.
    // They are used in order: OK first, then Nu.
    op.answers = {ResultOK, ResultNu};
    window.saveButton()->click();
    // The archive is verified from disk, so the save is proved by the file and not by a message.
    EXPECT_TRUE(vx3::verify(target).ok);
    EXPECT_FALSE(window.restored());
    EXPECT_EQ(window.result(), QDialog::Rejected);

    // The first window has ended with its save, so the restore gets a new one. It opens the
    // archive written above, which fixes the order of the two halves.
    ui::BackupWindow again(ctx);
    op.answers = {ResultDa};
    op.openFiles = {target};
    again.restoreButton()->click();
    EXPECT_TRUE(again.restored());
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(op.lastText(), "Restaurare incheiata cu succes !\r\nVa rog sa porniti programul din nou !");
}

TEST_F(BackupWindowTest, CancellingTheSaveKeepsTheWindow) {
    ui::BackupWindow window(ctx);
    // Shown first because the checks rest on isVisible(): a dialog that ends is hidden, while
    // result() is 0 both for an open dialog and for a rejected one.
    window.show();
    op.saveFiles = {QString()};  // the file dialog closed without a file
    window.saveButton()->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.result(), 0);  // neither accepted nor rejected
    EXPECT_TRUE(op.messages.empty());

    // A Nu to replacing an existing save is a cancel too.
    const QString target = folders.path("Veche.VX3");
    // The file has to exist beforehand, otherwise there is nothing to replace and no question to
    // answer with Nu.
    ASSERT_TRUE(test::writeFile(target, "old save"));
    op.saveFiles = {target};
    op.answers = {ResultNu};
    window.saveButton()->click();
    EXPECT_TRUE(window.isVisible());
    // The old content shows that nothing was written before the question was answered.
    EXPECT_EQ(test::readFile(target), "old save");
    window.hide();
}

TEST_F(BackupWindowTest, CancellingTheSaveKeepsTheModalWindowRunning) {
    ui::BackupWindow window(ctx);
    op.saveFiles = {QString()};
    bool stillUp = false;
    // Answered from inside the window's own exec(): after the cancelled save the window's
    // loop must still run, so the second step is reached from it too.
    auto answer = test::answerModal<ui::BackupWindow>([&](ui::BackupWindow* w) {
        w->saveButton()->click();
        // Queued, so it runs only after the click handler has returned to the event loop. The
        // inner lambda copies w, since the outer lambda's parameter is gone by then; stillUp lives
        // in the test's frame until exec() returns.
        QMetaObject::invokeMethod(
            w, [&, w] {
                // Read before reject(), which hides the window and ends its modal state.
                stillUp = QApplication::activeModalWidget() == w && w->isVisible();
                w->reject();
            },
            Qt::QueuedConnection);
    });
    window.exec();
    EXPECT_TRUE(answer->answered());
    EXPECT_TRUE(stillUp);
}

TEST_F(BackupWindowTest, RestoreIsOffInBackupMode) {
    // Set before the window is built, as the button states are checked straight after
    // construction.
    folders.workplace().openedArchive = folders.path("Deschisa.VX3");
    ui::BackupWindow window(ctx);
    EXPECT_FALSE(window.restoreButton()->isEnabled());
    EXPECT_TRUE(window.saveButton()->isEnabled());
}

TEST_F(BackupWindowTest, ImportMenuCancelledDoesNothing) {
    actions::registerAll();
    ASSERT_TRUE(actions::hasAction(actions::kImportMenu));
    // No file is queued, so the picker ends without a choice and the action returns false.
    EXPECT_FALSE(actions::runAction(actions::kImportMenu, ctx, {{"kind", "VMG"}}).toBool());
    // Comparing the whole list also proves that the picker was opened exactly once.
    EXPECT_EQ(op.pickerTitles, QStringList{"Alegeti o Salvare Minvia"});
    EXPECT_TRUE(op.messages.empty());
    EXPECT_TRUE(actions::hasAction(actions::kBackupWindow));
    EXPECT_TRUE(actions::hasAction(actions::kSaveAtClosing));
}
