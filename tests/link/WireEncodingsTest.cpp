#include "link/WireEncodings.h"
#include "link/Framing.h"
#include "platform/Error.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;
using tmtest::errorNumberOf;

namespace {

constexpr auto Packet = WireProtocol::Packet;
constexpr auto Byte = WireProtocol::Byte;

} // namespace

TEST(Framing, WorkedExamples) {
    const Bytes reset = PrependLength({3});
    EXPECT_EQ(reset, (Bytes{65, 3}));
    EXPECT_EQ(FrameChecksum(reset), 133);
    EXPECT_EQ(CheckByte(133), 135);
    EXPECT_EQ(ResponseChecksum(65, {68}), 198);
    EXPECT_EQ(ResponseChecksum(7, {}), 7);
    // The rotation carries bit 7 round to bit 0.
    EXPECT_EQ(AddToChecksum(0x81, 0), 0x03);
    for (int c = 0; c < 256; ++c) {
        const uint8_t k = CheckByte(static_cast<uint8_t>(c));
        ASSERT_TRUE(k >= 128 && k <= 191) << c;
    }
}

TEST(TableAddress, EncodesAndDecodesBothLayouts) {
    struct Case {
        WireProtocol protocol;
        int section;
        int table;
        Bytes wire;
    };
    const Case cases[] = {
        {Packet, 2, 300, {44, 1, 1}}, {Byte, 2, 300, {10, 44}},  {Packet, 78, 4095, {255, 15, 77}},
        {Byte, 31, 511, {127, 127}},  {Packet, 1, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeTableAddress(c.section, c.table, c.protocol), c.wire) << c.table;
        EXPECT_EQ(DecodeTableAddress(c.wire, c.protocol), (TableAddress{c.section, c.table}));
    }
    // Unused bits are ignored on decoding.
    EXPECT_EQ(DecodeTableAddress({10 | 128, 44 | 128}, Byte), (TableAddress{2, 300}));
    EXPECT_EQ(DecodeTableAddress({44, 1 | 0x30, 1}, Packet), (TableAddress{2, 300}));
}

TEST(TableAddress, ValuesOutsideTheirBytesOverflow) {
    EXPECT_EQ(errorNumberOf([] { EncodeTableAddress(64, 1, Byte); }), ErrorNumber::Overflow);
    EXPECT_EQ(errorNumberOf([] { EncodeTableAddress(0, 1, Packet); }), ErrorNumber::Overflow);
    EXPECT_EQ(errorNumberOf([] {
                  DecodeTableAddress({1, 2}, Packet);
              }),
              ErrorNumber::SubscriptOutOfRange);
}

TEST(PairNumbers, ShareTheHighPartsInOneByte) {
    EXPECT_EQ(SplitHighParts(300, 17, Packet), (PairBytes{44, 17, 0x10}));
    EXPECT_EQ(SplitHighParts(70, 130, Byte), (PairBytes{6, 2, 0x12}));
    EXPECT_EQ(JoinHighParts(44, 17, 0x10, Packet), (PairNumbers{300, 17}));
    EXPECT_EQ(JoinHighParts(6, 2, 0x12, Byte), (PairNumbers{70, 130}));
    // No masking: an EW high part of 16 runs into the NS nibble; beyond 255 is an overflow.
    EXPECT_EQ(SplitHighParts(0, 1024, Byte).shared, 16);
    EXPECT_EQ(errorNumberOf([] { SplitHighParts(1024, 0, Byte); }), ErrorNumber::Overflow);
}

