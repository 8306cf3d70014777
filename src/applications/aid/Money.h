// Money of an application: a 64-bit count of ten-thousandths of a leu. VENITM, CUANTUM,
// TOTAL and the supplements are computed in it, so that sums and products never drift;
// it crosses to the tables (DECIMAL(10,2) columns) as a double.
#pragma once

#include <QString>
#include <QtGlobal>
#include <compare>

namespace focuvia::aid {

struct Money {
    qint64 raw = 0;  // ten-thousandths of a leu

    static constexpr qint64 kScale = 10000;

    static constexpr Money fromRaw(qint64 r) { return Money{r}; }
    static constexpr Money lei(qint64 whole) { return Money{whole * kScale}; }
    // Rounded to the nearest ten-thousandth, halves away from zero.
    static Money fromDouble(double value);
    // A decimal text ("1386.5", "-2", " 12.34 "); nullopt-like: ok=false and 0 when the
    // text does not read as a number. Digits beyond the fourth decimal are rounded.
    static Money fromText(const QString& text, bool* ok = nullptr);

    double toDouble() const { return double(raw) / double(kScale); }
    // The whole lei with the fraction cut off (towards zero).
    qint64 wholeLei() const { return raw / kScale; }
    // Fixed text with the given number of decimals (rounded half away from zero), "." separator.
    QString text(int decimals = 2) const;

    constexpr Money operator+(Money o) const { return Money{raw + o.raw}; }
    constexpr Money operator-(Money o) const { return Money{raw - o.raw}; }
    constexpr Money operator*(qint64 factor) const { return Money{raw * factor}; }
    Money& operator+=(Money o) { raw += o.raw; return *this; }
    constexpr auto operator<=>(const Money&) const = default;
};

}  // namespace focuvia::aid
