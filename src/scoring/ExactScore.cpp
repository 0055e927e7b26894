#include "scoring/ExactScore.h"

#include <cmath>

namespace tally {

namespace {

using Wide = __int128;
using Magnitude = unsigned __int128;

constexpr Magnitude kLargestWide = ~Magnitude(0) >> 1;

// The size of a value without its sign; that of the smallest value, -2^127, does not fit a Wide.
Magnitude magnitude(Wide value) {
    return value < 0 ? Magnitude(0) - Magnitude(value) : Magnitude(value);
}

Magnitude greatestCommonDivisor(Magnitude a, Magnitude b) {
    while (b != 0) {
        const Magnitude rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

bool multiply(Wide a, Wide b, Wide& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

bool add(Wide a, Wide b, Wide& sum) {
    return !__builtin_add_overflow(a, b, &sum);
}

// The full 256-bit product of two magnitudes, so that a comparison never has to round.
struct Product {
    Magnitude high = 0;
    Magnitude low = 0;
};

Product multiplyFully(Magnitude a, Magnitude b) {
    constexpr Magnitude kHalf = ~uint64_t(0);
    const Magnitude a0 = a & kHalf, a1 = a >> 64, b0 = b & kHalf, b1 = b >> 64;
    const Magnitude low = a0 * b0;
    const Magnitude crossA = a1 * b0;
    const Magnitude crossB = a0 * b1;
    // Below 3 x 2^64: no overflow.
    const Magnitude middle = (low >> 64) + (crossA & kHalf) + (crossB & kHalf);
    return {a1 * b1 + (crossA >> 64) + (crossB >> 64) + (middle >> 64),
            (low & kHalf) | (middle << 64)};
}

int compareProducts(const Product& x, const Product& y) {
    if (x.high != y.high)
        return x.high < y.high ? -1 : 1;
    return x.low < y.low ? -1 : x.low > y.low ? 1 : 0;
}

int signOf(Wide value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

ExactScore::ExactScore(long long numerator, long long denominator)
    : m_numerator(denominator == 0 ? 0 : numerator),
      m_denominator(denominator == 0 ? 1 : denominator) {
    normalise(); // fractions of 64-bit values always fit
}

ExactScore ExactScore::hundredths(double value) {
    return ExactScore(std::llround(value * 100), 100);
}

bool ExactScore::normalise() {
    const bool negative = (m_numerator < 0) != (m_denominator < 0);
    Magnitude numerator = magnitude(m_numerator);
    Magnitude denominator = magnitude(m_denominator);
    const Magnitude divisor = greatestCommonDivisor(numerator, denominator);
    if (divisor > 1) {
        numerator /= divisor;
        denominator /= divisor;
    }
    // A positive 2^127 has no Wide; only the numerator may be -2^127.
    if (denominator > kLargestWide || numerator > kLargestWide + (negative ? 1 : 0))
        return false;
    m_numerator = negative ? Wide(Magnitude(0) - numerator) : Wide(numerator);
    m_denominator = Wide(denominator);
    return true;
}

long double ExactScore::approximation() const {
    return exact() ? static_cast<long double>(m_numerator) / static_cast<long double>(m_denominator)
                   : m_approximate;
}

ExactScore ExactScore::approximate(long double value) {
    ExactScore result;
    result.m_numerator = 0;
    result.m_denominator = 0;
    result.m_approximate = value;
    return result;
}

ExactScore& ExactScore::operator+=(const ExactScore& other) {
    if (exact() && other.exact()) {
        // Over the least common multiple, so that sums of a few denominators stay small.
        const Wide divisor =
            Wide(greatestCommonDivisor(Magnitude(m_denominator), Magnitude(other.m_denominator)));
        const Wide otherFactor = m_denominator / divisor;
        const Wide ownFactor = other.m_denominator / divisor;
        Wide left = 0, right = 0;
        ExactScore sum;
        if (multiply(m_numerator, ownFactor, left) &&
            multiply(other.m_numerator, otherFactor, right) && add(left, right, sum.m_numerator) &&
            multiply(m_denominator, ownFactor, sum.m_denominator) && sum.normalise()) {
            *this = sum;
            return *this;
        }
    }
    *this = approximate(approximation() + other.approximation());
    return *this;
}

ExactScore ExactScore::operator*(const ExactScore& other) const {
    if (exact() && other.exact()) {
        ExactScore result;
        if (multiply(m_numerator, other.m_numerator, result.m_numerator) &&
            multiply(m_denominator, other.m_denominator, result.m_denominator) &&
            result.normalise())
            return result;
    }
    return approximate(approximation() * other.approximation());
}

ExactScore ExactScore::operator/(const ExactScore& other) const {
    if (other.exact() ? other.m_numerator == 0 : other.m_approximate == 0)
        return {};
    if (exact() && other.exact()) {
        // Crosswise, without inverting the divisor first: the inverse of -2^127 has no
        // 128-bit fraction, while -2^127 / -2^127 is 1.
        ExactScore result;
        if (multiply(m_numerator, other.m_denominator, result.m_numerator) &&
            multiply(m_denominator, other.m_numerator, result.m_denominator) && result.normalise())
            return result;
    }
    return approximate(approximation() / other.approximation());
}

double ExactScore::toDouble() const {
    return static_cast<double>(approximation());
}

int ExactScore::compare(const ExactScore& a, const ExactScore& b) {
    if (a.exact() && b.exact()) {
        // Denominators are above 0: the signs of the numerators decide unless they agree.
        const int sign = signOf(a.m_numerator);
        if (sign != signOf(b.m_numerator))
            return sign < signOf(b.m_numerator) ? -1 : 1;
        const int order =
            compareProducts(multiplyFully(magnitude(a.m_numerator), Magnitude(b.m_denominator)),
                            multiplyFully(magnitude(b.m_numerator), Magnitude(a.m_denominator)));
        return sign < 0 ? -order : order;
    }
    const long double x = a.approximation();
    const long double y = b.approximation();
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace tally
