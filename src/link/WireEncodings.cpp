/*
 * Converts between the program's values and the bytes of the radio link: table addresses, pair
 * numbers, scores, deals, firmware versions and section letters. Apart from CurrentWireProtocol,
 * which reads StationLink, the functions work from their arguments alone. Encoders and decoders
 * mirror each other bit for bit, so a change to one side needs the same change on the other. For
 * scores, the outcome is encoded first and the direction bits are added on top, in a layout that
 * depends on the server type; decoding takes them apart by the same rules.
 */
#include "link/WireEncodings.h"

#include "common/TextHelpers.h"
#include "link/LinkState.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"

namespace tally {

namespace {

constexpr uint8_t kBit6 = 64;
constexpr uint8_t kBit7 = 128;
// Its four rank bits are 0, so the decoder never shows the marker as a lead card.
constexpr int kPairMarker = 16;

// Each pair's high part gets four bits of a shared byte, so pair numbers reach 15 * 64 + 63 = 1023
// in the byte protocol and 4095 in the packet protocol.
int pairDivisor(WireProtocol protocol) {
    return protocol == WireProtocol::Packet ? 256 : 64;
}

// Guards the indexing that follows. Surplus bytes are accepted.
void requireBytes(const Bytes& bytes, size_t count, const char* what) {
    if (bytes.size() < count)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: %1 needs %2 bytes, got %3")
                          .arg(QLatin1String(what))
                          .arg(count)
                          .arg(bytes.size()));
}

bool isNorthSouth(const QString& direction) {
    return direction == QLatin1String("N") || direction == QLatin1String("NS") ||
           direction == QLatin1String("S");
}

// 0 North, 1 East, 2 South, 3 West; -1 for a pair direction.
int seatOf(const QString& direction) {
    static const QString seats[] = {QStringLiteral("N"), QStringLiteral("E"), QStringLiteral("S"),
                                    QStringLiteral("W")};
    for (int i = 0; i < 4; ++i) {
        if (direction == seats[i])
            return i;
    }
    return -1;
}

QString otherPair(const QString& direction) {
    return direction == QLatin1String("NS") ? QStringLiteral("EW") : QStringLiteral("NS");
}

// "40%-60%": a and b are 0, 1, 2 for 40, 50, 60; the value is 33 + a + 4b, 0 for other
// percentages.
int adjustedScoreValue(const QString& remarks) {
    const auto step = [](const QString& percent) {
        if (percent == QLatin1String("40"))
            return 0;
        if (percent == QLatin1String("50"))
            return 1;
        if (percent == QLatin1String("60"))
            return 2;
        return -1;
    };
    // "40%-60%" has its numbers at positions 0 and 4: a = 0 and b = 2 give 33 + 0 + 8 = 41.
    const int a = step(remarks.mid(0, 2));
    const int b = step(remarks.mid(4, 2));
    return a < 0 || b < 0 ? 0 : 33 + a + 4 * b;
}

// Needs a value from 33 to 43, which the caller checks; beyond that the table would be read out of
// bounds. 41 gives a = 0 and b = 2, so "40%-60%".
QString adjustedScoreRemark(int value) {
    const int a = (value - 33) % 4;
    const int b = (value - 33) / 4;
    if (a == 3)
        return {}; // 36 and 40 are not used
    static const char* percents[] = {"40", "50", "60"};
    return QStringLiteral("%1%-%2%").arg(QLatin1String(percents[a]), QLatin1String(percents[b]));
}

// Tests only the length and the punctuation; which percentages are allowed is decided in
// adjustedScoreValue.
bool hasAdjustedShape(const QString& remarks) {
    return remarks.size() == 7 && remarks.mid(2, 2) == QLatin1String("%-") &&
           remarks.endsWith(QLatin1Char('%'));
}

// The strain sits in bits 3-5 in the order of the table in contractText: diamonds 0, clubs 1,
// hearts 2, spades 3, no trump 4. "3 NT" becomes 3 + 32 = 35.
int strainBits(const QString& contract) {
    if (contract.contains(QLatin1Char('C')))
        return 8;
    if (contract.contains(QLatin1Char('D')))
        return 0;
    if (contract.contains(QLatin1Char('H')))
        return 16;
    if (contract.contains(QLatin1Char('S')))
        return 24;
    if (contract.contains(QLatin1String("NT")))
        return 32;
    return 0;
}

// Bits 4-5 hold the suit and bits 0-3 the rank, with jack to ace as 11 to 14: "H10" becomes 32 +
// 10 = 42 and "SA" 48 + 14 = 62. Diamonds are 0 and fall under the default.
int leadBits(const QString& lead) {
    if (lead.isEmpty())
        return 0;
    int suit = 0;
    switch (lead[0].unicode()) {
    case 'C':
        suit = 16;
        break;
    case 'H':
        suit = 32;
        break;
    case 'S':
        suit = 48;
        break;
    default:
        suit = 0;
        break;
    }
    // Two characters are read so that 10 comes out whole. Honours have no numeric value and go on
    // to the letter tests.
    const double value = Val(lead.mid(1, 2));
    if (value > 0)
        return suit + ToInt16(value);
    const QString rank = lead.mid(1, 1);
    if (rank == QLatin1String("J"))
        return suit + 11;
    if (rank == QLatin1String("Q"))
        return suit + 12;
    if (rank == QLatin1String("K"))
        return suit + 13;
    if (rank == QLatin1String("A"))
        return suit + 14;
    return suit;
}

// The outcome bytes before any direction bit; contract byte 0 for outcomes without one.
void encodeOutcome(const ScoreTexts& score, int& contractByte, int& resultByte, int& leadByte) {
    if (score.contract == QLatin1String("PASS")) {
        resultByte = 15;
        return;
    }
    if (score.remarks == kArbitralScore) {
        resultByte = 32;
        return;
    }
    if (score.remarks == kNotPlayed)
        return;
    if (hasAdjustedShape(score.remarks)) {
        resultByte = adjustedScoreValue(score.remarks);
        return;
    }
    const double level = Val(score.contract.left(1));
    const QString& result = score.result;
    const bool made = result == QLatin1String("=");
    const bool over = result.startsWith(QLatin1Char('+'));
    const bool down = result.startsWith(QLatin1Char('-'));
    // A contract without a level from 1 to 7 or without a readable result leaves all bytes at 0.
    if (level < 1 || level > 7 || !(made || over || down))
        return;
    contractByte = static_cast<int>(level) + strainBits(score.contract);
    // "xx" also contains "x", so it has to be tested first. "4 S x" gives 4 + 24 + 64 = 92.
    if (score.contract.contains(QLatin1String("xx")))
        contractByte += 128;
    else if (score.contract.contains(QLatin1Char('x')))
        contractByte += 64;
    // Bit 4 marks a made contract and the low four bits count the tricks: "=" is 16, "+1" is 17
    // and "-2" is 2. Undertricks can run to two digits, so two characters are read for them.
    if (made)
        resultByte = 16;
    else if (over)
        resultByte = 16 + ToInt16(Val(result.mid(1, 1)));
    else
        resultByte = ToInt16(Val(result.mid(1, 2)));
    leadByte = leadBits(score.leadCard);
}

QString leadCardText(uint8_t leadByte) {
    // Ranks 0, 1 and 15 name no card and leave the suit letter alone.
    const int rank = leadByte & 15;
    static const char suits[] = {'D', 'C', 'H', 'S'};
    QString text{QLatin1Char(suits[(leadByte >> 4) & 3])};
    if (rank >= 2 && rank <= 10)
        text += QString::number(rank);
    else if (rank >= 11 && rank <= 14)
        text += QLatin1Char("JQKA"[rank - 11]);
    return text;
}

// Strain values 4 to 7 all read as no trump, so every three-bit value has an entry. Bit 7 wins
// when both doubling bits are set.
QString contractText(uint8_t contractByte) {
    static const char* strains[] = {"D", "C", "H", "S", "NT", "NT", "NT", "NT"};
    QString text = QString::number(contractByte & 7) + QLatin1Char(' ') +
                   QLatin1String(strains[(contractByte >> 3) & 7]);
    if (contractByte & kBit7)
        text += QStringLiteral(" xx");
    else if (contractByte & kBit6)
        text += QStringLiteral(" x");
    return text;
}

} // namespace

