#include "scoring/ExactScore.h"

#include "platform/Error.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace tally;

namespace {

// -2^127, the smallest 128-bit value: -2^63 x 2^62 x 4.
ExactScore smallestWide() {
    return ExactScore(LLONG_MIN) * ExactScore(1LL << 62) * ExactScore(4);
}

// 2^exponent, for any exponent.
ExactScore powerOfTwo(int exponent) {
    ExactScore value(1);
    for (; exponent > 62; exponent -= 62)
        value = value * ExactScore(1LL << 62);
    for (; exponent < -62; exponent += 62)
        value = value / ExactScore(1LL << 62);
    return exponent >= 0 ? value * ExactScore(1LL << exponent)
                         : value / ExactScore(1LL << -exponent);
}

ExactScore sum(ExactScore a, const ExactScore& b) {
    a += b;
    return a;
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

    // x = 1 / q and y = x + 2^128 / (q s), q = 2^62 + 1 and s = 2^62 + 3: the cross products
    // q s and (s + 2^128) q have the same low 128 bits and differ only above them.
    const ExactScore x(1, (1LL << 62) + 1);
    const ExactScore y =
        sum(x, powerOfTwo(128) * ExactScore(1, (1LL << 62) + 1) * ExactScore(1, (1LL << 62) + 3));
    // 1/3 against 1/3 + 2^-82, and against 1/3 + 2^-200, whose denominator needs 202 bits.
    const ExactScore third(1, 3);
    const ExactScore nearThird = sum(third, powerOfTwo(-82));
    const ExactScore nearerThird = sum(third, powerOfTwo(-200));

    const struct {
        const char* name;
        ExactScore below, above;
    } ordered[] = {
        {"double step", one, step},
        {"half a double step", one, halfStep},
        {"beyond 128-bit products", lower, upper},
        {"negated, beyond 128-bit products", ExactScore(-1) * upper, ExactScore(-1) * lower},
        {"of opposite signs", ExactScore(-1) * lower, upper},
        {"cross products apart only above 128 bits", x, y},
        {"the same, negated", ExactScore(-1) * y, ExactScore(-1) * x},
        {"a third and 2^-82 more", third, nearThird},
        {"a third and 2^-200 more", third, nearerThird},
        {"2^-200 and 2^-82 above a third", nearerThird, nearThird}};
    for (const auto& c : ordered) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.below < c.above);
        EXPECT_TRUE(c.above > c.below);
        EXPECT_FALSE(c.below == c.above);
        EXPECT_FALSE(c.above < c.below);
        EXPECT_FALSE(c.below > c.above);
    }
    EXPECT_TRUE(lower == lowerAgain);
    EXPECT_FALSE(lower < lowerAgain || lower > lowerAgain);
}

TEST(ExactScore, SortsAsAStrictWeakOrderWithTiesReachedInAnyOrder) {
    // Board values c / q, q the primes 2 to 127 (the product of all is about 2^161): 1 / q for
    // every q, then (q - 1) / q for every q, is 31 in the end, with sums between of more than
    // 128 bits; the same values in the opposite order, and 31 at once, tie with it exactly.
    // Values around 31 a step of 2^-200 away and a third away complete the list.
    const long long primes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29,  31,  37,  41,  43,  47, 53,
                                59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127};
    ExactScore forward, backward;
    for (const long long q : primes)
        forward += ExactScore(1, q);
    for (const long long q : primes)
        forward += ExactScore(q - 1, q);
    for (auto q = std::rbegin(primes); q != std::rend(primes); ++q)
        backward += ExactScore(*q - 1, *q);
    for (auto q = std::rbegin(primes); q != std::rend(primes); ++q)
        backward += ExactScore(1, *q);
    const ExactScore whole(31);
    ASSERT_TRUE(forward == whole);
    ASSERT_TRUE(backward == whole);

    // Each value with its place in the list and its rank from the top: the ties keep their
    // order in the list.
    struct Entry {
        ExactScore value;
        int position;
    };
    const std::vector<Entry> entries = {{sum(whole, ExactScore(1, 3)), 0},
                                        {forward, 1},
                                        {sum(whole, powerOfTwo(-200)), 2},
                                        {backward, 3},
                                        {sum(whole, ExactScore(-1) * powerOfTwo(-200)), 4},
                                        {whole, 5},
                                        {sum(whole, ExactScore(-1, 3)), 6}};
    for (int rotation = 0; rotation < int(entries.size()); ++rotation) {
        std::vector<Entry> list = entries;
        std::rotate(list.begin(), list.begin() + rotation, list.end());
        std::stable_sort(list.begin(), list.end(),
                         [](const Entry& a, const Entry& b) { return a.value > b.value; });
        // The ties (1, 3 and 5) stay in the order the rotation left them in.
        std::vector<int> ties;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].value == whole)
                ties.push_back(list[i].position);
        std::vector<int> tiesBefore;
        for (size_t i = 0; i < entries.size(); ++i) {
            const int position = entries[(size_t(rotation) + i) % entries.size()].position;
            if (position % 2 == 1)
                tiesBefore.push_back(position);
        }
        EXPECT_EQ(ties, tiesBefore) << "rotation " << rotation;
        EXPECT_EQ(list[0].position, 0) << "rotation " << rotation;
        EXPECT_EQ(list[1].position, 2) << "rotation " << rotation;
        EXPECT_EQ(list[5].position, 4) << "rotation " << rotation;
        EXPECT_EQ(list[6].position, 6) << "rotation " << rotation;
    }
}

