#pragma once

// The double-dummy solver on libdds. No deal reaches libdds unless it is 52 distinct cards, 13
// a hand: libdds answers success for deals of 50 or 51 cards and crashes on an empty deal after
// an earlier one, or on a batch that holds a short deal. Such a deal gets its fault code without
// a call, and never holds back the others of its batch.

#include "dealprobe/DoubleDummySolver.h"

namespace tally {

class LibddsSolver final : public IDoubleDummySolver {
public:
    // The first one made starts libdds's set-up for the process (its threads and their memory,
    // seconds of work) on the process's one solver thread; solving waits for it there, away
    // from the caller's thread.
    LibddsSolver();
    // Waits until libdds is set up: for a caller that calls libdds itself.
    static void waitUntilSetUp();

    // On the window's thread the wait for libdds is the analysis's own wait (the window paints
    // under its guard); elsewhere it is in place.
    TrickTable SolveDeal(const DealHoldings& holdings) override;
    int32_t SolverResultCode() const override { return m_code; }
    // One libdds call for all the valid deals, on every core; the results come back when the
    // call ends. The caller's thread runs `yield` while it waits; without one it waits as
    // SolveDeal does.
    void solveBatch(const std::vector<DealHoldings>& deals,
                    const std::function<void(size_t, const SolvedDeal&)>& solved,
                    const std::function<void()>& yield) override;

private:
    int32_t m_code = 0;
};

} // namespace tally
