// The administration window's group of encrypted remote backups: the check box follows the
// key's state, and a click changes the setting only as the rules allow.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "ShellFixture.h"
#include "safety/admin/BackupKey.h"
#include "safety/envelope/OfficeKey.h"
#include "ui/safety/BackupKeyPanel.h"
#include "ui/shell/AdministrationWindow.h"

using namespace focuvia;
using namespace focuvia::ui;

class BackupKeyPanelTest : public test::ShellFixture {};

TEST_F(BackupKeyPanelTest, CheckBoxOnlyForAConfirmedKey) {
    AdministrationWindow window(ctx, admin);
    auto* panel = window.findChild<BackupKeyPanel*>("SalvariCriptate");
    ASSERT_NE(panel, nullptr);
    auto* box = panel->findChild<QCheckBox*>("CriptareSalvari");
    auto* create = panel->findChild<QPushButton*>("CreeazaCheia");
    auto* print = panel->findChild<QPushButton*>("TiparesteCodul");
    auto* confirm = panel->findChild<QPushButton*>("ConfirmaCodul");
    auto* state = panel->findChild<QLabel*>("StareCheie");
    ASSERT_TRUE(box && create && print && confirm && state);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(create->isEnabled());
    EXPECT_FALSE(print->isEnabled());
    EXPECT_EQ(state->text(), "Cheia biroului nu a fost creata.");

    op.texts = {std::nullopt};  // the confirmation put off
    create->click();
    EXPECT_FALSE(create->isEnabled());
    EXPECT_TRUE(print->isEnabled());
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_FALSE(box->isEnabled());

    op.texts = {envelope::RecoveryCode(*envelope::LoadOfficeKey(settings))};
    confirm->click();
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(envelope::EncryptionOn(settings));
    box->click();
    EXPECT_FALSE(envelope::EncryptionOn(settings));

    // For the documentation: the window with a confirmed key and encryption on, the group
    // alone, and the recovery-code page (FOCUVIA_SCREENSHOTS=folder).
    const QString folder = qEnvironmentVariable("FOCUVIA_SCREENSHOTS");
    if (folder.isEmpty()) return;
    box->click();
    QDir().mkpath(folder);
    window.show();
    pump();
    pump();
    window.grab().save(folder + "/administration-encryption.png");
    panel->grab().save(folder + "/administration-key-panel.png");
    admin::WriteRecoveryPage(folder + "/recovery-code-page.rtf", settings, *envelope::LoadOfficeKey(settings));
}
