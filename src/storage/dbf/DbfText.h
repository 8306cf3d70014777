// Texts of the tables: Windows-1250 bytes on disk, UTF-8 (or QString) in memory.
//
// The five bytes Windows-1250 leaves unassigned (0x81, 0x83, 0x88, 0x90, 0x98) read back
// as the control characters of the same number, so any file reads and writes back byte
// for byte. On writing, the Romanian letters with comma below (U+0218..U+021B), which the
// code page does not have, become the cedilla forms it has (Ş ş Ţ ţ); any other
// character outside the code page becomes "?".
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string>

namespace focuvia::dbf {

// Appends the UTF-8 form of n Windows-1250 bytes to out.
void appendUtf8(const unsigned char* bytes, size_t n, std::string& out);
// Windows-1250 bytes of a UTF-8 text (invalid UTF-8 sequences become "?").
std::string utf8To1250(const char* utf8, size_t n);

QString decode1250(const QByteArray& bytes);
QByteArray encode1250(const QString& text);

}  // namespace focuvia::dbf
