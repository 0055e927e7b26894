#pragma once

// The duplicate score of one result, as the table scoring rules of the game give it.

#include <QString>
#include <cstdint>

namespace tally {

enum class Doubling : uint8_t { None, Doubled, Redoubled };

// Whether the declaring side is vulnerable on the board: the 16-board cycle (board 16, 32 ...
// take the last place). `declaringSide` "N", "S", "NS" or "E", "W", "EW"; any other text is
// vulnerable only when both sides are.
bool IsDeclarerVulnerable(int16_t board, const QString& declaringSide);

// The declaring side's score: level 0 to 9, strain "C", "D", "H", "S" or "NT" (any other text
// scores as a minor), `tricks` the overtricks (0 or more) or minus the undertricks. A value that
// leaves the 16-bit range on the way raises the overflow error (6).
int16_t ContractScore(int level, const QString& strain, Doubling doubling, bool vulnerable,
                      int tricks);

// The score of a stored result as text ("+420", "-100", "0"): contract "PASS" or "4 S", "3 NT x",
// "5 H xx"; result "=", "+1" (one digit counts), "-2". An empty contract scores as level 0.
QString CalculateScore(const QString& contract, int16_t board, const QString& direction,
                       const QString& result);

// The same result as the North-South score: negated when East-West declared ("E", "W", "EW" or
// any other direction text than "N", "S", "NS").
int16_t NorthSouthScore(const QString& contract, int16_t board, const QString& direction,
                        const QString& result);

} // namespace tally
