/*
 * Implements the exact fraction arithmetic declared in decimal.h on signed 128-bit integers. Each
 * operation first works on the numbers as stored. Only when a sum or product overflows does it
 * cancel common factors with a shift-based gcd and try once more; if that still overflows, the
 * result is invalid. Numbers read from text keep a power-of-ten denominator. Rounding multiplies
 * by 10^decimals, rounds half to even and keeps 10^decimals as the denominator, so toString reads
 * the digits straight from the numerator. Comparison avoids overflow by falling back to integer
 * parts and continued fractions.
 */
#include "decimal.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

using Int = __int128;
using UInt = unsigned __int128;

// 10^38 is below 2^127, so a 38-digit mantissa or power of ten never overflows Int.
constexpr int maxDigits = 38; // every 38-digit number fits in 127 bits

// Callers keep k within 0..maxDigits, so the product fits.
Int pow10(int k)
{
    Int p = 1;
    for (int i = 0; i < k; ++i)
        p *= 10;
    return p;
}

UInt magnitude(Int v)
{
    // Negating in unsigned arithmetic also gives the magnitude of the most negative Int, which
    // signed negation cannot.
    return v < 0 ? UInt(0) - UInt(v) : UInt(v);
}

int trailingZeroBits(UInt v)
{
    // v must be nonzero: the count comes from the low 64 bits, or from the high 64 bits plus 64
    // when the low half is zero.
    const auto low = quint64(v);
    return low ? __builtin_ctzll(low) : 64 + __builtin_ctzll(quint64(v >> 64));
}

// Binary gcd: 128-bit division is a library call, shifts are not.
UInt gcd(UInt a, UInt b)
{
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    // Example gcd(12, 18): shift is 1 (from 30), a becomes 3, b becomes 9, then 6, then 3, then 0,
    // and the result is 3 << 1 = 6.
    const int shift = trailingZeroBits(a | b);
    a >>= trailingZeroBits(a);
    do {
        b >>= trailingZeroBits(b);
        if (a > b) {
            const UInt t = a;
            a = b;
            b = t;
        }
        b -= a;
    } while (b != 0);
    return a << shift;
}

bool mulOverflows(Int a, Int b, Int *out)
{
    return __builtin_mul_overflow(a, b, out);
}

bool addOverflows(Int a, Int b, Int *out)
{
    return __builtin_add_overflow(a, b, out);
}

// a/ad + b/bd without reducing; false when a step does not fit.
bool addFractions(Int a, Int ad, Int b, Int bd, Int *num, Int *den)
{
    if (ad == bd) {
        *den = ad;
        return !addOverflows(a, b, num);
    }
    Int fa = 1, fb = 1;
    // Decimal denominators are mostly powers of ten, one a multiple of the other.
    if (bd % ad == 0) {
        fa = bd / ad;
        *den = bd;
    } else if (ad % bd == 0) {
        fb = ad / bd;
        *den = ad;
    } else {
        // Example 1/4 + 1/6: g = 2, fa = 3, fb = 2, and the denominator is 4 * 3 = 12.
        const Int g = Int(gcd(UInt(ad), UInt(bd)));
        fa = bd / g;
        fb = ad / g;
        if (mulOverflows(ad, fa, den))
            return false;
    }
    Int x, y;
    return !mulOverflows(a, fa, &x) && !mulOverflows(b, fb, &y) && !addOverflows(x, y, num);
}

// Floor division with a remainder in [0, d) for d > 0.
void floorDivide(Int n, Int d, Int *q, Int *r)
{
    *q = n / d;
    *r = n % d;
    // C++ division truncates toward zero; for n = -7 and d = 2 that gives q = -3, r = -1,
    // corrected to q = -4, r = 1.
    if (*r < 0) {
        *q -= 1;
        *r += d;
    }
}

