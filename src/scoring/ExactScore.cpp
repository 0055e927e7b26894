#include "scoring/ExactScore.h"

#include <cmath>

namespace tally {

namespace {

using Wide = __int128;

Wide greatestCommonDivisor(Wide a, Wide b) {
    if (a < 0)
        a = -a;
    while (b != 0) {
        const Wide rest = a % b;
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

} // namespace

ExactScore::ExactScore(long long numerator, long long denominator)
    : m_numerator(denominator == 0 ? 0 : numerator),
      m_denominator(denominator == 0 ? 1 : denominator) {
    normalise();
}

ExactScore ExactScore::hundredths(double value) {
    return ExactScore(std::llround(value * 100), 100);
}

void ExactScore::normalise() {
    if (m_denominator < 0) {
        m_numerator = -m_numerator;
        m_denominator = -m_denominator;
    }
    const Wide divisor = greatestCommonDivisor(m_numerator, m_denominator);
    if (divisor > 1) {
        m_numerator /= divisor;
        m_denominator /= divisor;
    }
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
        const Wide divisor = greatestCommonDivisor(m_denominator, other.m_denominator);
        const Wide otherFactor = m_denominator / divisor;
        const Wide ownFactor = other.m_denominator / divisor;
        Wide left = 0, right = 0, numerator = 0, denominator = 0;
        if (multiply(m_numerator, ownFactor, left) &&
            multiply(other.m_numerator, otherFactor, right) && add(left, right, numerator) &&
            multiply(m_denominator, ownFactor, denominator)) {
            m_numerator = numerator;
            m_denominator = denominator;
            normalise();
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
            multiply(m_denominator, other.m_denominator, result.m_denominator)) {
            result.normalise();
            return result;
        }
    }
    return approximate(approximation() * other.approximation());
}

ExactScore ExactScore::operator/(const ExactScore& other) const {
    if (other.exact() ? other.m_numerator == 0 : other.m_approximate == 0)
        return {};
    if (other.exact()) {
        ExactScore inverse;
        inverse.m_numerator = other.m_denominator;
        inverse.m_denominator = other.m_numerator;
        inverse.normalise();
        return *this * inverse;
    }
    return approximate(approximation() / other.approximation());
}

double ExactScore::toDouble() const {
    return static_cast<double>(approximation());
}

int ExactScore::compare(const ExactScore& a, const ExactScore& b) {
    if (a.exact() && b.exact()) {
        Wide left = 0, right = 0;
        if (multiply(a.m_numerator, b.m_denominator, left) &&
            multiply(b.m_numerator, a.m_denominator, right))
            return left < right ? -1 : left > right ? 1 : 0;
    }
    const long double x = a.approximation();
    const long double y = b.approximation();
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace tally
