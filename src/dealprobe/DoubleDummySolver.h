#pragma once

// The outside double-dummy solver as the evaluation uses it: the sixteen rank-bit masks of a
// deal (element seat x 4 + suit) in, the tricks of each seat in each strain out (element
// strain, seat; strains spades 0, hearts 1, diamonds 2, clubs 3, notrump 4), with a result code
// that is 1 when the table may be used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tally {

using DealHoldings = std::array<int32_t, 16>;
using TrickTable = std::array<std::array<int32_t, 4>, 5>;

inline constexpr int32_t kSolverSuccess = 1;

struct SolvedDeal {
    int32_t code = 0;
    TrickTable tricks{};
};

class IDoubleDummySolver {
public:
    virtual ~IDoubleDummySolver() = default;

    virtual TrickTable SolveDeal(const DealHoldings& holdings) = 0;
    // The code of the preceding SolveDeal.
    virtual int32_t SolverResultCode() const = 0;

    // Solves the deals, at most kMaxBatch of them, and hands each result to `solved` in the
    // order of the deals, as it comes back. `yield` is called while the solver works. This one
    // solves deal by deal; a solver that solves many deals at once does better.
    static constexpr size_t kMaxBatch = 40;
    virtual void solveBatch(const std::vector<DealHoldings>& deals,
                            const std::function<void(size_t, const SolvedDeal&)>& solved,
                            const std::function<void()>& yield);
};

// 1 when the deal is 52 distinct cards, 13 a hand, with no bit but 2 to 14 set; otherwise the
// solver's code for the fault: -12 a bit outside the ranks, -4 a card held twice, -2 no card at
// all, -14 a hand without 13 cards.
int32_t CheckDealCards(const DealHoldings& holdings);

} // namespace tally
