#include "scoring/ExactScore.h"

#include "platform/Error.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace tally {

namespace {

// gmpxx takes long, not long long; on this platform they are one size.
static_assert(sizeof(long) == sizeof(long long));

[[noreturn]] void divisionByZero(const mpq_class& dividend) {
    throw TmError(
        ErrorNumber::DivisionByZero,
        QStringLiteral("Division by zero: %1 / 0").arg(QString::fromStdString(dividend.get_str())),
        QStringLiteral("ExactScore"));
}

} // namespace

ExactScore::ExactScore(long long whole) : m_value(static_cast<long>(whole)) {}

ExactScore::ExactScore(long long numerator, long long denominator) {
    if (denominator == 0)
        divisionByZero(mpq_class(static_cast<long>(numerator)));
    m_value = mpq_class(static_cast<long>(numerator), static_cast<long>(denominator));
    m_value.canonicalize();
}

ExactScore ExactScore::hundredths(double value) {
    return ExactScore(std::llround(value * 100), 100);
}

ExactScore& ExactScore::operator+=(const ExactScore& other) {
    m_value += other.m_value;
    return *this;
}

ExactScore ExactScore::operator*(const ExactScore& other) const {
    return ExactScore(mpq_class(m_value * other.m_value));
}

ExactScore ExactScore::operator/(const ExactScore& other) const {
    if (other.isZero())
        divisionByZero(m_value);
    return ExactScore(mpq_class(m_value / other.m_value));
}

double ExactScore::toDouble() const {
    // GMP's own conversion cuts towards zero. The magnitude is scaled by a power of two to a
    // quotient of 56 or 57 bits, a remainder left over is kept as its lowest bit, and the
    // conversion of that 64-bit number rounds to 53 bits as the processor rounds: to the
    // nearest, ties to even.
    if (isZero())
        return 0;
    mpz_class numerator = abs(m_value.get_num());
    mpz_class denominator = m_value.get_den();
    const long shift = 56 - (long(mpz_sizeinbase(numerator.get_mpz_t(), 2)) -
                             long(mpz_sizeinbase(denominator.get_mpz_t(), 2)));
    if (shift > 0)
        numerator <<= static_cast<mp_bitcnt_t>(shift);
    else
        denominator <<= static_cast<mp_bitcnt_t>(-shift);
    mpz_class quotient, remainder;
    mpz_tdiv_qr(quotient.get_mpz_t(), remainder.get_mpz_t(), numerator.get_mpz_t(),
                denominator.get_mpz_t());
    const uint64_t scaled = quotient.get_ui() | (remainder != 0 ? 1u : 0u);
    const double magnitude = std::ldexp(static_cast<double>(scaled), int(-shift));
    return sgn(m_value) < 0 ? -magnitude : magnitude;
}

} // namespace tally