TEST(ScoreBytes, WorkedExamplesEncodeAndDecodeBack) {
    struct Case {
        int serverType;
        ScoreTexts texts;
        bool nsDeclares;
        ScoreBytes bytes;
        ScoreTexts decoded;
    };
    const int ns = 5;
    const int ew = 12;
    const Case cases[] = {
        {0, {"4 H x", "+1", "", "", "N"}, true, {84, 209, 0}, {"4 H x", "+1", "", "", "NS"}},
        {0, {"4 H x", "+1", "SQ", "", "N"}, true, {84, 209, 60}, {"4 H x", "+1", "", "", "NS"}},
        {3, {"3 NT", "-2", "H10", "", "W"}, false, {35, 194, 42}, {"3 NT", "-2", "H10", "", "W"}},
        {4, {"PASS", "", "", "", "NS"}, true, {0, 15, 80}, {"PASS", "", "", "", "NS"}},
        {1, {"7 C xx", "=", "DA", "", "E"}, false, {143, 80, 14}, {"7 C xx", "=", "DA", "", "E"}},
        {2, {"1 S", "+6", "CK", "", "S"}, true, {25, 150, 93}, {"1 S", "+6", "CK", "", "S"}},
        {3, {"", "", "", "40%-60%", "EW"}, false, {0, 41 | 64, 16}, {"", "", "", "40%-60%", "EW"}},
        {0,
         {"", "", "", "Arbitral score", "S"},
         true,
         {0, 32 | 192, 0},
         {"", "", "", "Arbitral score", "NS"}},
    };
    for (const Case& c : cases) {
        const int declarer = c.nsDeclares ? ns : ew;
        SCOPED_TRACE(c.texts.contract.toStdString() + " type " + std::to_string(c.serverType));
        const ScoreBytes bytes = EncodeScore(c.texts, declarer, ns, c.serverType);
        EXPECT_EQ(bytes, c.bytes);
        const DecodedScore decoded =
            DecodeResultBytes(ns, ew, bytes.contract, bytes.result, bytes.lead, c.serverType);
        EXPECT_EQ(decoded.texts, c.decoded);
        EXPECT_EQ(decoded.declaringPair, declarer);
    }
    // The lead byte carries the declarer bit from server type 1 on.
    EXPECT_EQ(EncodeScore({"4 H x", "+1", "SQ", "", "N"}, ns, ns, 1).lead, 60 | 64);
}

TEST(ScoreBytes, OutcomeRulesAndTheirPrecedence) {
    struct Case {
        ScoreTexts texts;
        ScoreBytes bytes; // server type 1, direction "NS", EW declaring: no direction bits
    };
    const Case cases[] = {
        {{"PASS", "", "", "Not played", "NS"}, {0, 15, 0}},
        {{"", "", "", "Not played", "NS"}, {0, 0, 0}},
        {{"3 H", "=", "", "Arbitral score", "NS"}, {0, 32, 0}},
        {{"", "", "", "30%-50%", "NS"}, {0, 0, 0}},
        {{"0 H", "=", "", "", "NS"}, {0, 0, 0}},
        {{"8 H", "=", "", "", "NS"}, {0, 0, 0}},
        {{"3 H", "2", "", "", "NS"}, {0, 0, 0}},
        {{"3 h", "=", "", "", "NS"}, {3, 16, 0}},    // strain letters are upper case
        {{"3 H X", "=", "", "", "NS"}, {19, 16, 0}}, // doubling marks are lower case
        {{"2 NT x", "-13", "", "", "NS"}, {98, 13, 0}},
        {{"2 S", "=", "ST", "", "NS"}, {26, 16, 48}}, // "T" is no rank
        {{"2 S", "=", "X5", "", "NS"}, {26, 16, 5}},  // an unknown suit is diamonds
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeScore(c.texts, 9, 5, 1), c.bytes) << c.texts.contract.toStdString();
}

