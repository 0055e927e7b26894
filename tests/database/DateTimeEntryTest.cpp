/*
 * Checks both directions between typed text and stored date values: tables of user input with the
 * date or time expected from each, and stored serials with the text shown for them.
 */
#include "database/DateTimeEntry.h"

#include "platform/VbHelpers.h"

#include <gtest/gtest.h>

using namespace tally;

TEST(DateTimeEntry, ReadsDatesAndTimesAsTheUserTypesThem) {
    // Two-digit years split between 29, read as 2029, and 30, read as 1930.
    const struct {
        const char* typed;
        QDate date;
    } dates[] = {
        {"12/20/2026", {2026, 12, 20}},
        {"12/20/26", {2026, 12, 20}},
        {" 1/2/29 ", {2029, 1, 2}},
        {"1/2/30", {1930, 1, 2}},
        {"2026-12-20", {2026, 12, 20}},
        {"13/20/2026", {}},
        {"next week", {}},
        {"", {}},
    };
    // A refused text gives an empty optional, which value_or turns into the null date written as
    // {} in the table.
    for (const auto& d : dates)
        EXPECT_EQ(ParseUserDate(d.typed).value_or(QDate()), d.date) << d.typed;

    const struct {
        const char* typed;
        QTime time;
    } times[] = {
        {"8:15 PM", {20, 15}}, {"8:15:30 pm", {20, 15, 30}},
        {"20:15", {20, 15}},   {"7:05:09", {7, 5, 9}},
        {"25:99", {}},         {"soon", {}},
    };
    for (const auto& t : times)
        EXPECT_EQ(ParseUserTime(t.typed).value_or(QTime()), t.time) << t.typed;
}

TEST(DateTimeEntry, ShowsStoredSerialsAsDateTimeOrBoth) {
    // The fraction of a serial is the time of day: 0.8125 x 24 = 19.5 hours, so 7:30 PM.
    const double day = DateSerialOf(QDate(2026, 12, 14));
    EXPECT_EQ(DateTimeValueText(db::Value(day)), "12/14/26");
    EXPECT_EQ(DateTimeValueText(db::Value(0.8125)), "7:30:00 PM");
    EXPECT_EQ(DateTimeValueText(db::Value(day + 0.8125)), "12/14/26 7:30:00 PM");
    EXPECT_EQ(DateTimeValueText(db::Value()), "");
    EXPECT_EQ(DateTimeValueText(db::Value(QString("14-12-2026"))), "14-12-2026");
}
