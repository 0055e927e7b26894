#include "scoring/ScoringMath.h"

#include "platform/Error.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tally {

namespace {

// The largest difference worth 0, 1, ... 24 IMPs.
constexpr std::array<int, 25> kImpBounds = {10,   40,   80,   120,  160,  210,  260,  310,  360,
                                            420,  490,  590,  740,  890,  1090, 1290, 1490, 1740,
                                            1990, 2240, 2490, 2990, 3490, 3990, 20000};

// Rounds to whole thousandths, halves away from zero.
long long thousandths(double value) {
    return std::llround(value * 1000.0);
}

// The datum total / divisor (the divisor above 0) to the nearest multiple of 10, a value
// exactly halfway (a whole number ending in 5) towards zero. Worked in whole numbers, so that
// a datum of exactly x5 is never taken for a hair above or below it.
double roundDatumToTens(long long total, long long divisor) {
    const long long step = 10 * divisor;
    long long tens = total / step;
    long long rest = total % step;
    if (rest < 0) {
        --tens;
        rest += step;
    }
    if (2 * rest > step || (2 * rest == step && total < 0))
        ++tens;
    return double(tens * 10);
}

} // namespace

float Round(double number, int16_t digitsBehindComma) {
    const double scale = std::pow(10.0, digitsBehindComma);
    const double x = number * scale;
    const double r = x > 0 ? std::floor(x + 0.5) : std::trunc(x - 0.5);
    return float(r / scale);
}

int16_t RoundUp(double value) {
    const double up = std::floor(value) + 1;
    if (!(up >= INT16_MIN && up <= INT16_MAX))
        throw TmError(ErrorNumber::Overflow, QStringLiteral("Overflow: %1 rounded up").arg(value),
                      QStringLiteral("RoundUp"));
    return int16_t(up);
}

void QuickSort(std::vector<double>& values, long left, long right) {
    if (values.empty())
        return;
    if (right == 0) {
        left = 0;
        right = long(values.size()) - 1;
    }
    long first = left, last = right;
    const double pivot = values[size_t((left + right) / 2)];
    do {
        while (values[size_t(first)] < pivot && first < right)
            ++first;
        while (pivot < values[size_t(last)] && last > left)
            --last;
        if (first <= last) {
            std::swap(values[size_t(first)], values[size_t(last)]);
            ++first;
            --last;
        }
    } while (first <= last);
    if (left < last)
        QuickSort(values, left, last);
    if (first < right)
        QuickSort(values, first, right);
}

double AdjustMatchpointsNeuberg(double groupTop, double boardTop, double matchpoints) {
    double x = (matchpoints + 1) * (groupTop / 2 + 1) / (boardTop / 2 + 1) - 1;
    if (x == matchpoints)
        return x;
    // Counted in whole thousandths, so that a value that is a whole number of tenths keeps it.
    const double tenfold = 10 * x;
    if (thousandths(tenfold - std::floor(tenfold)) == 500 && x > groupTop / 2)
        x -= 0.05;
    const long long r = thousandths(x + 0.05);
    const long long tenths = r >= 0 ? r / 100 : -((-r + 99) / 100);
    return double(tenths) / 10;
}

int16_t GetIMPs(int16_t a, int16_t b) {
    const int difference = int(a) - int(b);
    for (size_t imps = 0; imps < kImpBounds.size(); ++imps)
        if (kImpBounds[imps] >= std::abs(difference))
            return int16_t(difference < 0 ? -int(imps) : int(imps));
    throw TmError(ErrorNumber::SubscriptOutOfRange,
                  QStringLiteral("Subscript out of range: score difference %1").arg(difference),
                  QStringLiteral("GetIMPs"));
}

Datum CalculateDatum(std::vector<double> scores, int extremeScores) {
    const size_t n = scores.size();
    QuickSort(scores);
    // Weights and divisor in tenths: the scores are whole numbers, so the datum is the exact
    // fraction of two whole numbers.
    std::vector<long long> weight(n, 10);
    long long divisor = 10 * (long long)n;
    if (extremeScores == 1 && n >= 4) {
        if (n <= 5) {
            weight.front() = weight.back() = 5;
            divisor = 10 * ((long long)n - 1);
        } else {
            // The lowest and the highest n / 10 + 1 scores are left out.
            const size_t k = size_t(RoundUp(double(n) * 0.1));
            for (size_t i = 0; i < k; ++i)
                weight[i] = weight[n - 1 - i] = 0;
            divisor = 10 * ((long long)n - 2 * (long long)k);
        }
    } else if (extremeScores == 2 && n >= 3) {
        // A tenth of the scores at each end: the whole part of n / 10 left out, the next one
        // weighted by one minus its fraction.
        const size_t whole = n / 10;
        for (size_t i = 0; i < whole; ++i)
            weight[i] = weight[n - 1 - i] = 0;
        weight[whole] = weight[n - 1 - whole] = 10 - (long long)(n % 10);
        divisor = 8 * (long long)n;
    }
    if (divisor == 0)
        throw TmError(ErrorNumber::DivisionByZero,
                      QStringLiteral("Division by zero: datum of a board without scores"),
                      QStringLiteral("CalculateDatum"));
    long long total = 0;
    for (size_t i = 0; i < n; ++i)
        total += std::llround(scores[i]) * weight[i];
    return {roundDatumToTens(total, divisor), double(divisor) / 10};
}

} // namespace tally
