// The administration window's part of the encrypted remote backups: the office key made
// once ("Creeaza cheia biroului"), its recovery code printed on a page for the town
// hall's file and typed back once, the page printed again, and the setting "Criptare
// salvari la distanta", which turns on only for a key whose code has been confirmed.
// The key itself is never logged; the change log records that it was made, confirmed,
// and when the setting changed.
#pragma once

#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "safety/envelope/OfficeKey.h"

#include <QString>

namespace focuvia::admin {

// The title of the recovery-code page.
QString RecoveryPageTitle();

// Writes the recovery-code page (RTF, Windows-1250) to path. false when it cannot be written.
bool WriteRecoveryPage(const QString& path, const Settings& s, const envelope::OfficeKey& key);

// What the window shows of the key: "none", "made, code not confirmed", "ready".
enum class KeyState { None, Unconfirmed, Confirmed, Damaged };
KeyState OfficeKeyState(const Settings& s);
QString KeyStateText(KeyState state);

// "Creeaza cheia biroului": makes the key, shows its page and asks for the code to be typed
// back. Refused when the folder has a key already. true when a key was made.
bool CreateOfficeKeyAction(const Workplace& w, const Settings& s, Operator& op);
// "Tipareste codul de recuperare": the page again (written into Temp, handed to the desktop).
bool PrintRecoveryPage(const Workplace& w, const Settings& s, Operator& op);
// "Confirma codul de recuperare": asks for the code; true when it is the key's.
bool ConfirmRecoveryCodeAction(const Workplace& w, const Settings& s, Operator& op);
// The check box "Criptare salvari la distanta": on only for a confirmed key (else the
// reason is shown). Returns the setting as it stands afterwards.
bool SetEncryptionAction(const Workplace& w, const Settings& s, Operator& op, bool on);

}  // namespace focuvia::admin
