/*
 * Checks a deal's sixteen rank-bit masks and supplies the batch solve for a solver that brings
 * none of its own. The batch passes through SolveDeal one deal at a time and pairs each table with
 * its result code. CheckDealCards calls no solver, so a faulty deal can be turned away beforehand.
 */
#include "dealprobe/DoubleDummySolver.h"

#include <bit>

namespace tally {

namespace {
constexpr uint32_t kRankBits = 0x7FFC; // bits 2 (the two) to 14 (the ace)
constexpr int32_t kSuitOrRank = -12;
constexpr int32_t kDuplicateCards = -4;
constexpr int32_t kZeroCards = -2;
constexpr int32_t kCardCount = -14;
} // namespace

void IDoubleDummySolver::solveBatch(const std::vector<DealHoldings>& deals,
                                    const std::function<void(size_t, const SolvedDeal&)>& solved,
                                    const std::function<void()>& yield) {
    for (size_t i = 0; i < deals.size(); ++i) {
        SolvedDeal result;
        result.tricks = SolveDeal(deals[i]);
        // Read before the next SolveDeal, because the code belongs to the preceding call.
        result.code = SolverResultCode();
        solved(i, result);
        if (yield)
            yield();
    }
}

int32_t CheckDealCards(const DealHoldings& holdings) {
    // Comes first, so that the counts below meet rank bits only; a negative mask fails here too.
    for (const int32_t mask : holdings)
        if (static_cast<uint32_t>(mask) & ~kRankBits)
            return kSuitOrRank;
    int total = 0;
    for (int suit = 0; suit < 4; ++suit) {
        // Gathers one suit over the four seats: 0x4000 at two of them overlaps, so a second ace
        // ends the check.
        uint32_t seen = 0;
        for (int seat = 0; seat < 4; ++seat) {
            const auto mask = static_cast<uint32_t>(holdings[seat * 4 + suit]);
            if (seen & mask)
                return kDuplicateCards;
            seen |= mask;
        }
        total += std::popcount(seen);
    }
    if (total == 0)
        return kZeroCards;
    // Four hands of 13 also settle the total of 52.
    for (int seat = 0; seat < 4; ++seat) {
        int cards = 0;
        for (int suit = 0; suit < 4; ++suit)
            cards += std::popcount(static_cast<uint32_t>(holdings[seat * 4 + suit]));
        if (cards != 13)
            return kCardCount;
    }
    return kSolverSuccess;
}

} // namespace tally
