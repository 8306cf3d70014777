// The office key of the encrypted remote backups and its recovery code.
//
// One key serves every workstation of an office: 32 random bytes kept in the section
// "CRIPTARE" of the shared Focuvia.set, so that whoever can read the data folder (and so
// the data anyway) can read its backups, and the operator of a backup server cannot. A
// lost user profile loses nothing.
//
// The key is written down as its recovery code: the 256 bits as 52 base32 characters
// (RFC 4648 alphabet, four zero bits at the end), in groups of four, followed by one
// check character (Luhn mod 32 over the 52), e.g. "ABCD-EFGH-...-WXYZ-Q". Typed back,
// blanks and hyphens are ignored, small letters count as capitals, and "0", "1", "8"
// (which the alphabet does not use) are read as "O", "I", "B".
//
// Section CRIPTARE: CHEIE the key (64 hex digits), CONFIRMAT the key id (hex) once its
// code has been typed back correctly, ACTIVA "DA" while uploads are encrypted. The
// setting is only honoured for a confirmed key.
#pragma once

#include "core/Settings.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace focuvia::envelope {

inline constexpr int kKeyBytes = 32;
inline constexpr int kKeyIdBytes = 8;
inline constexpr int kRecoveryChars = 52;

using OfficeKey = std::array<unsigned char, kKeyBytes>;

// 32 bytes from the system's random source (libsodium).
OfficeKey NewOfficeKey();
// The first 8 bytes of the BLAKE2b-256 hash of the key.
QByteArray KeyId(const OfficeKey& key);

// The recovery code as it is printed (groups of four, hyphens, the check character last).
QString RecoveryCode(const OfficeKey& key);
// The key a typed code stands for; nullopt when it is not 53 characters of the alphabet
// or its check character does not match.
std::optional<OfficeKey> KeyFromRecoveryCode(const QString& typed);

// The key of the data folder's settings (nullopt when there is none or it is damaged).
std::optional<OfficeKey> LoadOfficeKey(const Settings& s);
// Whether a key is stored (CHEIE present, whatever its state).
bool HasStoredKey(const Settings& s);
// Makes and stores a new key (not yet confirmed, encryption off). Refused (nullopt) when
// the folder already has one, so that no key of existing backups is ever overwritten.
std::optional<OfficeKey> CreateOfficeKey(const Settings& s);
// Whether the code of the stored key has been typed back.
bool KeyConfirmed(const Settings& s);
// Checks a typed code against the stored key; a match is recorded. false otherwise.
bool ConfirmRecoveryCode(const Settings& s, const QString& typed);

// The setting "Criptare salvari la distanta" as stored (ACTIVA = DA).
bool EncryptionRequested(const Settings& s);
// Whether uploads are encrypted: requested, and the stored key is sound and confirmed.
bool EncryptionOn(const Settings& s);
// Turns the setting on (only with a sound, confirmed key) or off. false when refused or
// the settings file could not be written.
bool SetEncryption(const Settings& s, bool on);

// The text of every refusal to decrypt.
QString DecryptFailureText();

}  // namespace focuvia::envelope
