// The administrator password: kept in the shared settings file (INIT / WIN) as an
// Argon2id hash string, so one password holds for every workstation of a data folder and
// nothing reversible travels in the backups. A stored value that is not such a hash never
// verifies; clearing INIT / WIN removes the password.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/Operator.h"
#include "core/Settings.h"

namespace focuvia::admin {

inline constexpr int kAdminPasswordMaxLength = 32;
inline constexpr int kAccountPasswordMaxLength = 40;

// The Argon2id hash string of a password (salted: two calls give different texts).
// Empty when the library cannot hash (out of memory).
QString hashAdminPassword(const QString& password);
// Whether the password matches a stored hash string; a foreign or empty value gives false.
bool verifyAdminPassword(const QString& password, const QString& stored);

// What a press of "Administrare" leads to.
enum class AuthOutcome {
    ShowAdministration,  // already unlocked: open the administration window
    Unlocked,            // just unlocked (no password, or the right one)
    StayLocked,          // cancelled, empty entry or wrong password
};
// The authentication of the "Administrare" button. askPassword is the "Autentificare"
// prompt (nullopt when closed unconfirmed). Sets unlocked on success.
AuthOutcome authenticate(bool& unlocked, const Settings& settings, Operator& op,
                         const std::function<std::optional<QString>()>& askPassword);

// "&Schimba parola" with the two fields' texts. beep sounds the extra beep after the
// mismatch message. Returns true when the fields are to be emptied (password changed).
bool changeAdminPassword(const Settings& settings, Operator& op, const QString& newPassword,
                         const QString& again, const std::function<void()>& beep = {});

// "&Memoreaza" of the "Schimbare parola" prompt of the remote account: the cleaned text,
// or nullopt after the hint when nothing usable was typed.
std::optional<QString> acceptNewAccountPassword(Operator& op, const QString& typed, QObject* field);

}  // namespace focuvia::admin