WireProtocol CurrentWireProtocol() {
    return StationLink.PacketMode == 1 ? WireProtocol::Packet : WireProtocol::Byte;
}

// Section 2, table 300 becomes 44, 1, 1 in the packet protocol (low byte first, section less one)
// and 2 * 4 + 2 = 10, 44 in the byte protocol. There the table must stay below 512, or its high
// part would run into the section bits.
Bytes EncodeTableAddress(int sectionCode, int table, WireProtocol protocol) {
    if (protocol == WireProtocol::Packet)
        return {ToWireByte(table % 256), ToWireByte(table / 256), ToWireByte(sectionCode - 1)};
    return {ToWireByte(sectionCode * 4 + table / 128), ToWireByte(table % 128)};
}

TableAddress DecodeTableAddress(const Bytes& address, WireProtocol protocol) {
    if (protocol == WireProtocol::Packet) {
        requireBytes(address, 3, "a packet table address");
        return {address[2] + 1, (address[1] & 15) * 256 + address[0]};
    }
    requireBytes(address, 2, "a byte table address");
    // Bits 2-6 of the first byte are the section and bits 0-1 the table's high part: 10, 44 gives
    // section 2 and table 2 * 128 + 44 = 300.
    return {(address[0] & 124) / 4, (address[0] & 3) * 128 + (address[1] & 127)};
}