// Compares ra/da with rb/db, all positive and both fractions below 1, by their continued
// fractions, which needs no product that could overflow.
std::partial_ordering compareProperFractions(Int ra, Int da, Int rb, Int db)
{
    bool reversed = false;
    for (;;) {
        // A zero remainder means that fraction has ended: 0 is less than any positive fraction,
        // and two zeros are equal.
        if (ra == 0 || rb == 0) {
            const std::partial_ordering o = ra == rb  ? std::partial_ordering::equivalent
                                            : ra == 0 ? std::partial_ordering::less
                                                      : std::partial_ordering::greater;
            return reversed ? 0 <=> o : o;
        }
        // ra/da < rb/db exactly when da/ra > db/rb.
        reversed = !reversed;
        // Example 2/5 against 3/7: both quotients are 2, the fractions move on to 1/2 and 1/3 with
        // the sense flipped back, then 2 < 3 gives less, matching 0.4 < 0.428.
        const Int qa = da / ra, qb = db / rb;
        if (qa != qb) {
            const std::partial_ordering o =
                qa < qb ? std::partial_ordering::less : std::partial_ordering::greater;
            return reversed ? 0 <=> o : o;
        }
        const Int na = da % ra, nb = db % rb;
        da = ra;
        db = rb;
        ra = na;
        rb = nb;
    }
}

} // namespace

Decimal Decimal::invalid()
{
    // A zero denominator is the only mark of invalidity that isValid checks.
    return Decimal(Int(0), Int(0), 0);
}

Decimal Decimal::fromScaled(qint64 units, int decimals)
{
    // Accepted decimals are 0 to 38, the range pow10 can produce.
    if (decimals < 0 || decimals > maxDigits)
        return invalid();
    return Decimal(Int(units), pow10(decimals), 0);
}

std::optional<Decimal> Decimal::fromText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    Int mantissa = 0;
    int significant = 0, fraction = 0;
    bool point = false, anyDigit = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        // Only the first point is taken; a second one stops the scan, and the final i != n check
        // then rejects the text.
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        anyDigit = true;
        const int digit = c.unicode() - u'0';
        // Leading zeros are not counted as significant, so "0.0001" uses one digit; they still
        // count in fraction.
        if ((mantissa != 0 || digit != 0) && ++significant > maxDigits)
            return std::nullopt;
        mantissa = mantissa * 10 + digit;
        if (point)
            ++fraction;
    }
    // A sign or a point alone, such as "-" or ".", has no digit and is rejected.
    if (!anyDigit)
        return std::nullopt;
    int exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            negativeExponent = text[i++] == u'-';
        const qsizetype start = i;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            // At most four exponent digits are read, so the exponent stays within ±9999 before the
            // scale check.
            if (i - start >= 4)
                return std::nullopt;
            exponent = exponent * 10 + (text[i].unicode() - u'0');
        }
        if (i == start)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;
    if (negative)
        mantissa = -mantissa;
    // Example "12.34": mantissa 1234, fraction 2, scale -2, giving 1234/100; "1e-05" gives 1/10^5.
    const int scale = exponent - fraction;
    // Zero of any form, such as "-0.00" or "0e9", becomes plain 0/1.
    if (mantissa == 0)
        return Decimal(0);
    if (scale >= 0) {
        Int value;
        if (scale > maxDigits || mulOverflows(mantissa, pow10(scale), &value))
            return std::nullopt;
        return Decimal(value, 1, 0);
    }
    if (-scale > maxDigits)
        return std::nullopt;
    return Decimal(mantissa, pow10(-scale), 0);
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return invalid();
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back as the same double,
    // possibly in exponent form, which fromText accepts.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    return fromText(text).value_or(invalid());
}

Decimal Decimal::reduced() const
{
    if (!isValid())
        return *this;
    // A zero numerator gives gcd(0, den) = den, so zero reduces to 0/1.
    const Int g = Int(gcd(magnitude(m_num), UInt(m_den)));
    return g > 1 ? Decimal(m_num / g, m_den / g, 0) : *this;
}

Decimal Decimal::roundHalfEven() const
{
    if (!isValid())
        return *this;
    Int q, r;
    floorDivide(m_num, m_den, &q, &r);
    // Rounds up when the remainder is past half, or exactly half with an odd floor: 7/2 gives q =
    // 3, r = 1, rest 1, so 4; -5/2 gives q = -3, r = 1, so -2.
    const Int rest = m_den - r;
    if (r > rest || (r == rest && (q & 1) != 0))
        q += 1;
    return Decimal(q, 1, 0);
}

Decimal Decimal::rounded(int decimals) const
{
    if (decimals < 0 || decimals > maxDigits)
        return invalid();
    const Int scale = pow10(decimals);
    // Example 1.005 at two decimals: 1005/1000 * 100 = 100500/1000, and an exact half with an even
    // floor of 100 gives 100/100, that is 1.00.
    const Decimal units = (*this * Decimal(scale, 1, 0)).roundHalfEven();
    return units.isValid() ? Decimal(units.m_num, scale, 0) : units;
}

