/*
 * Checks the conversion between card text and rank masks, where bit 14 is the ace and bit 2 the
 * two, and how BoardHands stores the results. The converter may rewrite the caller's text in upper
 * case, so the texts are passed as variables and checked afterwards.
 */
#include "dealprobe/HandConverter.h"
#include "dealprobe/BoardHands.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(HandConverter, ConvertsCardTextToRankBits) {
    struct Case {
        const char* text;
        int16_t mask;
        const char* upper; // the caller's text afterwards
    };
    // A repeated or unknown card makes the whole holding 0, not just that card. The ten may be "T"
    // or "10", and "T10" passes as one ten, but "1010" does not. H, V and B stand for the same
    // bits as K, Q and J.
    const Case cases[] = {
        {"AKQ", 28672, "AKQ"},
        {"akq", 28672, "AKQ"},
        {"10", 1024, "10"},
        {"T", 1024, "T"},
        {"T10", 1024, "T10"},
        {"HVB", 14336, "HVB"},
        {"KQJ", 14336, "KQJ"},
        {"", 0, ""},
        {"AA", 0, "AA"},
        {"AX", 0, "AX"},
        {"1", 0, "1"},
        {"1010", 0, "1010"},
        {"AKQJT98765432", 32764, "AKQJT98765432"},
        {"2", 4, "2"},
    };
    HandConverter converter;
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(converter.ConvertCards(text), c.mask) << c.text;
        EXPECT_EQ(text, QString::fromLatin1(c.upper)) << c.text;
    }
}

TEST(HandConverter, NamesTheWrongCard) {
    struct Case {
        const char* text;
        bool valid;
        const char* wrong;
    };
    const Case cases[] = {{"AA", false, "A"}, {"AX", false, "X"}, {"1", false, "1"},
                          {"", true, ""},     {"qj10", true, ""}, {"K10T", true, ""}};
    HandConverter converter;
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.text);
        QString wrong;
        EXPECT_EQ(converter.IsValidCardInput(text, &wrong), c.valid) << c.text;
        EXPECT_EQ(wrong, QString::fromLatin1(c.wrong)) << c.text;
    }
}

TEST(HandConverter, ConvertsRankBitsToCardText) {
    HandConverter converter;
    EXPECT_EQ(converter.ConvertBinary(28672), "AKQ");
    EXPECT_EQ(converter.ConvertBinary(1024), "T");
    // 5 is bit 2, the two, plus bit 0, which is no rank, so the whole text is empty.
    EXPECT_EQ(converter.ConvertBinary(5), "");
    EXPECT_EQ(converter.ConvertBinary(0), "");
    EXPECT_EQ(converter.ConvertBinary(32764), "AKQJT98765432");
}

TEST(BoardHands, InvalidHoldingIsVoidAndKeepsTheEarlierText) {
    BoardHands hands;
    QString valid = QStringLiteral("kq2");
    hands.AddSuit(1, 2, valid);
    EXPECT_EQ(valid, "KQ2");
    QString invalid = QStringLiteral("KZ");
    hands.AddSuit(1, 2, invalid);
    // After a bad holding the two views differ: the mask is cleared while the text keeps "KQ2".
    EXPECT_EQ(hands.BinaryHands()[1][2], 0);
    EXPECT_EQ(hands.StringHands()[1][2], "KQ2");
    // Seats run from 0 to 3.
    EXPECT_THROW(hands.AddSuit(4, 0, valid), TmError);
}

} // namespace
} // namespace tally
