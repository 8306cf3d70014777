/*
 * Keeps the account data of the remote backup between sessions, split between the settings and a
 * credential store. Loading first moves a password found in the settings into the store, then
 * fills in the account only if the switch is on. Storing either writes e-mail, password and switch
 * or clears all three. The three-digit coding is a reversible notation for the settings file and
 * hides nothing.
 */
#include "safety/remote/Credentials.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>

namespace focuvia::remote {

// nullopt means the file could not be opened; an empty file gives an empty password instead.
std::optional<QString> FileCredentialStore::readPassword() {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(f.readAll());
}

bool FileCredentialStore::writePassword(const QString& password) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // The permissions are narrowed before the password is written, so its bytes do not pass
    // through a file with wider access.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(password.toUtf8());
    // QSaveFile remembers a failed write, so commit also reports an error of the line above and
    // leaves the previous file in place.
    return f.commit();
}

// A file that does not exist counts as erased, so repeated calls succeed.
bool FileCredentialStore::erasePassword() { return !QFile::exists(path_) || QFile::remove(path_); }

QString EncodeThreeDigits(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c.unicode() > 999) return {};
        out += QString::number(c.unicode()).rightJustified(3, '0');
    }
    return out;
}

QString DecodeThreeDigits(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() % 3 != 0) return {};
    QString out;
    for (int i = 0; i < t.size(); i += 3) {
        bool ok = false;
        const int v = t.mid(i, 3).toInt(&ok);
        // A code of 0 is refused together with text that is no number: "065000" gives an empty
        // result, not "A" and a null character.
        if (!ok || v <= 0) return {};
        out += QChar(v);
    }
    return out;
}

RememberedAccount LoadRememberedAccount(const Settings& settings, CredentialStore& store) {
    const QString old = settings.readProgram(QStringLiteral("PS"));
    if (!old.isEmpty()) {
        const QString password = DecodeThreeDigits(old);
        // Wiped only once the store holds it, so a failing store loses nothing.
        if (password.isEmpty() || store.writePassword(password)) settings.writeProgram(QStringLiteral("PS"), QString());
    }
    RememberedAccount a;
    a.remember = settings.read(QStringLiteral("CONST"), QStringLiteral("MEMOPASS")).trimmed().toUpper() == "DA";
    if (a.remember) {
        a.email = DecodeThreeDigits(settings.readProgram(QStringLiteral("EM")));
        a.password = store.readPassword().value_or(QString());
    }
    return a;
}

void StoreRememberedAccount(const Settings& settings, CredentialStore& store, bool remember, const QString& email,
                            const QString& password) {
    if (remember) {
        settings.writeProgram(QStringLiteral("EM"), EncodeThreeDigits(email));
        store.writePassword(password);
        settings.write(QStringLiteral("CONST"), QStringLiteral("MEMOPASS"), QStringLiteral("DA"));
    } else {
        // The switch goes first: if the work is interrupted after it, LoadRememberedAccount
        // already ignores the e-mail and password still present.
        settings.write(QStringLiteral("CONST"), QStringLiteral("MEMOPASS"), QStringLiteral("NU"));
        settings.writeProgram(QStringLiteral("EM"), QString());
        store.erasePassword();
    }
}

}  // namespace focuvia::remote