TEST(ScoreBytes, DecodingInvalidAndInconsistentBytes) {
    // Contract byte 0 with an undefined outcome: no direction, the caller keeps its declarer,
    // and the lead card is still read.
    const DecodedScore invalid = DecodeResultBytes(5, 12, 0, 16, 0x2C, 1);
    EXPECT_EQ(invalid.texts.remarks, kInvalidValue);
    EXPECT_EQ(invalid.texts.direction, "");
    EXPECT_FALSE(invalid.declaringPair.has_value());
    EXPECT_EQ(invalid.texts.leadCard, "HQ");

    // Bytes no terminal makes, such as a contract of level 0, name no contract either: flagged
    // like an undefined outcome, never shown as a contract.
    for (const int serverType : {0, 4}) {
        const DecodedScore levelZero = DecodeResultBytes(5, 12, 200, 200, 200, serverType);
        EXPECT_EQ(levelZero.texts.remarks, kInvalidValue);
        EXPECT_EQ(levelZero.texts.contract, "");
        EXPECT_EQ(levelZero.texts.result, "");
        EXPECT_EQ(levelZero.texts.direction, "");
        EXPECT_FALSE(levelZero.declaringPair.has_value());
        EXPECT_EQ(levelZero.texts.leadCard, serverType == 0 ? "" : "D8");
    }

    // Seat and declarer bits that agree flag the other pair.
    const DecodedScore wrongSeat = DecodeResultBytes(5, 12, 35, 2 | 0x40, 42 | 0x40, 3);
    EXPECT_EQ(wrongSeat.texts.direction, "E");
    EXPECT_EQ(wrongSeat.texts.remarks, kWrongDirection);
    EXPECT_EQ(wrongSeat.declaringPair, 5);

    // Type 0: the seat bit without the declarer bit.
    const DecodedScore type0 = DecodeResultBytes(5, 12, 84, 17 | 0x80, 0, 0);
    EXPECT_EQ(type0.texts.remarks, kWrongDirection);
    EXPECT_EQ(type0.texts.direction, "NS");
    EXPECT_EQ(type0.declaringPair, 12);

    // Pair marker on type 3: "Not played" switches the direction instead of flagging it; a
    // percentage keeps its remark.
    EXPECT_EQ(DecodeResultBytes(5, 12, 0, 0, 16, 3).texts.direction, "EW");
    EXPECT_EQ(DecodeResultBytes(5, 12, 0, 36 | 64, 16, 3).texts.remarks, "");
    EXPECT_EQ(DecodeResultBytes(5, 12, 0, 39 | 64, 16 | 64, 3).texts.remarks, "60%-50%");

    // Lead ranks 1 and 15 give the suit alone; the strain bits 5 to 7 all read notrump.
    EXPECT_EQ(DecodeResultBytes(5, 12, 1, 16, 0x31, 1).texts.leadCard, "S");
    EXPECT_EQ(DecodeResultBytes(5, 12, 1 | 0x38, 16, 0, 1).texts.contract, "1 NT");
}

TEST(Deal, RankBytesNameTheHolders) {
    Bytes deal(13, 0);
    deal[12] = 27;  // aces: spades North, hearts East, clubs South, diamonds West
    deal[0] = 0xFF; // twos: all West
    const DealHoldings holdings = DecodeDeal(deal, 0);
    EXPECT_EQ(holdings[0][0], "AKQJT9876543");
    EXPECT_EQ(holdings[1][1], "A");
    EXPECT_EQ(holdings[2][3], "A");
    EXPECT_EQ(holdings[3][2], "A2");
    EXPECT_EQ(holdings[3][0], "2");
    EXPECT_EQ(holdings[0][1], "KQJT9876543");

    // The recorder's deal starts at the third byte.
    Bytes recorder{99, 99};
    recorder.insert(recorder.end(), deal.begin(), deal.end());
    EXPECT_EQ(DecodeDeal(recorder, 2), holdings);
    EXPECT_EQ(errorNumberOf([&] { DecodeDeal(deal, 2); }), ErrorNumber::SubscriptOutOfRange);
}

