// Administrator password: Argon2id through libsodium.
#include "safety/admin/Password.h"

#include <sodium.h>

#include "core/Helpers.h"
#include "storage/ChangeLog.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

namespace focuvia::admin {

namespace {
// sodium_init returns 1 when the library is already initialised, so only a negative result is a
// failure. The static keeps the first result for the life of the process.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

// An empty result means failure. A caller must not store it, because an empty WIN setting is read
// as "no password".
QString hashAdminPassword(const QString& password) {
    if (!sodiumReady()) return {};
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The text produced carries its own salt and cost limits. Verification takes them from there,
    // so hashes already stored would still verify if the limits here were changed.
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verifyAdminPassword(const QString& password, const QString& stored) {
    if (!sodiumReady()) return false;
    const QByteArray hash = stored.trimmed().toLatin1();
    // Only a complete Argon2id string is accepted; anything else (an old scramble, a
    // hand-edited value) does not verify.
    if (!hash.startsWith("$argon2id$") || hash.size() >= crypto_pwhash_STRBYTES) return false;
    // The bytes must be made the same way as in hashAdminPassword, or passwords with letters
    // outside ASCII would stop matching.
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

// The caller owns the unlocked flag, and this function only ever sets it. The call that unlocks
// returns Unlocked; later calls return ShowAdministration without asking again, until the caller
// clears the flag.
AuthOutcome authenticate(bool& unlocked, const Settings& settings, Operator& op,
                         const std::function<std::optional<QString>()>& askPassword) {
    if (unlocked) return AuthOutcome::ShowAdministration;
    const QString stored = settings.read("INIT", "WIN");
    if (stored.isEmpty()) {
        op.message("Administrare", "\rATENTIE!\rNu aveti nicio parola!", BtnOK, KindWarning);
        unlocked = true;
        return AuthOutcome::Unlocked;
    }
    // A missing askPassword function counts as a cancelled question, so the window stays locked.
    const std::optional<QString> entered = askPassword ? askPassword() : std::nullopt;
    if (!entered) return AuthOutcome::StayLocked;
    // An empty answer is told apart from a cancelled one: it shows a message and is not tried
    // against the hash.
    if (entered->isEmpty()) {
        op.message("Bine ati venit!", "Nu aveti dreptul sa modificati datele!", BtnOK, KindWarning);
        return AuthOutcome::StayLocked;
    }
    if (!verifyAdminPassword(*entered, stored)) {
        op.message("Greseala!", "PAROLA INCORECTA !", BtnOK, KindError);
        return AuthOutcome::StayLocked;
    }
    unlocked = true;
    return AuthOutcome::Unlocked;
}

namespace {

// The change-log entry of a change of the administrator password (never the password). A
// change log that cannot be written does not undo the change.
void logPasswordChange(const Settings& settings, const QString& text) {
    if (!HasChangeLog(settings.workplace())) return;
    try {
        Database db;
        AddLog(db, settings.workplace(), text);
    } catch (const StorageError&) {
    }
}

}  // namespace

// True means only that a new password was stored. Switching the password off returns false even
// when it worked, as do a mismatch, a failed write and a refusal.
bool changeAdminPassword(const Settings& settings, Operator& op, const QString& newPassword,
                         const QString& again, const std::function<void()>& beep) {
    if (newPassword != again) {
        op.message("Eroare la completare", "Nu ati scris parola noua la fel in cele doua casute !", BtnOK,
                   KindError);
        if (beep) beep();
        return false;
    }
    if (!newPassword.isEmpty()) {
        const QString hash = hashAdminPassword(newPassword);
        // The empty hash must be caught before the write, since storing it would remove the
        // password instead of changing it.
        if (hash.isEmpty() || !settings.write("INIT", "WIN", hash)) {
            op.message("Eroare", "\rParola nu a putut fi memorata!", BtnOK, KindError);
            return false;
        }
        logPasswordChange(settings, "Schimbare parola administrator");
        op.message("Confirmare", "\rParola a fost schimbata cu succes!", BtnOK, KindInfo);
        return true;
    }
    // The question comes first in the condition, so nothing is written without a yes, and the log
    // entry follows only a successful write.
    if (askYesNo(op, "Eroare la completare", "ATENTIE !\rDoriti sa dezactivati parola de administrator?",
                 KindWarning) &&
        settings.write("INIT", "WIN", QString()))
        logPasswordChange(settings, "Dezactivare parola administrator");
    return false;
}

// The result is the cleaned text, which can differ from what was typed, so the caller has to go on
// with the returned value. Text that is empty after cleaning is refused with a hint at the field.
std::optional<QString> acceptNewAccountPassword(Operator& op, const QString& typed, QObject* field) {
    const QString text = CleanText(typed);
    if (text.isEmpty()) {
        op.problemHint("Nu ati scris nicio parola!", field);
        return std::nullopt;
    }
    return text;
}

}  // namespace focuvia::admin
