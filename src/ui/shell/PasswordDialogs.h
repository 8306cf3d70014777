// The two small password prompts: "Autentificare" (administrator) and "Schimbare parola"
// (the remote backup account).
#pragma once

#include <QDialog>
#include <optional>

#include "core/Operator.h"

class QLineEdit;
class QPushButton;

namespace focuvia::ui {

class AdminPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdminPasswordDialog(QWidget* parent = nullptr);
    QLineEdit* field() const { return edit_; }
    QPushButton* verifyButton() const { return verify_; }
    QPushButton* closeButton() const { return close_; }

private:
    QLineEdit* edit_;
    QPushButton* verify_;
    QPushButton* close_;
};

// AskAdminPassword: the typed text when "&Verifica" (or Enter) confirmed it.
std::optional<QString> askAdminPassword(QWidget* parent);

class AccountPasswordDialog : public QDialog {
    Q_OBJECT
public:
    AccountPasswordDialog(Operator& op, QWidget* parent = nullptr);
    QLineEdit* field() const { return edit_; }
    QPushButton* saveButton() const { return save_; }
    QString accepted() const { return accepted_; }

private:
    Operator& op_;
    QLineEdit* edit_;
    QPushButton* save_;
    QString accepted_;
};

// AskNewAccountPassword for the remote backup client.
std::optional<QString> askNewAccountPassword(Operator& op, QWidget* parent);

}  // namespace focuvia::ui