// In the byte protocol, pairs 70 and 130 give the low parts 6 and 2 and the shared byte 1 * 16 + 2
// = 18, from which JoinHighParts restores 1 * 64 + 6 and 2 * 64 + 2.
PairBytes SplitHighParts(int nsPair, int ewPair, WireProtocol protocol) {
    const int d = pairDivisor(protocol);
    return {ToWireByte(nsPair % d), ToWireByte(ewPair % d),
            ToWireByte((nsPair / d) * 16 + ewPair / d)};
}

PairNumbers JoinHighParts(uint8_t nsLow, uint8_t ewLow, uint8_t shared, WireProtocol protocol) {
    const int d = pairDivisor(protocol);
    return {(shared & 240) / 16 * d + nsLow, (shared & 15) * d + ewLow};
}

ScoreBytes EncodeScore(const ScoreTexts& score, int declaringPair, int nsPair, int serverType) {
    int contractByte = 0;
    int resultByte = 0;
    int leadByte = 0;
    // Outcomes use only bits 0-5 of the result and lead bytes, which leaves the upper bits free
    // for the direction.
    encodeOutcome(score, contractByte, resultByte, leadByte);

    const bool nsDeclares = declaringPair == nsPair;
    const bool northSouth = isNorthSouth(score.direction);
    const int seat = seatOf(score.direction);
    // Types 1 to 4 put the seat in result bits 6-7 and the declaring side in lead bit 6. Other
    // types have no seat: there result bit 6 is the declaring pair and bit 7 the side of the
    // direction.
    if (serverType >= 1 && serverType <= 4) {
        if (serverType >= 3 && seat < 0) {
            // The marker shares bits 0-5 with the lead card: added to a card it would turn
            // the card's suit and the declarer bit into something else.
            const bool pairDirection =
                score.direction == QLatin1String("NS") || score.direction == QLatin1String("EW");
            if (pairDirection && leadByte == 0)
                leadByte = kPairMarker;
            if (score.direction == QLatin1String("EW"))
                resultByte |= kBit6;
        } else if (seat >= 0) {
            resultByte |= seat << 6;
        }
        // For North declaring with the north-south pair, result bit 6 is 0 and this bit is 1. The
        // decoder takes equal bits as a sign that direction and pair disagree.
        if (northSouth && nsDeclares)
            leadByte |= kBit6;
    } else {
        if (nsDeclares)
            resultByte |= kBit6;
        if (northSouth)
            resultByte |= kBit7;
    }
    return {ToWireByte(contractByte), ToWireByte(resultByte), ToWireByte(leadByte)};
}

