#include "dealprobe/LibddsSolver.h"

#include "dealprobe/LibddsGate.h"
#include "platform/WindowWait.h"

#include <dds/dll.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <memory>

namespace tally {

namespace {

ddTableDeal toTableDeal(const DealHoldings& holdings) {
    ddTableDeal deal{};
    for (int seat = 0; seat < DDS_HANDS; ++seat)
        for (int suit = 0; suit < DDS_SUITS; ++suit)
            deal.cards[seat][suit] = static_cast<unsigned>(holdings[seat * 4 + suit]);
    return deal;
}

TrickTable toTrickTable(const ddTableResults& results) {
    TrickTable table{};
    for (int strain = 0; strain < DDS_STRAINS; ++strain)
        for (int seat = 0; seat < DDS_HANDS; ++seat)
            table[strain][seat] = results.resTable[strain][seat];
    return table;
}

bool onWindowThread() {
    const QCoreApplication* const application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Waits for a call on libdds's thread, running `yield` between slices of the wait. With none on
// the window's thread the wait is the analysis's own, so that the window paints under the guard
// meanwhile; elsewhere it is in place. The holder of the evaluation's module always hands its
// own yield: the module's copy of the guard is not the program's.
int awaited(const CallThread::Call& call, const std::function<void()>& yield) {
    if (yield || !onWindowThread())
        return call.await(yield);
    return call.await([] { WindowWait::yieldOnce(WaitKind::DealAnalysis); });
}

} // namespace

LibddsSolver::LibddsSolver() {
    LibddsGate::instance();
}

void LibddsSolver::waitUntilSetUp() {
    LibddsGate::instance().waitUntilSetUp();
}

TrickTable LibddsSolver::SolveDeal(const DealHoldings& holdings) {
    m_code = CheckDealCards(holdings);
    if (m_code != kSolverSuccess)
        return {};
    ddTableResults results{};
    const ddTableDeal deal = toTableDeal(holdings);
    m_code =
        awaited(LibddsGate::instance().submit([&] { return CalcDDtable(deal, &results); }), {});
    return m_code == RETURN_NO_FAULT ? toTrickTable(results) : TrickTable{};
}

void LibddsSolver::solveBatch(const std::vector<DealHoldings>& deals,
                              const std::function<void(size_t, const SolvedDeal&)>& solved,
                              const std::function<void()>& yield) {
    for (size_t first = 0; first < deals.size(); first += MAXNOOFTABLES) {
        const size_t last = std::min(deals.size(), first + MAXNOOFTABLES);
        std::vector<SolvedDeal> outcome(last - first);
        std::vector<size_t> sent; // the index in `outcome` of each deal handed to libdds
        auto tables = std::make_unique<ddTableDeals>();
        for (size_t i = first; i < last; ++i) {
            outcome[i - first].code = CheckDealCards(deals[i]);
            if (outcome[i - first].code != kSolverSuccess)
                continue;
            tables->deals[sent.size()] = toTableDeal(deals[i]);
            sent.push_back(i - first);
        }
        tables->noOfTables = static_cast<int>(sent.size());

        if (!sent.empty()) {
            auto results = std::make_unique<ddTablesRes>();
            auto par = std::make_unique<allParResults>();
            int trumpFilter[DDS_STRAINS] = {0, 0, 0, 0, 0};
            // The call, and the wait for libdds's set-up, run on the solver thread, so that
            // the caller's windows keep repainting. It reads and writes this frame's tables:
            // it ends before they go, also when `yield` raises.
            const CallThread::Call call = LibddsGate::instance().submit([&] {
                return CalcAllTables(tables.get(), -1, trumpFilter, results.get(), par.get());
            });
            const int code = awaited(call, yield);
            for (size_t k = 0; k < sent.size(); ++k) {
                outcome[sent[k]].code = code;
                if (code == RETURN_NO_FAULT)
                    outcome[sent[k]].tricks = toTrickTable(results->results[k]);
            }
        }
        for (size_t i = first; i < last; ++i)
            solved(i, outcome[i - first]);
    }
}

} // namespace tally
