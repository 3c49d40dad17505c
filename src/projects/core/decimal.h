#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <concepts>
#include <optional>

// An exact number for money, rates, percentages and counts. It is built from decimal text (what
// the database's DECIMAL columns hold) and kept as a fraction of two 128-bit integers, so sums,
// products and the division of a currency conversion lose nothing; it is rounded only where asked,
// halves to the even neighbour, and becomes text or double only for display and storage.
// A division by zero or a result too large to keep makes the number invalid, and so does every
// operation on an invalid number.
class Decimal
{
public:
    constexpr Decimal() = default;
    // Whole numbers mix freely with decimals.
    template <std::integral T>
    requires(!std::same_as<T, bool>) constexpr Decimal(T value) : m_num(value) {}

    // units / 10^decimals, for example fromScaled(102, 2) is 1.02.
    static Decimal fromScaled(qint64 units, int decimals);
    // "-12.34", "7", ".5", "1e-05"; nothing for anything else or more than 38 digits.
    static std::optional<Decimal> fromText(QStringView text);
    // The shortest decimal text that gives the double back: exact for every value read from a
    // DECIMAL column of up to 15 digits. Invalid for NaN and infinities.
    static Decimal fromDouble(double value);
    static Decimal invalid();

    bool isValid() const { return m_den != 0; }

    // To the nearest integer, a half to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
    Decimal roundHalfEven() const;
    // The same at 10^-decimals: rounded(2) is kopecks.
    Decimal rounded(int decimals) const;
    // Rounded to the given decimals and written with "." and no grouping; empty when invalid.
    QString toString(int decimals) const;
    // A double for display and storage only (NaN when invalid); the nearest one for values such
    // as kopeck amounts, whose numerator and denominator are below 2^53.
    double toDouble() const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b) { return a + -b; }
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    friend Decimal operator/(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &b) { return *this = *this + b; }
    Decimal &operator-=(const Decimal &b) { return *this = *this - b; }
    Decimal &operator*=(const Decimal &b) { return *this = *this * b; }
    Decimal &operator/=(const Decimal &b) { return *this = *this / b; }

    // Exact comparison; an invalid number equals nothing and is unordered.
    friend bool operator==(const Decimal &a, const Decimal &b)
    {
        return a.compare(b) == std::partial_ordering::equivalent;
    }
    friend std::partial_ordering operator<=>(const Decimal &a, const Decimal &b) { return a.compare(b); }

private:
    using Int = __int128;
    constexpr Decimal(Int num, Int den, int) : m_num(num), m_den(den) {}
    std::partial_ordering compare(const Decimal &b) const;
    Decimal reduced() const;

    Int m_num = 0;
    Int m_den = 1; // > 0; 0 marks an invalid number
};
