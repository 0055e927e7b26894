#include "review/ResultsFilter.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

using namespace tally;

namespace {

struct CompareCase {
    int field;
    int op;
    const char* value1;
    const char* value2;
    const char* section;
    int table, round, board;
    bool passes;
};

TEST(ResultsFilter, CompareTable) {
    const CompareCase cases[] = {
        {4, 5, "3", "5", "A", 1, 1, 3, true},   {4, 5, "3", "5", "A", 1, 1, 5, true},
        {4, 5, "3", "5", "A", 1, 1, 2, false},  {4, 5, "3", "5", "A", 1, 1, 6, false},
        {4, 5, "5", "3", "A", 1, 1, 4, false},  {2, 3, "7", "", "A", 7, 1, 1, true},
        {2, 3, "7", "", "A", 8, 1, 1, false},   {2, 4, "7", "", "A", 7, 1, 1, true},
        {2, 4, "7", "", "A", 6, 1, 1, false},   {1, 1, "a", "", "A", 1, 1, 1, false},
        {1, 1, "A", "", "A", 1, 1, 1, true},    {1, 5, "A", "B", "AA", 1, 1, 1, true},
        {3, 1, "2.5", "", "A", 1, 2, 1, true},  {3, 1, "3.5", "", "A", 1, 4, 1, true},
        {3, 1, "3.5", "", "A", 1, 3, 1, false}, {3, 0, "9", "", "A", 1, 3, 1, true},
        {3, 2, "x", "", "A", 1, 3, 1, false},   {3, 2, "40000", "", "A", 1, 3, 1, false},
        {3, 5, "1", "x", "A", 1, 3, 1, false},
    };
    for (const CompareCase& c : cases) {
        cResultsFilter filter;
        filter.setCondition(1, {c.field, c.op, c.value1, c.value2});
        EXPECT_EQ(filter.compare(c.section, c.table, c.round, c.board, 1, 1), c.passes)
            << c.field << " " << c.op << " " << c.value1 << " " << c.value2 << " on " << c.section
            << c.table << "/" << c.round << "/" << c.board;
    }
}

TEST(ResultsFilter, EveryConditionMustHoldAndIndexesAreChecked) {
    cResultsFilter filter;
    EXPECT_FALSE(filter.active());
    EXPECT_TRUE(filter.compare("B", 1, 1, 1, 1, 1));
    filter.setCondition(1, {2, 1, "3", ""});
    filter.setCondition(4, {5, 1, "9", ""});
    EXPECT_TRUE(filter.compare("B", 3, 1, 1, 9, 1));
    EXPECT_FALSE(filter.compare("B", 3, 1, 1, 8, 1));
    EXPECT_FALSE(filter.compare("B", 2, 1, 1, 9, 1));
    EXPECT_THROW(filter.setCondition(5, {}), TmError);
    filter.setActive(true);
    filter.reset();
    EXPECT_FALSE(filter.active());
    EXPECT_TRUE(filter.compare("B", 2, 1, 1, 8, 1));
}

} // namespace