DecodedScore DecodeResultBytes(int nsPair, int ewPair, uint8_t contractByte, uint8_t resultByte,
                               uint8_t leadByte, int serverType) {
    DecodedScore decoded;
    ScoreTexts& texts = decoded.texts;
    const bool withSeats = serverType >= 1 && serverType <= 4;
    const bool resultBit6 = resultByte & kBit6;
    const bool leadBit6 = leadByte & kBit6;

    const auto otherPairOf = [&](int pair) { return pair == nsPair ? ewPair : nsPair; };
    // Fills the direction and the declaring pair. It may also replace the remark, so the outcome's
    // own remark has to be set before it runs.
    const auto directionStep = [&] {
        if (!withSeats) {
            decoded.declaringPair = resultBit6 ? nsPair : ewPair;
            texts.direction = resultBit6 ? QStringLiteral("NS") : QStringLiteral("EW");
            return;
        }
        // The low six bits must be exactly the marker; then result bit 6 names the direction and
        // lead bit 6 the pair.
        if (serverType >= 3 && (leadByte & 63) == kPairMarker) {
            texts.direction = resultBit6 ? QStringLiteral("EW") : QStringLiteral("NS");
            decoded.declaringPair = leadBit6 ? nsPair : ewPair;
            // With both bits 0 the direction reads NS but the pair is east-west. A board not
            // played just has its direction turned to match the pair, and a percentage score keeps
            // its remark.
            if (resultBit6 == leadBit6) {
                if (texts.remarks == kNotPlayed)
                    texts.direction = otherPair(texts.direction);
                else if (!texts.remarks.contains(QLatin1Char('%')))
                    texts.remarks = kWrongDirection;
            }
            return;
        }
        static const char* seats[] = {"N", "E", "S", "W"};
        const int seat = resultByte >> 6;
        texts.direction = QLatin1String(seats[seat]);
        decoded.declaringPair = seat % 2 == 0 ? nsPair : ewPair;
        // The seat is kept as sent and the contract goes to the other pair, with a remark to show
        // it.
        if (resultBit6 == leadBit6) {
            decoded.declaringPair = otherPairOf(*decoded.declaringPair);
            texts.remarks = kWrongDirection;
        }
    };
    // Server type 0 only: the seat bit must agree with the declaring-pair bit.
    const auto consistencyCheck = [&] {
        // The declaring pair stays as decoded and only the direction is turned: with bit 6 set and
        // bit 7 clear the north-south pair keeps the contract, shown as "EW".
        if (serverType == 0 && resultBit6 != bool(resultByte & kBit7)) {
            texts.remarks = kWrongDirection;
            texts.direction = otherPair(texts.direction);
        }
    };

    if (contractByte == 0) {
        // Bits 6-7 carry the direction, so only the lower six say what happened.
        const int outcome = resultByte & 63;
        bool valid = true;
        if (outcome == 0)
            texts.remarks = kNotPlayed;
        else if (outcome == 32)
            texts.remarks = kArbitralScore;
        else if (outcome >= 33 && outcome <= 43)
            texts.remarks = adjustedScoreRemark(outcome);
        else if (outcome == 15)
            texts.contract = QStringLiteral("PASS");
        else
            valid = false;
        if (valid) {
            directionStep();
            // Only a pass is checked, because the other outcomes live in the remark, which the
            // check could overwrite.
            if (outcome == 15)
                consistencyCheck();
        } else {
            texts.remarks = kInvalidValue;
        }
    } else if ((contractByte & 7) == 0) {
        // Level 0: no terminal makes such bytes, and they name no contract that was played.
        texts.remarks = kInvalidValue;
    } else {
        texts.contract = contractText(contractByte);
        // The order matters: the consistency check turns the direction that this step has just
        // set.
        directionStep();
        consistencyCheck();
        const int tricks = resultByte & 15;
        // Zero tricks means made exactly, whatever bit 4 says.
        if (tricks == 0)
            texts.result = QStringLiteral("=");
        else
            texts.result = QLatin1Char((resultByte & 16) ? '+' : '-') + QString::number(tricks);
    }

    // A rank of 0 means no lead card; this also shuts out the pair marker, 16, whose low four bits
    // are 0.
    if (withSeats && texts.contract != QLatin1String("PASS") && texts.remarks != kNotPlayed &&
        texts.remarks != kArbitralScore && (leadByte & 15) != 0)
        texts.leadCard = leadCardText(leadByte);
    return decoded;
}

DealHoldings DecodeDeal(const Bytes& bytes, int serverType) {
    // Type 2 puts two bytes, section and board, before the deal.
    const size_t first = serverType == 2 ? 2 : 0;
    requireBytes(bytes, first + 13, "a deal");
    // Suit of each bit pair of a rank byte, from bits 7-6 down: spades, hearts, clubs,
    // diamonds, as indexes of the holdings.
    static const int suitOfPair[] = {0, 1, 3, 2};
    static const char ranks[] = "23456789TJQKA";
    DealHoldings holdings;
    // Byte 0 is for the twos and byte 12 for the aces. Counting down puts the highest card first
    // in each holding.
    for (int rank = 12; rank >= 0; --rank) {
        const uint8_t byte = bytes[first + rank];
        for (int pair = 0; pair < 4; ++pair) {
            // Two bits per suit name the hand that holds the card: 27 is 00 01 10 11, so the spade
            // is with hand 0, the heart with 1, the club with 2 and the diamond with 3.
            const int holder = (byte >> (6 - 2 * pair)) & 3;
            holdings[holder][suitOfPair[pair]] += QLatin1Char(ranks[rank]);
        }
    }
    return holdings;
}

