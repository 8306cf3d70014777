// The envelope of an encrypted backup: a ".VX3" archive sealed with the office key.
//
//   offset  size  content
//   0       8     magic "FOC" FF "ENV" 1A; its first four bytes, read as the file count of
//                 a ".VX3" (32-bit signed little-endian), are negative, so every archive
//                 reader refuses an envelope instead of misreading it
//   8       1     version (1)
//   9       8     key id: the first 8 bytes of the BLAKE2b-256 hash of the key
//   17      24    header of libsodium's crypto_secretstream_xchacha20poly1305
//   41      ...   chunks, each: a 32-bit little-endian word (bit 31 set on the last chunk,
//                 bits 0..30 the length L of its ciphertext, 17 <= L <= 1 MiB + 17), then
//                 L bytes: the encrypted piece of the archive (up to 1 MiB), pushed with the
//                 41 header bytes as additional data, tagged FINAL on the last chunk
//                 (TAG_MESSAGE on the others). Nothing follows the last chunk.
//
// An envelope is opened only when every chunk authenticates, exactly the last one carries
// the FINAL tag, its word says it is the last, and the file ends right after it.
#pragma once

#include "safety/envelope/OfficeKey.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace focuvia::envelope {

inline constexpr int kHeaderBytes = 41;
inline constexpr qint64 kChunkBytes = 1 << 20;

// Whether the file begins with the envelope's magic.
bool IsEnvelope(const QString& path);
bool IsEnvelopeStart(const QByteArray& firstBytes);

// The key id an envelope names (empty when the file is no envelope).
QByteArray EnvelopeKeyId(const QString& path);

// Framing only, without the key (what a server can check): magic, version, the chunk words
// and lengths, the last chunk marked and the end of the file right after it. error says
// what is wrong.
bool CheckFraming(const QString& path, QString* error = nullptr);

// Seals the archive at plainPath into outPath (created or replaced, readable by its owner
// only), then opens what was written in full and checks it against the archive. false
// (outPath removed, error set) on any failure.
bool Seal(const QString& plainPath, const OfficeKey& key, const QString& outPath, QString* error = nullptr);

enum class OpenResult {
    Opened,
    NotEnvelope,  // the file is no envelope
    OtherKey,     // sealed with another key (its key id differs)
    Damaged,      // framing, authentication or the FINAL tag failed
    WriteFailed,  // outPath could not be written
};
// Opens the envelope at path into outPath (created or replaced, owner only). Anything but
// Opened leaves no outPath behind.
OpenResult Open(const QString& path, const OfficeKey& key, const QString& outPath, QString* error = nullptr);

// A downloaded envelope opened with the office key of the data folder's settings when it
// names that key, else with the key of the recovery code askCode returns (nullopt: the
// operator gave none). A code that does not read, or names another key, is refused like
// a damaged file: the restore needs the office's own key, whatever the reason.
enum class UnsealResult { Opened, Cancelled, Refused, WriteFailed };
UnsealResult OpenWithOfficeKey(const QString& path, const Settings& s,
                               const std::function<std::optional<QString>()>& askCode, const QString& outPath,
                               QString* error = nullptr);

}  // namespace focuvia::envelope
