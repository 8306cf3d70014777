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

// The code page of a table's texts. The program writes Windows-1250 only; the others are
// read (tables other programs wrote, named by a ".cpg" file beside them).
enum class TextCode { Cp1250, Utf8, Cp1252 };

// The code page a ".cpg" file names ("UTF-8", "1250", "ANSI 1252", ...); false when the
// text names none of those the program reads.
bool textCodeOfCpg(const QByteArray& cpg, TextCode* code);
// The code page the header's code-page byte stands for: 0x00 (none given), 0x03, 0x57 and
// 0xC8 are Windows-1250, the only texts Romanian offices have (the treasury's own file
// carries 0x03 over Windows-1250 text); false for any other byte.
bool textCodeOfMark(unsigned char mark, TextCode* code);
QString textCodeName(TextCode code);

// Appends the UTF-8 form of n bytes in the code page to out (bytes that are no valid
// UTF-8 in a UTF-8 table become "?").
void appendText(TextCode code, const unsigned char* bytes, size_t n, std::string& out);

// Appends the UTF-8 form of n Windows-1250 bytes to out.
void appendUtf8(const unsigned char* bytes, size_t n, std::string& out);
// Windows-1250 bytes of a UTF-8 text (invalid UTF-8 sequences become "?").
std::string utf8To1250(const char* utf8, size_t n);

QString decode1250(const QByteArray& bytes);
QByteArray encode1250(const QString& text);

}  // namespace focuvia::dbf