// Gives the 13 deal bytes without any leading ones, or an empty result when the holdings are not a
// full deal.
Bytes EncodeDeal(const DealHoldings& deal) {
    // One loop checks both ways: k is taken as a hand and as a suit, and each must add up to 13
    // cards. Sizes count characters, so a ten has to be written "T".
    for (size_t k = 0; k < 4; ++k) {
        qsizetype hand = 0;
        qsizetype suit = 0;
        for (size_t other = 0; other < 4; ++other) {
            hand += deal[k][other].size();
            suit += deal[other][k].size();
        }
        if (hand != 13 || suit != 13)
            return {};
    }
    // Weight of each suit index (spades, hearts, diamonds, clubs) in a rank byte.
    static const int suitWeight[] = {64, 16, 1, 4};
    static const QString ranks = QStringLiteral("23456789TJQKA");
    Bytes bytes(13, 0);
    // A card the counts let through that is no rank, or is held twice, would leave the
    // terminals a deal with a card missing.
    std::array<std::array<bool, 13>, 4> held{};
    for (size_t holder = 0; holder < 4; ++holder) {
        for (size_t suit = 0; suit < 4; ++suit) {
            for (const QChar card : deal[holder][suit]) {
                const qsizetype rank = ranks.indexOf(card);
                if (rank < 0 || held[suit][static_cast<size_t>(rank)])
                    return {};
                held[suit][static_cast<size_t>(rank)] = true;
                // Each suit adds at most three times its weight, and once per rank, so the suits
                // never carry into each other. Hand 0 adds nothing, which is why a missing card
                // would pass for one of its own.
                bytes[static_cast<size_t>(rank)] +=
                    static_cast<uint8_t>(suitWeight[suit] * static_cast<int>(holder));
            }
        }
    }
    return bytes;
}

FirmwareVersion DecodeFirmwareVersion(const Bytes& reply) {
    FirmwareVersion version;
    if (reply.empty())
        return version;
    // Bits 5-7 are the letter, bits 2-4 the major number less one and bits 0-1 the minor: 37 is
    // 001 001 01, or "a2.1". The bytes 2 and 7 give "1.2.7".
    const int letter = reply[0] >> 5;
    if (letter != 0)
        version.text += QChar(96 + letter);
    version.text += QString::number(((reply[0] >> 2) & 7) + 1) + QLatin1Char('.') +
                    QString::number(reply[0] & 3);
    if (reply.size() >= 2)
        version.text += QLatin1Char('.') + QString::number(reply[1]);
    // Without a third byte the level stays unset, which callers can tell apart from level 0.
    if (reply.size() >= 3)
        version.protocolLevel = reply[2];
    return version;
}

// The order of the tests decides: "1.2.7" would otherwise pass the version test below and come out
// as type 3.
int ServerTypeOf(const QString& firmwareText) {
    if (firmwareText.contains(QLatin1Char('c')))
        return 2;
    if (firmwareText.contains(QLatin1Char('d')) || firmwareText.contains(QLatin1String("1.2.7")))
        return 4;
    QString rest = firmwareText;
    const QString major = SplitOffToken(rest, QLatin1Char('.'));
    const QString minor = SplitOffToken(rest, QLatin1Char('.'));
    // Major and minor are joined as digits, so "1.3" is compared as 13 and gives type 3, while
    // "1.1" is 11 and falls through.
    if (Val(major + minor) >= 12)
        return 3;
    if (firmwareText.contains(QLatin1Char('a')))
        return 1;
    return 0;
}

QString SectionLetters(int sectionNumber) {
    if (sectionNumber < 1 || sectionNumber > 78)
        return {};
    // Numbers past 26 repeat the letter: 28 gives repeat 2 and the second letter, "BB", and 78
    // gives "ZZZ".
    const int repeat = (sectionNumber - 1) / 26 + 1;
    const QChar letter(64 + (sectionNumber - 1) % 26 + 1);
    return QString(repeat, letter);
}

int SectionNumberFromLetters(const QString& letters) {
    // One offset per length, each 26 less than the one before: "B" is 66 - 64 = 2, "BB" 66 - 38 =
    // 28 and "CCC" 67 - 12 = 55.
    static const int offsets[] = {64, 38, 12};
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    const int number = letters[0].unicode() - offsets[letters.size() - 1];
    // Only letters that the number spells back out are its own: "AB", "[" or "A " would
    // otherwise take the number of another section.
    return SectionLetters(number) == letters ? number : 0;
}

QString UpperCaseSectionLetters(const QString& stored) {
    QString letters = stored;
    // Changes only the letters a to z; every other character stays as stored.
    for (QChar& c : letters)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return letters;
}

} // namespace tally
