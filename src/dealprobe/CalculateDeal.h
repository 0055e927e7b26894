#pragma once

// The deal evaluation class: fills HandEvaluation with the double-dummy tricks of each seat in
// each strain and the high-card points of each seat, for every deal of HandRecord that has no
// evaluation row yet. A deal whose twin in another section (same board, same sixteen holdings)
// has a row gets a copy instead of a solve. The deals to solve go to the solver in batches; the
// progress events, one per deal handed to the solver, follow the order the deals were read.

#include "database/DealEvaluationLibrary.h"
#include "dealprobe/DoubleDummySolver.h"
#include "dealprobe/EvaluationChecks.h"

#include <functional>
#include <memory>
#include <optional>

namespace tally {

using SolverFactory = std::function<std::unique_ptr<IDoubleDummySolver>()>;

class CalculateDeal final : public DealEvaluator {
public:
    // The solver is made anew for each run; by default the libdds one.
    explicit CalculateDeal(SolverFactory createSolver = {});
    ~CalculateDeal() override;

    void setProgressHandler(std::function<void(int16_t)> handler) override;
    void setYieldHandler(std::function<void()> handler) override;
    void prepare() override;
    int32_t EvaluateHands(db::Database& database, int16_t& boardsEvaluated, QString& evaluationTime,
                          int16_t section = -1, int16_t board = -1) override;

    static int16_t CountHCP(int16_t binaryValue) { return tally::CountHCP(binaryValue); }
    static QString ElapsedTime(const QTime& start, const QTime& stop) {
        return tally::ElapsedTime(start, stop);
    }
    static QString CheckDBNull(const QVariant& value) { return tally::CheckDBNull(value); }
    static bool CheckHandAlreadyEvaluated(db::Recordset& evaluations, int16_t section,
                                          int16_t board) {
        return tally::CheckHandAlreadyEvaluated(evaluations, section, board);
    }
    static bool CheckHandIsPresentAndEvaluated(db::Database& database, int16_t section,
                                               int16_t board) {
        return tally::CheckHandIsPresentAndEvaluated(database, section, board);
    }

private:
    class Run;

    SolverFactory m_createSolver;
    std::function<void(int16_t)> m_progress;
    std::function<void()> m_yield;
    // The evaluation cursor of a run; closed at its end, since the object may outlive the
    // database it ran on.
    db::Recordset m_evaluations;
};

} // namespace tally
