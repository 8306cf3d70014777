// The remembered account of the remote backup: the e-mail in Local.set (CONST / EM, each
// character as its three-digit code), the password only in a credential store (the
// desktop's protected store in the program, a file-backed one in tests), the switch
// MEMOPASS ("DA" / "NU") in the shared settings.
#pragma once

#include "core/Settings.h"

#include <QString>
#include <optional>

namespace focuvia::remote {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual std::optional<QString> readPassword() = 0;
    virtual bool writePassword(const QString& password) = 0;
    virtual bool erasePassword() = 0;
};

// One file, readable by its owner only. For tests and for machines without a desktop
// store.
class FileCredentialStore : public CredentialStore {
public:
    explicit FileCredentialStore(QString path) : path_(std::move(path)) {}
    std::optional<QString> readPassword() override;
    bool writePassword(const QString& password) override;
    bool erasePassword() override;

private:
    QString path_;
};

// "AB" -> "065066"; characters beyond 999 cannot be written and give an empty text.
QString EncodeThreeDigits(const QString& text);
// Three digits at a time; a text that is not such a sequence gives an empty text.
QString DecodeThreeDigits(const QString& text);

struct RememberedAccount {
    bool remember = false;
    QString email;
    QString password;
};

// What the window opens with. A password left in Local.set (CONST / PS) by an earlier
// installation is moved into the store once and wiped from the file.
RememberedAccount LoadRememberedAccount(const Settings& settings, CredentialStore& store);
// After "Conectare la cont": ticked remembers both and sets MEMOPASS "DA"; unticked sets
// "NU" and forgets the e-mail and the password.
void StoreRememberedAccount(const Settings& settings, CredentialStore& store, bool remember, const QString& email,
                            const QString& password);

}  // namespace focuvia::remote
