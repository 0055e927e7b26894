/*
 * Checks point counting on rank masks, elapsed time and the text of null fields with fixed values.
 */
#include "dealprobe/EvaluationChecks.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(EvaluationChecks, CountsHighCardPoints) {
    // Bit 14 is the ace and bit 11 the jack: 24576 is 16384 + 8192, ace and king, so 7; 2044 is
    // ten down to two, so 0.
    const std::pair<int, int> cases[] = {{24576, 7}, {30720, 10},  {2044, 0},
                                         {0, 0},     {1 << 11, 1}, {32764, 10}};
    for (const auto& [mask, points] : cases)
        EXPECT_EQ(CountHCP(int16_t(mask)), points) << mask;
}

TEST(EvaluationChecks, ElapsedTimeOfARun) {
    struct Case {
        QTime start, stop;
        const char* text;
    };
    const Case cases[] = {
        {QTime(23, 59, 50), QTime(0, 0, 10), "00:00:20"},
        {QTime(10, 0, 0), QTime(11, 2, 3), "01:02:03"},
        {QTime(14, 5, 6), QTime(14, 5, 6), "00:00:00"},
        {QTime(0, 0, 1), QTime(23, 59, 59), "23:59:58"},
        {QTime(), QTime(1, 0, 0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedTime(c.start, c.stop), QString::fromLatin1(c.text)) << c.text;
}

TEST(EvaluationChecks, NullFieldIsEmptyText) {
    EXPECT_EQ(CheckDBNull(QVariant()), "");
    EXPECT_EQ(CheckDBNull(5), "5");
}

} // namespace
} // namespace tally