TEST(ExactScore, ValuesBeyond128BitsStayExact) {
    const ExactScore smallest = smallestWide();
    EXPECT_EQ(smallest.toDouble(), -std::ldexp(1.0, 127));
    EXPECT_TRUE(smallest < ExactScore(LLONG_MIN) * ExactScore(LLONG_MAX));
    EXPECT_TRUE(smallest == smallestWide());

    // Its own quotient is 1; its inverse and its negation, beyond 128-bit fractions, are exact.
    EXPECT_TRUE(smallest / smallestWide() == ExactScore(1));
    const ExactScore inverse = ExactScore(1) / smallest;
    EXPECT_EQ(inverse.toDouble(), -std::ldexp(1.0, -127));
    EXPECT_TRUE(inverse * smallest == ExactScore(1));
    const ExactScore negated = smallest / ExactScore(-1);
    EXPECT_EQ(negated.toDouble(), std::ldexp(1.0, 127));
    EXPECT_TRUE(negated > ExactScore(LLONG_MAX) * ExactScore(LLONG_MAX));
    EXPECT_TRUE(sum(negated, smallest) == ExactScore());
    EXPECT_TRUE(smallest / ExactScore(2) ==
                ExactScore(LLONG_MIN) * ExactScore(1LL << 62) * ExactScore(2));
    EXPECT_TRUE(powerOfTwo(300) * powerOfTwo(-300) == ExactScore(1));
}

TEST(ExactScore, DivisionByZeroIsAnError) {
    for (const ExactScore& dividend : {ExactScore(), ExactScore(7, 3)}) {
        try {
            (void)(dividend / ExactScore());
            ADD_FAILURE() << "no error";
        } catch (const TmError& error) {
            EXPECT_EQ(error.number(), ErrorNumber::DivisionByZero);
        }
    }
    EXPECT_THROW(ExactScore(1, 0), TmError);
}

TEST(ExactScore, ToTheNearestDouble) {
    // GMP's own conversion cuts towards zero: 10.3 would read 10.299999999999999.
    const struct {
        ExactScore value;
        double nearest;
    } cases[] = {
        {ExactScore(103, 10), 10.3},
        {ExactScore(-103, 10), -10.3},
        {ExactScore(1, 10), 0.1},
        {ExactScore(2, 3), 2.0 / 3},
        {ExactScore(-2, 3), -2.0 / 3},
        {ExactScore(15, 19), 15.0 / 19},
        {ExactScore(), 0},
        // Halfway between two doubles: to the even one; a hair beyond halfway: the nearer.
        {ExactScore((1LL << 53) + 1), std::ldexp(1.0, 53)},
        {ExactScore((1LL << 53) + 3), std::ldexp(1.0, 53) + 4},
        {sum(ExactScore((1LL << 53) + 1), powerOfTwo(-200)), std::ldexp(1.0, 53) + 2},
        {sum(ExactScore(1), powerOfTwo(-200)), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.toDouble(), c.nearest) << c.nearest;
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
