// Fixed-point money with four decimals.
#include "applications/aid/Money.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace focuvia::aid {

// Keeps money as a whole count of ten-thousandths, so sums and comparisons are exact and rounding
// happens only on the way in and out. Doubles and texts are rounded to four decimals, halves away
// from zero, and text() rounds again to the decimals asked for. A value that is not finite or a
// text that does not parse becomes zero; only fromText reports it, through ok.
Money Money::fromDouble(double value) {
    if (!std::isfinite(value)) return Money{};
    return Money{qint64(std::llround(value * double(kScale)))};
}

Money Money::fromText(const QString& text, bool* ok) {
    const QString t = text.trimmed();
    // Plain decimal form only: an optional sign, digits, one point, digits.
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    qint64 whole = 0;
    int intDigits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        // Stops before whole * kScale could overflow; the unread digit keeps i short of the end,
        // so the text is rejected.
        if (whole > (std::numeric_limits<qint64>::max() / kScale - 9) / 10) break;
        whole = whole * 10 + (t[i].unicode() - '0');
        ++i;
        ++intDigits;
    }
    qint64 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            const int d = t[i].unicode() - '0';
            if (fracDigits < 4) frac = frac * 10 + d;
            else if (fracDigits == 4) roundUp = d >= 5;
            ++fracDigits;
            ++i;
        }
    }
    const bool good = i == t.size() && (intDigits + fracDigits) > 0;
    if (ok) *ok = good;
    if (!good) return Money{};
    // Pads to four places: "0.5" has frac 5, which becomes 5000.
    for (int k = std::min(fracDigits, 4); k < 4; ++k) frac *= 10;
    // Adding the carry to the total lets it spill over: "0.99995" gives 9999 + 1, exactly one.
    qint64 raw = whole * kScale + frac + (roundUp ? 1 : 0);
    return Money{negative ? -raw : raw};
}

QString Money::text(int decimals) const {
    decimals = std::clamp(decimals, 0, 4);
    qint64 div = 1;
    for (int k = decimals; k < 4; ++k) div *= 10;
    const bool negative = raw < 0;
    qint64 a = negative ? -raw : raw;
    a = (a + div / 2) / div;  // halves away from zero
    qint64 unit = 1;
    for (int k = 0; k < decimals; ++k) unit *= 10;
    QString s = QString::number(a / unit);
    if (decimals > 0) s += '.' + QString::number(a % unit).rightJustified(decimals, '0');
    // Tested after rounding, so -0.004 at two decimals gives "0.00" without a minus.
    if (negative && a != 0) s.prepend('-');
    return s;
}

}  // namespace focuvia::aid
