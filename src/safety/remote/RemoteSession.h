// The logic of the window "Copie / Recupereaza date la Distanta": login, verification
// code, password by e-mail, password change, upload, the list of stored backups, delete,
// restore and back. The window only shows the fields and panels this class decides.
#pragma once

#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "safety/remote/Credentials.h"
#include "safety/remote/RemoteExchange.h"
#include "storage/sql/Database.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace focuvia::remote {

// The window's views (the progress panel comes on top during an exchange).
enum class RemoteView { Login, Code, Account, List };

// DATAORA: days since 30.12.1899 with the time of day as fraction.
QDateTime DateTimeFromDayCount(double days);
double DayCountFromDateTime(const QDateTime& when);

struct BackupRow {
    qint64 id = 0;
    QDateTime when;
    QString remark;
};

class RemoteSession {
public:
    RemoteSession(const Workplace& w, const Settings& settings, Operator& op, CredentialStore& store,
                  RemoteExchange& exchange, QString archive = {});

    // OpenRemoteBackup step 2: what the login fields start with.
    RememberedAccount initialFields();

    // "Conectare la cont". Returns true when logged in. With an archive given to the
    // window and no code needed, the upload follows at once (see closeRequested()).
    bool login(const QString& email, const QString& password, bool remember, QObject* emailField = nullptr,
               QObject* passField = nullptr);
    // "Verifica Codul din e-mail" with the field's text.
    bool checkCode(const QString& codeText, QObject* field = nullptr);
    // "Trimte-mi parola pe email !".
    bool emailPassword();
    // "Schimba Parola": newPassword is what AskNewAccountPassword returned.
    bool changePassword(const std::optional<QString>& newPassword);
    // "Salveaza o copie a datelor".
    bool upload();
    // "Incarca o salvare anterioara".
    bool loadList();
    // "Sterge salvarea" of the stored backup id (asks first).
    bool deleteBackup(qint64 id);
    // "Incarca datele in program" (asks first). true when the data folder was restored:
    // the program must end.
    bool restoreBackup(qint64 id);
    // "Inapoi".
    void back();

    RemoteView view() const { return view_; }
    bool emailPassVisible() const { return emailPassVisible_; }
    bool checkCodeVisible() const { return checkCodeVisible_; }
    QString createdOn() const { return createdOn_; }
    QString email() const { return email_; }
    QString codeText() const { return code_; }
    const std::vector<BackupRow>& rows() const { return rows_; }
    bool closeRequested() const { return closeRequested_; }
    // The server announced "/ENVELOPE DA": it checks encrypted backups before keeping them.
    bool serverTakesEnvelopes() const { return serverTakesEnvelopes_; }
    bool restoreAllowed() const { return w_.mode() != Workplace::Mode::Backup; }
    QString stockPath() const;
    QString uploadPath() const;

private:
    bool exchange(const QStringList& commands, const QStringList& attachments, QString* replyPath);
    // Reads the reply into the state; false when the reply was refused (reported).
    bool readReply(const QString& replyPath, const QStringList& expected, bool* passwordWrong = nullptr,
                   std::optional<bool>* codeRequired = nullptr);
    bool reloadList();
    void showAccount();

    const Workplace& w_;
    const Settings& settings_;
    Operator& op_;
    CredentialStore& store_;
    RemoteExchange& exchange_;
    QString archive_;
    QString email_, password_, code_ = QStringLiteral("0"), createdOn_;
    RemoteView view_ = RemoteView::Login;
    bool emailPassVisible_ = false, checkCodeVisible_ = false, closeRequested_ = false;
    bool serverTakesEnvelopes_ = false;
    std::vector<BackupRow> rows_;
};

}  // namespace focuvia::remote
