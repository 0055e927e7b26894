#pragma once

// Deal analysis: has the deal evaluation library fill HandEvaluation for the deals of
// HandRecord. A full analysis with progress in the main window's status bar, the silent
// analysis of one deal, and the analysis of a session's deals that have no evaluation yet.

#include "database/DealEvaluationLibrary.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace tally {

class AppUploadServices;

// Holds the library object of one full analysis and receives its progress.
class clsAnalyseHandRecord {
public:
    explicit clsAnalyseHandRecord(DealEvaluatorFactory createEvaluator = CreateDealEvaluator);

    std::unique_ptr<DealEvaluator> eval;

    // Asks before overwriting, runs the evaluation with progress in the status bar and sets the
    // message to text 1140. Raises TmError, leaving the status bar as it stood.
    void AnalyseHandRecordsWithProgressIndication(QString& message);

private:
    void ConfirmOverwriteAnalysis();
    void eval_EvaluationProgressEvent(int16_t evaluatedBoards);

    DealEvaluatorFactory m_createEvaluator;
};

// The full analysis of every deal; the message becomes text 1140 with the count and time, and
// stays as it was when the analysis failed (then an error-log line and one error box).
void AnalyseHandRecords(QString& message,
                        const DealEvaluatorFactory& createEvaluator = CreateDealEvaluator);

// The analysis of one deal, silent: a failure is one error-log line naming section and board.
void HandEval(int16_t section, int16_t board,
              const DealEvaluatorFactory& createEvaluator = CreateDealEvaluator);
// The same with a library object the caller holds.
void HandEval(int16_t section, int16_t board, DealEvaluator& evaluator);

// Analyses, one by one, the deals of the session (by GUID) without an evaluation row; a section
// narrows to it, a section and board to that deal (0 for all). With `status`, the counting lines
// go to the app upload status window. Database errors go to the caller.
void AnalyseMissingBoards(AppUploadServices* status, const QString& sessionGuid, int16_t section,
                          int16_t board,
                          const DealEvaluatorFactory& createEvaluator = CreateDealEvaluator);

} // namespace tally
