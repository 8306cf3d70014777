// Windows-1250, the 8-bit code page of the office's settings files and tables: texts are
// Windows-1250 on disk and QString in memory.
#pragma once

#include <QByteArray>
#include <QString>

namespace focuvia::cp1250 {

// Every byte has a character: the five bytes the code page leaves unassigned (0x81, 0x83,
// 0x88, 0x90, 0x98) come back as the control characters of the same number, so that a
// decode followed by an encode gives the bytes back unchanged.
QString decode(const QByteArray& bytes);
// Characters outside the code page are written as "?", except the Romanian letters with
// comma below (s, t), which are written as their cedilla forms of the code page.
QByteArray encode(const QString& text);
// One character; 0 when it has no byte in the code page.
unsigned char toByte(char32_t ch);
char16_t fromByte(unsigned char byte);

}  // namespace focuvia::cp1250
