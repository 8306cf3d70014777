// The office key's group of the administration window.
#include "ui/safety/BackupKeyPanel.h"

#include "safety/admin/BackupKey.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace focuvia::ui {

// Builds the group and ties each control to an admin action. Actions that can change the key or
// the setting are followed by refresh(), so the controls follow the settings and not the click;
// printing changes neither and needs none.
BackupKeyPanel::BackupKeyPanel(AppContext& ctx, QWidget* parent)
    : QGroupBox(QStringLiteral("Salvari la distanta criptate"), parent), ctx_(ctx) {
    setObjectName("SalvariCriptate");
    auto* g = new QGridLayout(this);
    g->setHorizontalSpacing(8);
    state_ = new QLabel(this);
    state_->setObjectName("StareCheie");
    encrypt_ = new QCheckBox(QStringLiteral("Criptare salvari la distanta"), this);
    encrypt_->setObjectName("CriptareSalvari");
    encrypt_->setToolTip(QStringLiteral("Salvarile trimise pe server sunt criptate cu cheia biroului."));
    create_ = new QPushButton(QStringLiteral("Creeaza cheia biroului"), this);
    create_->setObjectName("CreeazaCheia");
    print_ = new QPushButton(QStringLiteral("Tipareste codul de recuperare"), this);
    print_->setObjectName("TiparesteCodul");
    confirm_ = new QPushButton(QStringLiteral("Confirma codul de recuperare"), this);
    confirm_->setObjectName("ConfirmaCodul");
    g->addWidget(state_, 0, 0, 1, 3);
    g->addWidget(create_, 1, 0);
    g->addWidget(print_, 1, 1);
    g->addWidget(confirm_, 1, 2);
    g->addWidget(encrypt_, 2, 0, 1, 3);
    // Push buttons in a dialog are auto-default, so Enter pressed in another field could otherwise
    // start a key action.
    for (QPushButton* b : {create_, print_, confirm_}) b->setAutoDefault(false);

    connect(create_, &QPushButton::clicked, this, [this] {
        admin::CreateOfficeKeyAction(ctx_.workplace, ctx_.settings, ctx_.op);
        refresh();
    });
    connect(print_, &QPushButton::clicked, this,
            [this] { admin::PrintRecoveryPage(ctx_.workplace, ctx_.settings, ctx_.op); });
    connect(confirm_, &QPushButton::clicked, this, [this] {
        admin::ConfirmRecoveryCodeAction(ctx_.workplace, ctx_.settings, ctx_.op);
        refresh();
    });
    // Clicked, not toggled: only the operator's click changes the setting.
    connect(encrypt_, &QCheckBox::clicked, this, [this](bool on) {
        // The click has already flipped the box. If the action leaves the setting as it was,
        // refresh() flips the box back.
        admin::SetEncryptionAction(ctx_.workplace, ctx_.settings, ctx_.op, on);
        refresh();
    });
    refresh();
}

void BackupKeyPanel::refresh() {
    // Read once, so that all controls agree. None allows only creating; Unconfirmed allows
    // printing and confirming; Confirmed allows printing and the check box.
    const admin::KeyState st = admin::OfficeKeyState(ctx_.settings);
    state_->setText(admin::KeyStateText(st));
    create_->setEnabled(st == admin::KeyState::None);
    print_->setEnabled(st == admin::KeyState::Unconfirmed || st == admin::KeyState::Confirmed);
    confirm_->setEnabled(st == admin::KeyState::Unconfirmed);
    encrypt_->setEnabled(st == admin::KeyState::Confirmed);
    // setChecked does not emit clicked, so this cannot start SetEncryptionAction again. The mark
    // follows the stored setting even while the box is disabled.
    encrypt_->setChecked(envelope::EncryptionOn(ctx_.settings));
}

}  // namespace focuvia::ui
