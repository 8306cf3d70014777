// The numeric fields' value, shape and typing rules.
#include "applications/fields/NumericRules.h"

#include "applications/fields/Cnp.h"

#include <algorithm>
#include <cmath>

namespace focuvia::fields {

using aid::Money;

namespace {

// Reads and edits two kinds of numeric field, one key at a time. numericFKey first refuses keys by
// character, sign and position, then tries a digit or Backspace on a copy and keeps it if
// numericFShapeAllowed agrees. numericEditKey applies the key first, partly through eraseKey and
// patternDigitKey of the personal-code field, then asks numericEditShapeAllowed and returns the
// earlier state on a refusal. Nothing is remembered between calls, so the caller passes the
// returned state to the next one.
bool isDigit(QChar c) { return c >= '0' && c <= '9'; }

FieldState normalized(FieldState s) {
    s.caret = std::clamp(s.caret, 0, int(s.text.size()));
    if (s.selLength < 0) s.selLength = 0;
    return s;
}

KeyOutcome refused(const FieldState& s) { return {s, true}; }

// Works on a copy, so the caller can still drop the result. The caret must already lie within the
// text, which normalized ensures.
FieldState inserted(FieldState s, QChar c) {
    s.text.insert(s.caret, c);
    ++s.caret;
    s.selStart = s.caret;
    s.selLength = 0;
    return s;
}

// The shortest decimal text of a pattern ("9999", "99.99", "-999").
QString patternText(Money m) {
    // Four decimals guarantee a separator, which stops the trimming of zeros: 100 goes from
    // "100.0000" to "100." to "100", never to "1".
    QString t = m.text(4);
    while (t.endsWith('0')) t.chop(1);
    if (t.endsWith('.')) t.chop(1);
    return t;
}

}  // namespace

// ---- NumericF ----

double numericFValue(const QString& text) {
    QString t = text;
    if (t.startsWith(kDecimalSeparator)) t.prepend('0');
    else if (t.size() >= 2 && t[0] == '-' && t[1] == kDecimalSeparator) t.insert(1, '0');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

bool numericFShapeAllowed(const QString& text, int maskInt, int maskZec) {
    if (text.isEmpty()) return true;
    QString s = text;
    if (s.startsWith('-')) s.remove(0, 1);
    if (s.startsWith(QLatin1String("00"))) return false;
    if (maskInt == 0 && maskZec == 0) return true;
    const int p = s.indexOf(kDecimalSeparator);
    // With maskInt 3 and maskZec 2, "123.45" has p = 3 and 6 - 3 - 1 = 2 characters after it, so
    // it fits.
    if (p >= 0) return p <= maskInt && s.size() - p - 1 <= maskZec;
    return s.size() <= maskInt;
}

KeyOutcome numericFKey(const FieldState& state, const FieldKey& key, const NumericFMask& mask) {
    FieldState s = normalized(state);
    if (key.kind == FieldKey::Delete) return {s, false};
    const bool backspace = key.kind == FieldKey::Backspace;
    const QChar c = key.ch;
    const bool digit = !backspace && isDigit(c);
    const bool minus = !backspace && c == '-';
    const bool sep = !backspace && c == kDecimalSeparator;
    if (!backspace && !digit && !minus && !sep) return refused(s);

    // The selection goes before the checks below, so they see only what remains: in "12.5" with
    // ".5" selected, a typed separator is accepted and gives "12.".
    if (s.hasSelection()) {
        s.removeSelection();
        // The selection was the whole edit of a Backspace.
        if (backspace) return {s, false};
    }

    if (sep && (mask.maskZec == 0 || s.text.contains(kDecimalSeparator))) return refused(s);
    if (minus && (s.text.contains('-') || mask.maskInt >= 1)) return refused(s);

    if (minus && s.caret >= 1) {
        // The whole text is replaced, not just the zero: "0.5" with the caret at 1 becomes "-".
        if (s.caret == 1 && s.text.startsWith('0')) {
            s.text = QStringLiteral("-");
            s.caret = 1;
            s.selStart = 1;
            return {s, false};
        }
        return refused(s);
    }

    if ((digit || minus) && s.text == QLatin1String("0")) {
        s.text = QString(c);
        s.caret = 1;
        s.selStart = 1;
        return {s, false};
    }

    if (!backspace && s.caret == 0 && s.text.startsWith('-')) return refused(s);

    // Stops a leading zero from being put before an existing number: "0" is refused at the start
    // of "5" and right after the sign of "-5".
    if (c == '0' && !backspace) {
        const bool atStart = s.caret == 0 || (s.caret == 1 && s.text.startsWith('-'));
        const bool sepBefore = s.text.left(s.caret).contains(kDecimalSeparator);
        if (atStart && !sepBefore && s.caret < s.text.size() && s.text[s.caret] >= '1' && s.text[s.caret] <= '9')
            return refused(s);
    }

    if (digit || minus || sep) {
        if (s.text.size() >= mask.maxLength) return refused(s);
        const FieldState next = inserted(s, c);
        if (digit && !numericFShapeAllowed(next.text, mask.maskInt, mask.maskZec)) return refused(s);
        return {next, false};
    }

    // Backspace without a selection.
    if (s.caret < 1) return {s, false};
    // Removing the separator joins both digit groups, so the shape is tested first: with maskInt
    // 3, "123.45" would become "12345" and the key is refused.
    QString candidate = s.text;
    candidate.remove(s.caret - 1, 1);
    if (candidate.startsWith('-')) candidate.remove(0, 1);
    if (!numericFShapeAllowed(candidate, mask.maskInt, mask.maskZec)) return refused(s);
    // The caret ends up after the "0", and the next digit typed replaces it through the rule for
    // "0" above.
    if (s.text.size() == 1 && s.caret == 1) {
        s.text = QStringLiteral("0");
        s.caret = 1;
        s.selStart = 1;
        return refused(s);
    }
    s.text.remove(s.caret - 1, 1);
    --s.caret;
    s.selStart = s.caret;
    return {s, false};
}

// ---- NumericEdit ----

Money numericEditValue(const QString& text) {
    bool ok = false;
    const Money m = Money::fromText(text, &ok);
    return ok ? m : Money{};
}

bool numericEditIntact(const QString& text, const QString& initial) {
    if (text == initial) return true;
    // Emptying a field that started as "0" or "0.00" is no change. An initial text that does not
    // read as a number counts as 0 here too.
    return text.isEmpty() && numericEditValue(initial).raw == 0;
}

bool numericEditShapeAllowed(const QString& text, Money maska) {
    if (maska.raw == 0 || text.isEmpty()) return true;
    if (text == QLatin1String("-") && maska.raw < 0) return true;
    if (text.startsWith('-') && maska.raw > 0) return false;
    const QString m = patternText(maska);
    // Lengths are compared, not values, and the pattern's sign and separator count: 99.99 allows
    // five characters.
    if (text.size() > m.size()) return false;
    const int p = text.indexOf(kDecimalSeparator);
    const int mp = m.indexOf(kDecimalSeparator);
    if (mp < 0) return p < 0 || p == text.size() - 1;
    // A pattern with decimals: as many before and after the separator as the pattern has.
    const QString t = text.startsWith('-') ? text.mid(1) : text;
    const QString mm = m.startsWith('-') ? m.mid(1) : m;
    const int tp = t.indexOf(kDecimalSeparator);
    const int intDigits = tp < 0 ? int(t.size()) : tp;
    const int fracDigits = tp < 0 ? 0 : int(t.size()) - tp - 1;
    // The length test alone would let "123.4" pass under 99.99, as both have five characters; its
    // three whole digits against two refuse it here.
    return intDigits <= mm.indexOf(kDecimalSeparator) && fracDigits <= int(mm.size()) - mm.indexOf(kDecimalSeparator) - 1;
}

KeyOutcome numericEditKey(const FieldState& state, const FieldKey& key, const NumericEditMask& mask) {
    // Kept with its selection, so a refused key can restore what the key had already removed.
    const FieldState before = normalized(state);
    FieldState s = before;
    switch (key.kind) {
        case FieldKey::Backspace:
        case FieldKey::Delete: s = eraseKey(s, key.kind); break;
        case FieldKey::Char:
            if (isDigit(key.ch)) {
                s = patternDigitKey(s, key.ch, mask.maxLength).state;
            } else if (key.ch == '-') {
                s.removeSelection();
                if (s.text == QLatin1String("0")) {
                    s.text.clear();
                    s.caret = 0;
                } else if (s.text.size() < mask.maxLength && s.caret == 0 && !s.text.startsWith('-')) {
                    s.text.prepend('-');
                    s.caret = 1;
                }
                s.selStart = s.caret;
            } else if (key.ch == '.' || key.ch == ',') {
                // Either decimal key inserts the same separator. Under a pattern without decimals
                // the key does nothing, and the selection stays.
                if (patternText(mask.maska).contains(kDecimalSeparator)) {
                    s.removeSelection();
                    if (!s.text.contains(kDecimalSeparator) && s.text.size() < mask.maxLength)
                        s = inserted(s, kDecimalSeparator);
                }
            } else {
                return {before, false};
            }
            break;
    }
    // Erasing is checked as well as typing: under 99.99, Backspace over the separator of "12.34"
    // leaves "1234", four whole digits against two, and the earlier text returns.
    if (!numericEditShapeAllowed(s.text, mask.maska)) return refused(before);
    return {s, false};
}

}  // namespace focuvia::fields
