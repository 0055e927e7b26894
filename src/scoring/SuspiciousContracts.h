#pragma once

// The suspicious-contract test: picks out the results of one board of one scoring group whose
// contract and tricks cannot all be right. Two rules:
//  - the trick-sum rule: the same strain declared by north-south at one table and by east-west
//    at another; two such results whose tricks add up to more than a limit cannot both be right;
//  - the double-dummy rule: a result too far below or above the tricks the declaring side makes
//    with best play.
// The test reads only what it is handed and writes nothing; the suspicious-contract run stores
// what it finds.
//
//   SuspiciousContracts test;
//   test.setSuitThreshold(14);
//   test.setNoTrumpThreshold(14);
//   if (const auto flagged = test.IsSuspiciousContract(rows, nullptr, 0, 0)) ...

#include "scoring/ScoringRows.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tally {

// One result under test.
struct boardresult {
    int16_t Section = 0;
    int16_t board = 0;
    int16_t DeclaringSide = 0; // 1 north-south, 2 east-west
    int16_t ContractLevel = 0; // 1 to 7; 0 passed out
    int16_t ContractSuit = 0;  // 1 spades, 2 hearts, 3 diamonds, 4 clubs, 5 notrump, 6 passed
                               // out, 99 any other strain
    int16_t ContractStake = 0;
    int16_t ContractResult = 0;     // tricks taken by the declaring side; 0 passed out
    int32_t DbId = 0;               // ReceivedData.ID
    int16_t SuspiciousContract = 0; // 1 flagged by the trick-sum rule, 2 by the double-dummy rule
};

// The tricks each seat takes as declarer with best play: a HandEvaluation row.
struct DoubleDummyTricks {
    enum Seat { North, East, South, West };
    // By seat, then strain: spades, hearts, diamonds, clubs, notrump.
    std::array<std::array<int16_t, 5>, 4> tricks{};
};

// The flagged results, each once, in the order in which they were first flagged.
using FlaggedResults = std::vector<boardresult>;

class SuspiciousContracts {
public:
    int16_t suitThreshold() const { return m_suitThreshold; }
    void setSuitThreshold(int16_t limit) { m_suitThreshold = limit; }
    int16_t NoTrumpThreshold() const { return m_noTrumpThreshold; }
    void setNoTrumpThreshold(int16_t limit) { m_noTrumpThreshold = limit; }
    // The rows most recently handed to IsSuspiciousContract.
    const std::vector<ScoreRow>& RecordsetIn() const { return m_recordsetIn; }

    // Tests the result rows of one board: by the trick-sum rule without `evaluation`, else by
    // the double-dummy rule, which needs `lessTricks` and `moreTricks` above 0 (no set
    // otherwise). Every call starts afresh. A row that cannot be read (a level without a
    // strain, a result that is no number) raises its error and nothing is returned.
    std::optional<FlaggedResults> IsSuspiciousContract(const std::vector<ScoreRow>& rows,
                                                       const DoubleDummyTricks* evaluation,
                                                       int16_t lessTricks, int16_t moreTricks);

    // "PASS", or a text that starts with a level of 1 to 7: the played results' test,
    // IsValidContractLevel.
    static bool IsValidContractText(const QString& contract);

private:
    // The board's results in row order (IDs are unique: one row per result).
    using BoardResults = std::vector<boardresult>;

    static BoardResults BuildBoardResults(const std::vector<ScoreRow>& rows);
    FlaggedResults CheckOppositeTricks(BoardResults& board) const;
    static FlaggedResults CheckAgainstDoubleDummy(BoardResults& board,
                                                  const DoubleDummyTricks& evaluation,
                                                  int16_t lessTricks, int16_t moreTricks);

    int16_t m_suitThreshold = 0;
    int16_t m_noTrumpThreshold = 0;
    std::vector<ScoreRow> m_recordsetIn;
};

} // namespace tally
