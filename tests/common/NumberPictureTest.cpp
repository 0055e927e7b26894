/*
 * Checks how FormatNumberPicture turns a number into text after a picture such as "#0.0", with a
 * given decimal separator or the default locale's.
 */
#include "common/NumberPicture.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tally;

TEST(NumberPicture, RoundsOnTheDecimalFormWithTheGivenSeparator) {
    struct Case {
        double value;
        const char* picture;
        char separator;
        const char* expected;
    };
    // 2.675 and 1.005 have no exact binary form, yet they round up as written, to 2.68 and 1.01.
    // Rounding may add a digit, as 99.996 gives 100.00, and -0.04 loses its sign once it rounds to
    // zero.
    const Case cases[] = {
        {55.5, "#00.00", '.', "55.50"},
        {7.25, "#00.00", '.', "07.25"},
        {7.25, "#00.00", ',', "07,25"},
        {-3.46, "#0.0", '.', "-3.5"},
        {3.46, "#0.0", ',', "3,5"},
        {0, "#0.0", '.', "0.0"},
        {-0.04, "#0.0", '.', "0.0"},
        {2.675, "#0.00", '.', "2.68"},
        {1.005, "#0.00", '.', "1.01"},
        {99.996, "#00.00", '.', "100.00"},
        {54.67, "#0", '.', "55"},
        {100, "#0", '.', "100"},
        {0.4, "#0", '.', "0"},
        {123456.789, "#0.0", '.', "123456.8"},
        {0.000123, "#0.00", '.', "0.00"},
        {-9.95, "#0.0", '.', "-10.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumberPicture(c.value, c.picture, QChar(c.separator)), c.expected)
            << c.value << " " << c.picture;
}

TEST(NumberPicture, UsesTheUsersSeparatorByDefault) {
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    const QString text = FormatNumberPicture(3.46, "#0.0");
    // The default locale holds for the whole process, so it is set back before the check.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(text, "3,5");
}
