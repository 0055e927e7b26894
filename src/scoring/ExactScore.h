#pragma once

// A score as the exact fraction it is: whole tenths (or hundredths) of match points, whole IMPs,
// or IMPs averaged over a board's comparisons. Sums of such values added up in any order are
// equal exactly when the scores are, so a tie in a ranking is a true tie and two totals apart by
// less than any floating-point step are still told apart: comparisons multiply out in full 256
// bits. Should a value itself outgrow the 128-bit fraction (a group far larger than any club
// session), it goes on as the nearest long double.

#include <cstdint>

namespace tally {

class ExactScore {
public:
    constexpr ExactScore() = default;
    explicit ExactScore(long long whole) : m_numerator(whole) {}
    // numerator / denominator; a denominator of 0 gives 0.
    ExactScore(long long numerator, long long denominator);
    // The value to whole hundredths: match points, which are whole tenths, or the shares of
    // an adjusted score.
    static ExactScore hundredths(double value);

    ExactScore& operator+=(const ExactScore& other);
    ExactScore operator*(const ExactScore& other) const;
    ExactScore operator/(const ExactScore& other) const; // by 0 gives 0

    double toDouble() const;
    bool exact() const { return m_denominator != 0; }

    friend bool operator==(const ExactScore& a, const ExactScore& b) { return compare(a, b) == 0; }
    friend bool operator<(const ExactScore& a, const ExactScore& b) { return compare(a, b) < 0; }
    friend bool operator>(const ExactScore& a, const ExactScore& b) { return compare(a, b) > 0; }

private:
    static int compare(const ExactScore& a, const ExactScore& b);
    static ExactScore approximate(long double value);
    long double approximation() const;
    // Lowest terms with the sign on the numerator; false, and the value left as it was, when
    // these do not fit 128 bits (a denominator of 2^127).
    bool normalise();

    __int128 m_numerator = 0;
    __int128 m_denominator = 1; // always above 0 while exact; 0 once approximate
    long double m_approximate = 0;
};

} // namespace tally
