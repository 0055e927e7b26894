/*
 * Checks the bytes of a pager frame: its layout, the squeezing of spaces, and the replacement of
 * characters that would break the framing.
 */
#include "pager/cTransmitter.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;

namespace {

QByteArray frame(const QByteArray& address, const QByteArray& message) {
    return "\x19R" + address + "\x8A" + message + "\x18";
}

} // namespace

// The size adds up as 2 for lead and letter, 7 for the address, 1 for the separator, 30 for the
// message and 1 for the end: 41.
TEST(PagerFrame, IsLeadLetterAddressSeparatorMessageEnd) {
    const QByteArray test = cTransmitter::PagerFrame("0012345", "Test message for pager 0012345");
    EXPECT_EQ(test.size(), 41);
    EXPECT_EQ(test, frame("0012345", "Test message for pager 0012345"));
    EXPECT_EQ(cTransmitter::PagerFrame("0004711", "TD call at table: A  5 (14:02:11)"),
              frame("0004711", "TD call at table: A 5 (14:02:11)"));
}

// Only spaces are squeezed: tabs stay, and a run at either end keeps one space.
TEST(PagerFrame, NormalizeSpacesLeavesOneSpaceOfEveryRun) {
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"a  b   c", "a b c"}, {"   lead", " lead"}, {"trail    ", "trail "},
        {"a\t\tb", "a\t\tb"},  {"a b", "a b"},       {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cTransmitter::NormalizeSpaces(c.text), c.expected) << c.text;
}

TEST(PagerFrame, ABytePartOfTheFramingIsSentAsAQuestionMark) {
    // "Š" is 0x8A in Windows-1252, the separator of address and message.
    EXPECT_EQ(
        cTransmitter::PagerFrame(QString("12") + QChar(0x19), QString("\u0160koda") + QChar(0x18)),
        frame("12?", "?koda?"));
}
