#include <gtest/gtest.h>
TEST(Columns, Placeholder) {}
