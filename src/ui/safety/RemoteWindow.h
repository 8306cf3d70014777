// "Copie / Recupereaza date la Distanta": the panels of the remote backup (login, code,
// account, buttons, list, progress). The flows live in safety/remote (RemoteSession);
// the window shows what the session decides.
#pragma once

#include "safety/remote/RemoteSession.h"
#include "ui/AppContext.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;

namespace focuvia::ui {

class RemoteWindow : public QDialog {
    Q_OBJECT
public:
    // archive: the backup just written, uploaded by itself after the login; or empty.
    RemoteWindow(AppContext& ctx, const QString& archive, QWidget* parent = nullptr);
    ~RemoteWindow() override;
    // Whether the data folder was restored (the program must then end).
    bool restored() const { return restored_; }

    QLineEdit* emailField() const { return email_; }
    QLineEdit* passField() const { return pass_; }
    QCheckBox* memoCheck() const { return memo_; }
    QLineEdit* codeField() const { return code_; }
    QPushButton* loginButton() const { return login_; }
    QPushButton* emailPassButton() const { return emailPass_; }
    QPushButton* checkCodeButton() const { return checkCode_; }
    QPushButton* uploadButton() const { return upload_; }
    QPushButton* listButton() const { return list_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* changePassButton() const { return changePass_; }
    QTableWidget* table() const { return table_; }
    QWidget* accountPanel() const { return accountPanel_; }
    QWidget* codePanel() const { return codePanel_; }
    QWidget* buttonPanel() const { return buttonPanel_; }
    QWidget* listPanel() const { return listPanel_; }
    QWidget* progressPanel() const { return progressPanel_; }

protected:
    void reject() override;
    void showEvent(QShowEvent* e) override;

private:
    void doLogin();
    void doCheckCode();
    void doEmailPass();
    void doChangePass();
    void doUpload();
    void doList();
    void doDelete();
    void doRestore();
    void doBack();
    void busy(QWidget* panel, bool on);
    void refresh();
    void fillList();
    qint64 selectedId() const;

    AppContext& ctx_;
    std::unique_ptr<remote::CredentialStore> store_;
    std::unique_ptr<remote::RemoteExchange> exchange_;
    std::unique_ptr<remote::RemoteSession> session_;
    bool restored_ = false;
    bool closing_ = false;

    QWidget *loginPanel_, *codePanel_, *accountPanel_, *buttonPanel_, *listPanel_, *progressPanel_;
    QLineEdit *email_, *pass_, *code_;
    QCheckBox* memo_;
    QPushButton *login_, *emailPass_, *checkCode_, *changePass_, *upload_, *list_, *restore_, *delete_, *back_;
    QLabel *accountEmail_, *createdOn_, *status_;
    QProgressBar* progress_;
    QTableWidget* table_;
};

// OpenRemoteBackup(archive): true when the data folder was restored.
bool openRemoteBackup(AppContext& ctx, const QString& archive);

}  // namespace focuvia::ui
