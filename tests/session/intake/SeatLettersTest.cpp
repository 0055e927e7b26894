/*
 * Runs a table of inputs through DirectionToNumber and GetDirectionName. Anything but a lone
 * capital N, E, S or W gives an empty name and 0, which is North's number too.
 */
#include "session/intake/SeatLetters.h"

#include <gtest/gtest.h>

using namespace tally;

TEST(SeatLetters, OnlyTheFourCapitalLettersAreSeats) {
    const struct {
        QString seat;
        int number;
        QString name;
    } seats[] = {{"N", 0, "North"}, {"E", 1, "East"}, {"S", 2, "South"},
                 {"W", 3, "West"},  {"n", 0, ""},     {"X", 0, ""},
                 {"", 0, ""},       {"NS", 0, ""},    {" S", 0, ""}};
    for (const auto& s : seats) {
        EXPECT_EQ(DirectionToNumber(s.seat), s.number) << s.seat.toStdString();
        EXPECT_EQ(GetDirectionName(s.seat), s.name) << s.seat.toStdString();
    }
}
