// The personal numeric code: validity, birth date, sex, typing.
#include "applications/fields/Cnp.h"

#include <algorithm>

namespace focuvia::fields {

namespace {

// Checks a personal code, reads the birth date and sex out of it, and edits its field one key at a
// time. cnpValid tests length and digits first, because digitAt indexes without a check, then the
// date and the control digit. cnpBirthDate and cnpSex do not call it, so they also answer for a
// code still being typed. For typing, cnpKey hands keys to eraseKey and patternDigitKey, which
// return a new state and leave the caller's alone.
bool allDigits(const QString& t) {
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

int digitAt(const QString& t, int i) { return t[i].unicode() - '0'; }

// A whole number from the characters [from, from + n), or -1 when they are not digits.
int numberAt(const QString& t, int from, int n) {
    if (from + n > t.size()) return -1;
    const QString part = t.mid(from, n);
    return allDigits(part) ? part.toInt() : -1;
}

// Brings the caret inside the text before characters are inserted or removed there. selStart may
// stay out of range, because removeSelection clamps it itself.
FieldState normalized(FieldState s) {
    s.caret = std::clamp(s.caret, 0, int(s.text.size()));
    if (s.selLength < 0) s.selLength = 0;
    return s;
}

}  // namespace

int cnpControlDigit(const QString& firstTwelve) {
    if (firstTwelve.size() != 12 || !allDigits(firstTwelve)) return -1;
    static const char weights[] = "279146358279";
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += digitAt(firstTwelve, i) * (weights[i] - '0');
    // For "196010112345" the sum is 226, and 226 mod 11 is 6. "500000000000" gives 10, which does
    // not fit one digit and becomes 1.
    const int r = sum % 11;
    return r == 10 ? 1 : r;
}

bool cnpValid(const QString& text, bool acceptEmpty) {
    if (text.isEmpty()) return acceptEmpty;
    if (text.size() != kCnpLength || !allDigits(text)) return false;
    const int s = digitAt(text, 0);
    int century;
    switch (s) {
        case 1: case 2: case 7: case 8: case 9: century = 1900; break;
        case 5: case 6: century = 2000; break;
        default: return false;
    }
    const int year = century + numberAt(text, 1, 2);
    if (!QDate::isValid(year, numberAt(text, 3, 2), numberAt(text, 5, 2))) return false;
    return digitAt(text, 12) == cnpControlDigit(text.left(12));
}

QDate cnpBirthDate(const QString& text) {
    // Seven characters are enough: the date ends at index 6, and text[0] below is then sure to
    // exist.
    if (text.size() <= 6) return cnpDateZero();
    const int yy = numberAt(text, 1, 2), mm = numberAt(text, 3, 2), dd = numberAt(text, 5, 2);
    if (yy < 0 || mm < 0 || dd < 0) return cnpDateZero();
    const int year = (text[0] == '5' || text[0] == '6' ? 2000 : 1900) + yy;
    if (!QDate::isValid(year, mm, dd)) return QDate(1900, 1, 1);
    return QDate(year, mm, dd);
}

CnpSex cnpSex(const QString& text) {
    if (text.isEmpty()) return CnpSex::Unknown;
    switch (text[0].unicode()) {
        case '1': case '3': case '5': case '7': return CnpSex::Male;
        case '2': case '4': case '6': case '8': return CnpSex::Female;
        default: return CnpSex::Unknown;
    }
}

FieldState eraseKey(const FieldState& state, FieldKey::Kind kind) {
    FieldState s = normalized(state);
    if (s.hasSelection()) {
        s.removeSelection();
        return s;
    }
    if (kind == FieldKey::Backspace) {
        if (s.caret > 0) {
            s.text.remove(s.caret - 1, 1);
            --s.caret;
        }
    } else if (kind == FieldKey::Delete) {
        if (s.caret < s.text.size()) s.text.remove(s.caret, 1);
    }
    // The empty selection follows the caret, since comparing two states also compares selStart.
    s.selStart = s.caret;
    return s;
}

KeyOutcome patternDigitKey(const FieldState& state, QChar digit, int maxLength) {
    FieldState s = normalized(state);
    s.removeSelection();
    // Done before the length test, so "0" gives way to the digit even when maxLength is 1.
    if (s.text == QLatin1String("0")) {
        s.text.clear();
        s.caret = 0;
    }
    if (s.text.size() >= maxLength) return {s, false};
    // A digit here would land in front of the sign: "-5" with the caret at 0 stays as it is.
    if (s.caret < s.text.size() && s.text[s.caret] == '-') return {s, false};
    s.text.insert(s.caret, digit);
    ++s.caret;
    s.selStart = s.caret;
    return {s, false};
}

KeyOutcome cnpKey(const FieldState& state, const FieldKey& key, int maxLength) {
    switch (key.kind) {
        case FieldKey::Backspace:
        case FieldKey::Delete: return {eraseKey(state, key.kind), false};
        case FieldKey::Char:
            if (key.ch >= '0' && key.ch <= '9') return patternDigitKey(state, key.ch, maxLength);
            return {state, false};
    }
    return {state, false};
}

}  // namespace focuvia::fields
