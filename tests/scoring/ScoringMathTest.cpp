#include "scoring/ScoringMath.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

using namespace tally;

namespace {

TEST(GetIMPs, LawsScaleAtBothEndsOfEveryBand) {
    // The Laws' IMP scale: each band's lowest and highest difference.
    const int bands[][2] = {{0, 10},      {20, 40},     {50, 80},     {90, 120},    {130, 160},
                            {170, 210},   {220, 260},   {270, 310},   {320, 360},   {370, 420},
                            {430, 490},   {500, 590},   {600, 740},   {750, 890},   {900, 1090},
                            {1100, 1290}, {1300, 1490}, {1500, 1740}, {1750, 1990}, {2000, 2240},
                            {2250, 2490}, {2500, 2990}, {3000, 3490}, {3500, 3990}, {4000, 7600}};
    for (int imps = 0; imps < 25; ++imps) {
        for (const int difference : bands[imps]) {
            EXPECT_EQ(GetIMPs(int16_t(difference), 0), imps) << difference;
            EXPECT_EQ(GetIMPs(0, int16_t(difference)), -imps) << -difference;
        }
    }
    EXPECT_EQ(GetIMPs(400, 420), -1);
    EXPECT_EQ(GetIMPs(-620, 0), -12);
    try {
        GetIMPs(-10000, 10001);
        ADD_FAILURE() << "no error beyond the scale";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::SubscriptOutOfRange);
    }
}

TEST(AdjustMatchpointsNeuberg, PublishedFormulaAndLocalRounding) {
    struct Case {
        double T, t, m, expected;
    };
    const Case cases[] = {// (MP + 1) x E / A - 1 with E = 6, A = 5 results (tops 10 and 8).
                          {10, 8, 8, 9.8},
                          {10, 8, 5, 6.2},
                          {10, 8, 2, 2.6},
                          {10, 8, 0, 0.2},
                          {10, 8, 3, 3.8},
                          // One result gets half the top.
                          {10, 0, 0, 5},
                          {8, 0, 0, 4},
                          // Halves go towards T / 2.
                          {18, 14, 2, 2.8},
                          {18, 14, 10, 12.7},
                          {18, 14, 5, 6.5},
                          {20, 16, 4, 5.1},
                          {20, 16, 12, 14.9},
                          {12, 12, 7, 7}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AdjustMatchpointsNeuberg(c.T, c.t, c.m), c.expected)
            << c.T << " " << c.t << " " << c.m;
}

TEST(CalculateDatum, SettingsAndRounding) {
    const std::vector<double> five = {420, 420, 170, -50, 450};
    const std::vector<double> ten = {-200, -100, -100, 170, 170, 600, 620, 620, 620, 650};
    EXPECT_EQ(CalculateDatum(five, 0).value, 280);
    EXPECT_EQ(CalculateDatum(five, 1).value, 300);
    EXPECT_EQ(CalculateDatum(five, 2).value, 300);
    EXPECT_EQ(CalculateDatum(ten, 0).value, 300);
    EXPECT_EQ(CalculateDatum(ten, 1).value, 350);
    EXPECT_EQ(CalculateDatum(ten, 1).divisor, 6);
    EXPECT_EQ(CalculateDatum(ten, 2).value, 320);
    EXPECT_EQ(CalculateDatum(ten, 2).divisor, 8);
    // A setting outside 0 to 2 is the plain average.
    EXPECT_EQ(CalculateDatum(ten, 7).value, 300);
    // Whole numbers ending in 5 go towards zero; others to the nearest ten, on either side of
    // zero alike (a datum cut towards zero would put -606.67 at -600).
    const struct {
        std::vector<double> scores;
        double datum;
    } rounding[] = {
        {{305}, 300},
        {{-305}, -300},
        {{300, 310, 306}, 310},     // 305.33
        {{-300, -310, -306}, -310}, // -305.33
        {{-600, -600, -620}, -610}, // -606.67
        {{-425, -425}, -420},
        {{306}, 310},
        {{-306}, -310},
        {{304}, 300},
        {{-304}, -300},
        {{-16}, -20},
        {{-15}, -10},
        {{-14}, -10},
        {{-1, -9}, 0}, // -5
        {{-6}, -10},
    };
    for (const auto& c : rounding)
        EXPECT_EQ(CalculateDatum(c.scores, 0).value, c.datum) << testing::PrintToString(c.scores);
    EXPECT_DOUBLE_EQ(CalculateDatum(std::vector<double>(13, 100), 2).divisor, 10.4);
    // Fractional weights: three scores, the two ends weighted 0.7, divided by 2.4. -500, +100,
    // +340 give -12 / 2.4 = -5, which goes towards zero; 305 thirteen times gives 305 (the ends
    // left out, the next ones weighted 0.7, divided by 10.4), which goes to 300.
    EXPECT_EQ(CalculateDatum({-500, 100, 340}, 2).value, 0);
    EXPECT_EQ(CalculateDatum({340, -500, 100}, 2).value, 0);
    EXPECT_EQ(CalculateDatum(std::vector<double>(13, 305), 2).value, 300);
    EXPECT_EQ(CalculateDatum(std::vector<double>(13, -305), 2).value, -300);
}

TEST(Rounding, HalvesAwayFromZeroAndRoundUp) {
    EXPECT_EQ(Round(0.5), 1);
    EXPECT_EQ(Round(-0.5), -1);
    EXPECT_EQ(Round(0), 0);
    EXPECT_FLOAT_EQ(Round(2.25, 1), 2.3f);
    EXPECT_EQ(RoundUp(1.2), 2);
    EXPECT_EQ(RoundUp(2.0), 3);
    EXPECT_EQ(RoundUp(-1.5), -1);
    std::vector<double> values = {3, 1, 2};
    QuickSort(values);
    EXPECT_EQ(values, (std::vector<double>{1, 2, 3}));
}

} // namespace
