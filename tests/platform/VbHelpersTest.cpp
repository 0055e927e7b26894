/*
 * Pins the conversions between text, numbers and dates to worked values: a lenient reader that
 * takes the number a text starts with, a strict one that raises an error unless the whole text is
 * a number, rounding to 16 and 32 bits, and day serials in both directions. Most cases sit in
 * tables, and a failing entry prints its own text or serial. The reading of the decimal point is
 * checked a second time under a comma locale. That locale belongs to the whole process, so a guard
 * object sets it and puts the old one back when the test's scope ends.
 */
#include "platform/VbHelpers.h"
#include "platform/Error.h"

#include <clocale>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace tally;

// Spaces are skipped even between digits, so "1 2 3" is 123, and reading stops at the first
// character that cannot continue the number: "3.7.6" gives 3.7 and "1e" gives 1. D marks an
// exponent as E does. Four hex digits are read as a signed 16-bit value, so &HFFFF is -1, while
// &H10000 no longer fits 16 bits and stays 65536.
TEST(Val, ReadsTheLeadingNumberAsTheScoringProgramDoes) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"", 0},         {"abc", 0},     {"12", 12},         {"  12abc", 12}, {"1 2 3", 123},
        {"-4.5x", -4.5}, {"3.7.6", 3.7}, {"1e3", 1000},      {"2D2", 200},    {"1e", 1},
        {"&HFF", 255},   {"&HFFFF", -1}, {"&H10000", 65536}, {"&O17", 15},    {".5", 0.5},
        {"+7", 7},       {"12,5", 12},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// Makes a locale whose decimal separator is a comma the process's C locale for one test, as
// on a German desktop; restores the previous one after.
class CommaDecimalLocale {
public:
    // A null name only asks for the current locale. The answer is copied into a string at once
    // because a later setlocale may overwrite the buffer it points to.
    CommaDecimalLocale() : m_previous(setlocale(LC_ALL, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            // A locale that can be set is not enough: the test means something only if the C
            // library now writes the decimal separator as a comma.
            if (setlocale(LC_ALL, name) != nullptr &&
                std::string(localeconv()->decimal_point) == ",") {
                m_active = true;
                return;
            }
        }
        // Reached when no name served. One of them may still have been set with another separator,
        // so the old locale is put back here too.
        setlocale(LC_ALL, m_previous.c_str());
    }
    ~CommaDecimalLocale() { setlocale(LC_ALL, m_previous.c_str()); }
    // A copy would restore the locale a second time, at a moment of its own.
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

TEST(Val, ReadsThePointAsDecimalWhateverTheProcessLocale) {
    const CommaDecimalLocale german;
    // Without the comma locale the cases below would pass and prove nothing, so the test is
    // skipped, not counted as passed.
    if (!german.active())
        GTEST_SKIP() << "the locale de_DE.UTF-8 cannot be set on this machine (scripts/setup "
                        "generates it)";
    const struct {
        const char* text;
        double expected;
    } cases[] = {{"2.5", 2.5}, {"-4.5x", -4.5}, {"1.5E3", 1500}, {".25", 0.25}, {"12,5", 12}};
    // Under this locale strtod would read "2.5" as 2 and "12,5" as 12.5, so a reader that leans on
    // it fails here in both directions.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_DOUBLE_EQ(NumberFromText(QStringLiteral(" 0.75 ")), 0.75);
}

// Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. The range is judged after
// rounding, so 32767.4 still fits 16 bits, while 32767.5 becomes 32768 and overflows.
TEST(WholeNumbers, RoundHalvesToEvenAndRaiseOverflow) {
    EXPECT_EQ(ToInt16(2.5), 2);
    EXPECT_EQ(ToInt16(3.5), 4);
    EXPECT_EQ(ToInt16(-2.5), -2);
    EXPECT_EQ(ToInt16(32767.4), 32767);
    EXPECT_EQ(ToInt32(-0.5), 0);
    try {
        ToInt16(32767.5);
        FAIL() << "no overflow";
    } catch (const TmError& e) {
        EXPECT_EQ(e.number(), ErrorNumber::Overflow);
    }
    EXPECT_THROW(ToInt32(3e9), TmError);
}

// Where Val takes 12 from "12a" and 0 from an empty text, NumberFromText raises TypeMismatch.
// Spaces around the number are allowed, but a text of spaces alone or a bare "&H" is not a number.
TEST(WholeNumbers, TextMustBeANumberAsAWhole) {
    EXPECT_DOUBLE_EQ(NumberFromText(QStringLiteral(" 12 ")), 12);
    EXPECT_DOUBLE_EQ(NumberFromText(QStringLiteral("-3.5")), -3.5);
    EXPECT_DOUBLE_EQ(NumberFromText(QStringLiteral("&H10")), 16);
    for (const char* bad : {"", "  ", "12a", "abc", "1.2.3", "&H"}) {
        try {
            NumberFromText(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const TmError& e) {
            EXPECT_EQ(e.number(), ErrorNumber::TypeMismatch) << bad;
        }
    }
}

// Day 0 is 30 December 1899 and the fraction is the time of day, so 18:00 adds .75. Before the
// epoch the fraction still counts forward from midnight: -1.25 is day -1 at 6:00, not a day and a
// quarter back from the epoch, which would be 18:00 on 28 December.
TEST(DateSerials, CountDaysFromTheEpochBothWays) {
    const struct {
        QDateTime when;
        double serial;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(2026, 12, 14), QTime(18, 0)), 46370.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ToDateSerial(c.when), c.serial) << c.serial;
        EXPECT_EQ(FromDateSerial(c.serial), c.when) << c.serial;
    }
}

TEST(DateSerials, OutsideTheDateRangeGiveAnInvalidDate) {
    EXPECT_EQ(FromDateSerial(2958465.5), QDateTime(QDate(9999, 12, 31), QTime(12, 0)));
    EXPECT_EQ(FromDateSerial(-657434.5), QDateTime(QDate(100, 1, 1), QTime(12, 0)));
    // The values just past each end catch a bound that is off by one day. 1e19 is beyond a signed
    // 64-bit integer, so the range has to be checked before the serial is converted to one, and
    // NaN makes every ordered comparison false, so a test for "too small or too large" alone lets
    // it through.
    const double beyond[] = {
        2958466.0,
        2958465.999999999, // rounds to the next midnight, past the last day
        -657435.0,
        1e19,
        1e300,
        -1e300,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        Val(QStringLiteral("1e19")),
    };
    for (const double serial : beyond)
        EXPECT_FALSE(FromDateSerial(serial).isValid()) << serial;
}
