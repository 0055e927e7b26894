#pragma once

// A score as the exact fraction it is: whole tenths (or hundredths) of match points, whole IMPs,
// or IMPs averaged over a board's comparisons. Sums of such values added up in any order are
// equal exactly when the scores are, so a tie in a ranking is a true tie, and two totals apart by
// less than any floating-point step are still told apart, however many boards and comparisons
// went into them: numerator and denominator grow as far as the value needs.

#include <gmpxx.h>
#include <utility>

namespace tally {

class ExactScore {
public:
    ExactScore() = default;
    explicit ExactScore(long long whole);
    // numerator / denominator; a denominator of 0 raises the division error (11).
    ExactScore(long long numerator, long long denominator);
    // The value to whole hundredths: match points, which are whole tenths, or the shares of
    // an adjusted score.
    static ExactScore hundredths(double value);

    ExactScore& operator+=(const ExactScore& other);
    ExactScore operator*(const ExactScore& other) const;
    // A divisor of 0 raises the division error (11): a caller that has a value for it says so.
    ExactScore operator/(const ExactScore& other) const;

    bool isZero() const { return sgn(m_value) == 0; }
    // The nearest double (halfway between two: the even one).
    double toDouble() const;

    friend bool operator==(const ExactScore& a, const ExactScore& b) {
        return a.m_value == b.m_value;
    }
    friend bool operator<(const ExactScore& a, const ExactScore& b) {
        return a.m_value < b.m_value;
    }
    friend bool operator>(const ExactScore& a, const ExactScore& b) {
        return a.m_value > b.m_value;
    }

private:
    explicit ExactScore(mpq_class value) : m_value(std::move(value)) {}

    mpq_class m_value; // always in lowest terms
};

} // namespace tally