QString Decimal::toString(int decimals) const
{
    const Decimal r = rounded(decimals);
    if (!r.isValid())
        return {};
    UInt v = magnitude(r.m_num);
    char digits[48];
    int count = 0;
    do {
        digits[count++] = char('0' + int(v % 10));
        v /= 10;
    } while (v != 0 || count <= decimals);
    QString s;
    s.reserve(count + 2);
    if (r.m_num < 0)
        s += u'-';
    for (int i = count - 1; i >= 0; --i) {
        s += QLatin1Char(digits[i]);
        // digits[decimals] is the units digit; the point follows it, and no point is written when
        // decimals is 0.
        if (i == decimals && i > 0)
            s += u'.';
    }
    return s;
}

double Decimal::toDouble() const
{
    if (!isValid())
        return std::numeric_limits<double>::quiet_NaN();
    constexpr Int exact = Int(1) << 53;
    // Both exact as doubles: the quotient is correctly rounded.
    if (magnitude(m_num) <= UInt(exact) && m_den <= exact)
        return double(m_num) / double(m_den);
    return double((long double)(m_num) / (long double)(m_den));
}

Decimal Decimal::operator-() const
{
    // Negating the most negative Int would overflow, so it becomes invalid.
    if (!isValid() || m_num == std::numeric_limits<Int>::min())
        return invalid();
    return Decimal(-m_num, m_den, 0);
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    if (!a.isValid() || !b.isValid())
        return Decimal::invalid();
    Int num, den;
    if (addFractions(a.m_num, a.m_den, b.m_num, b.m_den, &num, &den))
        return Decimal(num, den, 0);
    // Retrying on reduced operands can succeed where the stored forms overflowed, for example with
    // large common factors in numerator and denominator.
    const Decimal x = a.reduced(), y = b.reduced();
    if (addFractions(x.m_num, x.m_den, y.m_num, y.m_den, &num, &den))
        return Decimal(num, den, 0).reduced();
    return Decimal::invalid();
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    if (!a.isValid() || !b.isValid())
        return Decimal::invalid();
    Int num, den;
    if (!mulOverflows(a.m_num, b.m_num, &num) && !mulOverflows(a.m_den, b.m_den, &den))
        return Decimal(num, den, 0);
    // Too large as written: cancel common factors crosswise and try again.
    const Decimal x = a.reduced(), y = b.reduced();
    // Cancels each numerator against the other operand's denominator before multiplying, so the
    // retried products are as small as they can be.
    const Int g1 = Int(gcd(magnitude(x.m_num), UInt(y.m_den)));
    const Int g2 = Int(gcd(magnitude(y.m_num), UInt(x.m_den)));
    if (!mulOverflows(x.m_num / g1, y.m_num / g2, &num) && !mulOverflows(x.m_den / g2, y.m_den / g1, &den))
        return Decimal(num, den, 0);
    return Decimal::invalid();
}

Decimal operator/(const Decimal &a, const Decimal &b)
{
    // The most negative numerator is excluded because its negation in the inverse would overflow.
    if (!b.isValid() || b.m_num == 0 || b.m_num == std::numeric_limits<Int>::min())
        return Decimal::invalid();
    // Moves the sign to the numerator so the denominator of the inverse stays positive.
    const Decimal inverse = b.m_num < 0 ? Decimal(-b.m_den, -b.m_num, 0) : Decimal(b.m_den, b.m_num, 0);
    return a * inverse;
}

std::partial_ordering Decimal::compare(const Decimal &b) const
{
    if (!isValid() || !b.isValid())
        return std::partial_ordering::unordered;
    // With equal denominators the numerators alone decide, and no multiplication is needed.
    if (m_den == b.m_den)
        return m_num <=> b.m_num;
    Int x, y;
    if (!mulOverflows(m_num, b.m_den, &x) && !mulOverflows(b.m_num, m_den, &y))
        return x <=> y;
    // When cross products overflow, the floors decide first; with equal floors, the remainders lie
    // in [0, den) and are compared as proper fractions.
    Int qa, ra, qb, rb;
    floorDivide(m_num, m_den, &qa, &ra);
    floorDivide(b.m_num, b.m_den, &qb, &rb);
    if (qa != qb)
        return qa <=> qb;
    return compareProperFractions(ra, m_den, rb, b.m_den);
}
