#pragma once

#include "link/Bytes.h"

#include <QString>
#include <array>
#include <optional>

namespace tally {

// How tables, pairs, scores and deals travel to and from the base station. Table addresses
// and pair numbers follow the protocol in use; the direction bits of the score bytes and
// the position of a deal follow the server type (0 to 4). Apart from that every operation
// here is a pure conversion.

enum class WireProtocol { Byte, Packet };
// The protocol that `PacketMode` names.
WireProtocol CurrentWireProtocol();

struct TableAddress {
    int sectionCode = 0;
    int table = 0;
    bool operator==(const TableAddress&) const = default;
};

// Packet protocol: table mod 256, table \ 256, section code - 1 (three bytes). Byte protocol:
// section code * 4 + table \ 128, table mod 128 (two bytes). A value that does not fit its
// byte raises the overflow error.
Bytes EncodeTableAddress(int sectionCode, int table, WireProtocol protocol = CurrentWireProtocol());
// Reads the address from the front of the bytes (three or two of them); fewer raise the
// subscript error (9).
TableAddress DecodeTableAddress(const Bytes& address,
                                WireProtocol protocol = CurrentWireProtocol());

struct PairBytes {
    uint8_t nsLow = 0;
    uint8_t ewLow = 0;
    uint8_t shared = 0; // NS high part in the upper nibble, EW high part in the lower
    bool operator==(const PairBytes&) const = default;
};

struct PairNumbers {
    int ns = 0;
    int ew = 0;
    bool operator==(const PairNumbers&) const = default;
};

// Each pair number travels as its part below d (64 byte protocol, 256 packet protocol); the
// high parts share one byte. A shared value above 255 raises the overflow error.
PairBytes SplitHighParts(int nsPair, int ewPair, WireProtocol protocol = CurrentWireProtocol());
PairNumbers JoinHighParts(uint8_t nsLow, uint8_t ewLow, uint8_t shared,
                          WireProtocol protocol = CurrentWireProtocol());

// A result in the stored English notation.
struct ScoreTexts {
    QString contract;  // "4 H x", "PASS"
    QString result;    // "=", "+1", "-2"
    QString leadCard;  // "SQ", "H10"
    QString remarks;   // "Not played", "Arbitral score", "40%-60%", ...
    QString direction; // "N", "E", "S", "W", "NS", "EW"
    bool operator==(const ScoreTexts&) const = default;
};

struct ScoreBytes {
    uint8_t contract = 0;
    uint8_t result = 0;
    uint8_t lead = 0;
    bool operator==(const ScoreBytes&) const = default;
};

struct DecodedScore {
    ScoreTexts texts;
    // The declaring pair number; empty for an invalid result, where the caller keeps its own.
    std::optional<int> declaringPair;
};

// Fixed English remarks of the decoded scores, stored as they are.
inline const QString kNotPlayed = QStringLiteral("Not played");
inline const QString kArbitralScore = QStringLiteral("Arbitral score");
inline const QString kWrongDirection = QStringLiteral("Wrong direction");
inline const QString kInvalidValue = QStringLiteral("Invalid value!");

ScoreBytes EncodeScore(const ScoreTexts& score, int declaringPair, int nsPair, int serverType);
// Bytes that name no outcome, a contract byte of 0 with an undefined outcome or a contract of
// level 0, decode to the remarks "Invalid value!" without a contract or direction.
DecodedScore DecodeResultBytes(int nsPair, int ewPair, uint8_t contractByte, uint8_t resultByte,
                               uint8_t leadByte, int serverType);

// Holdings by hand (0 North, 1 East, 2 South, 3 West) and suit (0 spades, 1 hearts,
// 2 diamonds, 3 clubs), each the card letters of "AKQJT98765432" in descending order.
using DealHoldings = std::array<std::array<QString, 4>, 4>;
// Reads the 13 rank bytes (twos first) at positions 1 to 13, or 3 to 15 for server type 2;
// bytes too short for that raise the subscript error (9).
DealHoldings DecodeDeal(const Bytes& bytes, int serverType);
// The 13 rank bytes of a deal given as DecodeDeal gives it. Empty unless each hand holds 13
// cards and each of the 52 cards occurs once, written "2" to "9", "T", "J", "Q", "K" or "A".
Bytes EncodeDeal(const DealHoldings& deal);

struct FirmwareVersion {
    QString text;                     // "a2.1", "1.2.7"
    std::optional<int> protocolLevel; // the third byte, when the reply carries one
};
// The firmware reply: byte 1 holds the type letter (bits 7-5, "a" for 1), the major version
// less 1 (bits 4-2) and the minor version (bits 1-0); byte 2 the build, byte 3 the protocol
// level, both optional. No bytes give an empty text.
FirmwareVersion DecodeFirmwareVersion(const Bytes& reply);

// The kind of base station a firmware text names, first match wins: "c" 2 (recorder); "d" or
// "1.2.7" 4 (second generation); the first two point-separated parts read together as a
// number of 12 or more: 3; "a" 1; otherwise 0. All searches are case-sensitive.
int ServerTypeOf(const QString& firmwareText);

// 1 to 26: "A" to "Z"; 27 to 52 doubled; 53 to 78 tripled; any other number: empty.
QString SectionLetters(int sectionNumber);
// The number whose letters are exactly the text; 0 for any text that no number spells, blanks
// around letters included.
int SectionNumberFromLetters(const QString& letters);
// A section's letters as stored, with a to z in upper case and every other character kept:
// only the letters that read back as themselves give a link number, so "A " or a sharp s never
// take the number of "A" or "SS".
QString UpperCaseSectionLetters(const QString& stored);

} // namespace tally