TEST(Deal, EncodingIsTheInverseOfDecodingForWholeDeals) {
    // Every rank spread over the four hands, the holders turning with the rank.
    Bytes deal(13);
    for (int rank = 0; rank < 13; ++rank)
        deal[rank] = static_cast<uint8_t>((rank % 4) << 6 | ((rank + 1) % 4) << 4 |
                                          ((rank + 2) % 4) << 2 | (rank + 3) % 4);
    DealHoldings holdings = DecodeDeal(deal, 0);
    EXPECT_EQ(EncodeDeal(holdings), deal);

    // A hand of 12 cards (and so a suit of 12) is refused; so is a 14th card.
    const QString full = holdings[1][0];
    holdings[1][0].chop(1);
    EXPECT_TRUE(EncodeDeal(holdings).empty());
    holdings[1][0] = full + "x";
    EXPECT_TRUE(EncodeDeal(holdings).empty());

    // Counts that add up are not enough: a card that is no rank letter, or a card held twice
    // (another missing), would give the terminals a deal without it.
    for (const auto& [from, to] : {std::pair{0, 'X'}, std::pair{0, 't'}, std::pair{1, '?'}}) {
        DealHoldings bad = DecodeDeal(deal, 0);
        bad[1][0][from] = QChar(to);
        EXPECT_TRUE(EncodeDeal(bad).empty()) << to;
    }
    DealHoldings twice = DecodeDeal(deal, 0);
    twice[2][0][0] = twice[1][0][0]; // the same spade in East's and South's hands
    EXPECT_TRUE(EncodeDeal(twice).empty());
}

TEST(Firmware, VersionBytesAndTheServerTypeTheyName) {
    const struct {
        Bytes reply;
        QString text;
        std::optional<int> level;
        int serverType;
    } cases[] = {
        {{0x25}, "a2.1", {}, 1},
        {{0x02, 7}, "1.2.7", {}, 4},
        {{0x02, 7, 5}, "1.2.7", 5, 4},
        {{0x04}, "2.0", {}, 0},
        {{0x60}, "c1.0", {}, 2},
        {{0x88}, "d3.0", {}, 4},
        {{0x02, 0}, "1.2.0", {}, 3},
        {{0x01, 3}, "1.1.3", {}, 0},
        {{0x04, 5}, "2.0.5", {}, 3},
        {{0x03}, "1.3", {}, 0},
        {{}, "", {}, 0},
    };
    for (const auto& c : cases) {
        const FirmwareVersion version = DecodeFirmwareVersion(c.reply);
        EXPECT_EQ(version.text, c.text);
        EXPECT_EQ(version.protocolLevel, c.level) << c.text.toStdString();
        EXPECT_EQ(ServerTypeOf(c.text), c.serverType) << c.text.toStdString();
    }
}

TEST(SectionLetters, NumbersAndLettersBothWays) {
    const std::pair<int, QString> letters[] = {{0, ""},    {1, "A"},    {26, "Z"},   {27, "AA"},
                                               {52, "ZZ"}, {53, "AAA"}, {78, "ZZZ"}, {79, ""}};
    for (const auto& [number, text] : letters)
        EXPECT_EQ(SectionLetters(number), text) << number;
    // Only the letters a number spells give it back; any other text gives no number.
    const std::pair<QString, int> numbers[] = {
        {"A", 1},    {" C ", 0}, {"Z", 26},  {"AA", 27},  {"ZZ", 52}, {"AAA", 53},
        {"ZZZ", 78}, {"AB", 0},  {"ZZY", 0}, {"[", 0},    {"{", 0},   {"'", 0},
        {"@", 0},    {"a", 0},   {"%s", 0},  {"ABCD", 0}, {"", 0},    {"  ", 0}};
    for (const auto& [text, number] : numbers)
        EXPECT_EQ(SectionNumberFromLetters(text), number) << text.toStdString();
}

TEST(SectionLetters, StoredLettersKeepEverythingButTheCaseOfAToZ) {
    // Full case mapping would make a sharp s "SS" and a long s "S"; trimming would make "A "
    // and an ideographic space before "A" into "A".
    const std::pair<QString, QString> letters[] = {
        {"b", "B"},
        {"zz", "ZZ"},
        {"A ", "A "},
        {QString::fromUtf8("\u3000A"), QString::fromUtf8("\u3000A")},
        {QString::fromUtf8("\u00DF"), QString::fromUtf8("\u00DF")},
        {QString::fromUtf8("\u017F"), QString::fromUtf8("\u017F")},
        {"@[`{", "@[`{"}};
    for (const auto& [stored, upper] : letters)
        EXPECT_EQ(UpperCaseSectionLetters(stored), upper) << stored.toStdString();
}
