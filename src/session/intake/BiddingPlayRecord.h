#pragma once

#include "session/intake/IntakeRecord.h"

#include <cstdint>

namespace tally {

// The step numbers of bidding-and-play records: the record itself, its round-and-board item,
// its calls, its cards, and the erasure marks of calls and of cards taken back.
constexpr int16_t kBiddingPlayStep = 5;
constexpr int16_t kRoundBoardStep = 6;
constexpr int16_t kCallsStep = 7;
constexpr int16_t kCardsStep = 8;
constexpr int16_t kEraseCallsStep = 9;
constexpr int16_t kEraseCardsStep = 10;

// The call text of a call byte: level and strain ("1S", "3NT") or the level-0 word ("PASS");
// empty for a byte that stands for no call.
QString CallText(uint8_t call);
// The card text of a card byte without its player: suit letter and rank ("SA", "Hx"); the
// rank is empty for a byte whose rank stands for no card.
QString CardText(uint8_t card);

// A stream of calls or cards of one table (byte protocol: 3 to 9 bytes, item code b3; packet
// protocol: 4 to 61 bytes, item code b4). Inside the pass's transaction it adds erasure marks
// for what the table took back, sets Tables.CurrentRound and CurrentBoard for a round-and-board
// item and adds the BiddingData and PlayData rows. After the commit the table's play state
// moves on; a record rolled back leaves it as it was. A byte that stands for no call or card
// still gets its row, with an empty call or rank, and one error-log line naming the byte.
RecordOutcome HandleBiddingPlayRecord(const IntakeRecord& record);

} // namespace tally
