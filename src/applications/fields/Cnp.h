// The Romanian personal numeric code (CNP, 13 digits): validity, sex, birth date, and the
// typing rule of its input field.
#pragma once

#include "applications/fields/FieldEdit.h"

#include <QDate>
#include <QString>

namespace focuvia::fields {

inline constexpr int kCnpLength = 13;

// The code's validity (Corect). Empty: acceptEmpty. Otherwise 13 digits, a first digit of
// 1, 2, 5, 6, 7, 8 or 9, a real birth date (year 1900 + digits 2-3 for 1, 2, 7, 8, 9 and
// 2000 + for 5, 6; month digits 4-5; day digits 6-7), and a 13th digit equal to the
// weighted sum of the first twelve (weights 279146358279) mod 11, a remainder of 10
// counting as 1.
bool cnpValid(const QString& text, bool acceptEmpty = false);

// The control digit the first twelve digits call for (0..9); -1 when they are not twelve
// digits.
int cnpControlDigit(const QString& firstTwelve);

// The birth date (NascutLa): the date zero (30.12.1899, cnpDateZero()) for a text of 6
// characters or fewer or whose date digits are not numbers; 01.01.1900 when they do not
// form a real date. Year 2000 + digits 2-3 when the first character is 5 or 6, 1900 +
// otherwise.
QDate cnpBirthDate(const QString& text);
inline QDate cnpDateZero() { return QDate(1899, 12, 30); }

// The sex the first digit codes: odd (1, 3, 5, 7) a man, even (2, 4, 6, 8) a woman; 9
// (foreign citizen) and anything else not coded.
enum class CnpSex { Unknown, Male, Female };
CnpSex cnpSex(const QString& text);

// One key in the CNP field: a digit replaces the selection, clears a text of exactly "0",
// and is inserted at the caret unless the text already has maxLength characters or the
// character after the caret is "-"; Backspace and Delete remove the selection or the
// character before / after the caret. Every other character is ignored (no change, no
// beep).
KeyOutcome cnpKey(const FieldState& state, const FieldKey& key, int maxLength = kCnpLength);

// The digit, Backspace and Delete part of cnpKey, shared with the whole-number pattern
// field.
KeyOutcome patternDigitKey(const FieldState& state, QChar digit, int maxLength);
FieldState eraseKey(const FieldState& state, FieldKey::Kind kind);

}  // namespace focuvia::fields
