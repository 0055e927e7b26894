#include "scoring/ExactScore.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// -2^127, the smallest 128-bit value: -2^63 x 2^62 x 4.
ExactScore smallestWide() {
    return ExactScore(LLONG_MIN) * ExactScore(1LL << 62) * ExactScore(4);
}

TEST(ExactScore, ValuesApartByLessThanAnyFloatingStepAreOrdered) {
    // 1 + 2^-52 is one double step above 1 and 1 + 2^-53 half of one: as doubles it is 1.
    const ExactScore one(1);
    const ExactScore step((1LL << 52) + 1, 1LL << 52);
    const ExactScore halfStep((1LL << 53) + 1, 1LL << 53);
    ASSERT_EQ(halfStep.toDouble(), 1.0);

    // N / D and (N + 1) / D with D = (2^62 + 1)(2^62 + 3) and N = (2^62 - 1)(2^62 - 3), about
    // 2^124 each: the cross products of a comparison are about 2^248, and N and N + 1 are the
    // same number in a 64-bit mantissa.
    const ExactScore lower =
        ExactScore((1LL << 62) - 1, (1LL << 62) + 1) * ExactScore((1LL << 62) - 3, (1LL << 62) + 3);
    ExactScore upper = lower;
    upper += ExactScore(1, (1LL << 62) + 1) * ExactScore(1, (1LL << 62) + 3);
    // The same lower value reached in another order.
    const ExactScore lowerAgain =
        ExactScore((1LL << 62) - 3, (1LL << 62) + 1) * ExactScore((1LL << 62) - 1, (1LL << 62) + 3);

    const struct {
        const char* name;
        ExactScore below, above;
    } ordered[] = {
        {"double step", one, step},
        {"half a double step", one, halfStep},
        {"beyond 128-bit products", lower, upper},
        {"negated, beyond 128-bit products", ExactScore(-1) * upper, ExactScore(-1) * lower},
        {"of opposite signs", ExactScore(-1) * lower, upper}};
    for (const auto& c : ordered) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.below.exact());
        EXPECT_TRUE(c.above.exact());
        EXPECT_TRUE(c.below < c.above);
        EXPECT_TRUE(c.above > c.below);
        EXPECT_FALSE(c.below == c.above);
        EXPECT_FALSE(c.above < c.below);
    }
    EXPECT_TRUE(lower == lowerAgain);
    EXPECT_FALSE(lower < lowerAgain || lower > lowerAgain);
}

TEST(ExactScore, TheSmallestWideValueAsProductAndQuotient) {
    const ExactScore smallest = smallestWide();
    EXPECT_TRUE(smallest.exact());
    EXPECT_EQ(smallest.toDouble(), -std::ldexp(1.0, 127));
    EXPECT_TRUE(smallest < ExactScore(LLONG_MIN) * ExactScore(LLONG_MAX));
    EXPECT_TRUE(smallest == smallestWide());

    // Its own quotient is 1 exactly; its inverse and its negation lie beyond 128-bit fractions
    // and are the nearest values.
    const ExactScore itself = smallest / smallestWide();
    EXPECT_TRUE(itself.exact());
    EXPECT_TRUE(itself == ExactScore(1));
    EXPECT_EQ((ExactScore(1) / smallest).toDouble(), -std::ldexp(1.0, -127));
    const ExactScore negated = smallest / ExactScore(-1);
    EXPECT_EQ(negated.toDouble(), std::ldexp(1.0, 127));
    EXPECT_TRUE(negated > ExactScore(LLONG_MAX) * ExactScore(LLONG_MAX));
    // Halved, it is -2^126.
    EXPECT_TRUE(smallest / ExactScore(2) ==
                ExactScore(LLONG_MIN) * ExactScore(1LL << 62) * ExactScore(2));
}

TEST(ExactScore, HundredthsRoundToTheNearest) {
    // Tenths whose double times 100 falls just below the whole number (2.3 x 100 is
    // 229.99999999999997): counted as the tenths they are, not a hundredth less.
    const struct {
        double value;
        long long tenths;
    } cases[] = {{2.3, 23}, {4.1, 41}, {4.6, 46}, {8.2, 82}, {-2.3, -23}, {0.3, 3}};
    for (const auto& c : cases)
        EXPECT_TRUE(ExactScore::hundredths(c.value) == ExactScore(c.tenths, 10)) << c.value;
}

} // namespace
