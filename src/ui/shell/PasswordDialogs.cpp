// Password prompts.
#include "ui/shell/PasswordDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "safety/admin/Password.h"
#include "ui/shell/Keys.h"

namespace focuvia::ui {

// Asks for a password in a modal dialog and hands it back as an optional text, where no value
// means the operator gave up. Both prompts follow one path: the ask function builds the dialog on
// the stack, exec() blocks until it is accepted or rejected, and the text is copied out before the
// dialog goes. The administrator prompt passes on what was typed without comparing it to anything.
// The account prompt is accepted only after admin::acceptNewAccountPassword has returned a text.
AdminPasswordDialog::AdminPasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("Autentificare");
    setWindowTitle("Autentificare");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    auto* label = new QLabel("Introduceti parola", this);
    label->setStyleSheet("font-weight: bold;");
    edit_ = new QLineEdit(this);
    edit_->setObjectName("Edit1");
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setMaxLength(admin::kAdminPasswordMaxLength);
    edit_->setMinimumWidth(240);
    label->setBuddy(edit_);
    layout->addWidget(label);
    layout->addWidget(edit_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    verify_ = new QPushButton("&Verifica", this);
    verify_->setObjectName("Verifica");
    close_ = new QPushButton("&Inchide", this);
    close_->setObjectName("Inchide");
    verify_->setDefault(true);
    buttons->addWidget(verify_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(verify_, &QPushButton::clicked, this, &QDialog::accept);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(edit_, &QLineEdit::returnPressed, this, &QDialog::accept);
    edit_->clear();
    edit_->setFocus();
}

std::optional<QString> askAdminPassword(QWidget* parent) {
    AdminPasswordDialog d(parent);
    // Inchide and Escape both end in a reject and give no value, while a confirmed empty field
    // gives an empty text, so the caller can tell the two apart.
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.field()->text();
}

AccountPasswordDialog::AccountPasswordDialog(Operator& op, QWidget* parent) : QDialog(parent), op_(op) {
    setObjectName("SchimbareParola");
    setWindowTitle("Schimbare parola");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    auto* label = new QLabel("Parola noua", this);
    label->setStyleSheet("font-weight: bold;");
    edit_ = new QLineEdit(this);
    edit_->setObjectName("PassN");
    edit_->setMaxLength(admin::kAccountPasswordMaxLength);
    edit_->setMinimumWidth(260);
    label->setBuddy(edit_);
    layout->addWidget(label);
    layout->addWidget(edit_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    save_ = new QPushButton("&Memoreaza", this);
    save_->setObjectName("Memoreaza");
    auto* cancel = new QPushButton("&Renunt", this);
    cancel->setObjectName("Renunt");
    buttons->addWidget(save_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    installEnterMovesFocus(this);
    connect(save_, &QPushButton::clicked, this, [this] {
        // Without a returned value the handler stops here and the dialog stays open for another
        // try.
        const auto text = admin::acceptNewAccountPassword(op_, edit_->text(), edit_);
        if (!text) return;
        // The returned text, not the typed one, goes into the field and into accepted_. accepted_
        // must be set before accept(), because askNewAccountPassword reads it once exec() has
        // returned.
        edit_->setText(*text);
        accepted_ = *text;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    edit_->clear();
    edit_->setFocus();
}

std::optional<QString> askNewAccountPassword(Operator& op, QWidget* parent) {
    AccountPasswordDialog d(op, parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.accepted();
}

}  // namespace focuvia::ui
