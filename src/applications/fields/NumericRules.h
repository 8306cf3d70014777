// The numeric input fields' rules: the digits-bounded field (NumericF: at most maskInt
// digits before the decimal separator and maskZec after it, within the field's maximum
// length) and the pattern-bounded field (NumericEdit: a fixed-point pattern, 0 meaning no
// restriction). Value, shape rule and typing rule, key by key.
#pragma once

#include "applications/aid/Money.h"
#include "applications/fields/FieldEdit.h"

#include <QString>

namespace focuvia::fields {

// ---- NumericF ----

struct NumericFMask {
    int maskInt = 10;    // digits before the separator
    int maskZec = 0;     // digits after it
    int maxLength = 10;  // the field's maximum length
};

// The value: a leading separator gets "0" in front, "-" + separator gets "0" after the
// "-"; a text that does not read as a decimal number gives 0.
double numericFValue(const QString& text);

// Whether a candidate text may stand in the field: empty is allowed; one leading "-" is
// dropped; a text beginning "00" is refused; with both masks 0 anything else is allowed;
// with a separator at position p (from 1), p - 1 <= maskInt and at most maskZec characters
// after it; without one, at most maskInt characters.
bool numericFShapeAllowed(const QString& text, int maskInt, int maskZec);

// One key in the field (Delete is ignored; a refused key beeps and changes nothing):
// digits, "-", the separator and Backspace only; the selection goes first; the separator
// needs maskZec > 0 and no separator yet; "-" only with maskInt 0, once, at the start
// (a "-" with the caret after a leading "0" clears the text to "-"); "0" becomes the
// digit or "-" typed; nothing goes in front of a "-"; no "0" in front of a leading digit
// 1-9; a digit must leave a text the shape rule allows; Backspace never leaves the field
// empty (the last character becomes "0").
KeyOutcome numericFKey(const FieldState& state, const FieldKey& key, const NumericFMask& mask);

// The whole text selected, as the field shows it when entered.
inline FieldState numericFEntered(const QString& text) {
    return FieldState{text, int(text.size()), 0, int(text.size())};
}

// ---- NumericEdit ----

struct NumericEditMask {
    aid::Money maska;          // the pattern (9999, 1111111111); 0: no restriction
    int maxLength = 10;        // the field's maximum length
};

// The text read as a fixed-point number with four decimals; 0 when it does not read as one.
aid::Money numericEditValue(const QString& text);

// Intact: the text equals the initial text, or it is empty and the initial text reads as 0.
bool numericEditIntact(const QString& text, const QString& initial);

// The shape rule of a whole-number pattern m: allowed when m is 0, when the text is empty,
// and "-" when m < 0; a leading "-" refused when m > 0; refused when longer than the text
// of m; refused when a decimal separator is followed by anything.
bool numericEditShapeAllowed(const QString& text, aid::Money maska);

// One key: digits (as in the CNP field), Backspace, Delete, the minus key ("-") and the
// decimal key ("." or ","); after each change the shape rule is applied and a refused text
// is put back with its caret (with a beep). Other characters are ignored.
KeyOutcome numericEditKey(const FieldState& state, const FieldKey& key, const NumericEditMask& mask);

}  // namespace focuvia::fields
