#pragma once

// What the program uses of the deal evaluation library (`CalculateDeal` of `Dealprobe`): it
// fills HandEvaluation with the double-dummy tricks and high-card points of every deal of
// HandRecord that has no evaluation row yet. It never opens the database itself and shows
// nothing.

#include "platform/db/Database.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace tally {

class DealEvaluator {
public:
    virtual ~DealEvaluator() = default;

    // `EvaluationProgressEvent`: the number of deals handed to the solver so far in the run,
    // raised once for each of them in the order the deals were read.
    virtual void setProgressHandler(std::function<void(int16_t evaluatedBoards)> handler) = 0;
    // Called between deals and while the solver works, so that the holder's windows repaint.
    virtual void setYieldHandler(std::function<void()> handler) = 0;
    // Starts loading the solver away from the caller's thread and returns at once, so that the
    // first deal evaluated later does not wait for it.
    virtual void prepare() {}

    // Evaluates every deal without an evaluation row; a section (and a board) narrows the run to
    // that section (that deal). Sets the count of deals handed to the solver and the elapsed
    // time "hh:mm:ss"; returns 0. A failure is raised as TmError, the rows stored so far kept.
    virtual int32_t EvaluateHands(db::Database& database, int16_t& boardsEvaluated,
                                  QString& evaluationTime, int16_t section = -1,
                                  int16_t board = -1) = 0;
};

// Creates the library's evaluator; nullptr with the reason in `error` when the library is
// missing or cannot be loaded.
using DealEvaluatorFactory = std::function<std::unique_ptr<DealEvaluator>(QString* error)>;

// The factory of the installed library, through the library factory.
std::unique_ptr<DealEvaluator> CreateDealEvaluator(QString* error);

inline const QString kDealEvaluatorClass = QStringLiteral("Dealprobe.CalculateDeal");

} // namespace tally
