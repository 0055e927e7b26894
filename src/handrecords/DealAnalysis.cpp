/*
 * Runs the deal evaluation on the open session's database: for all hand records with progress in
 * the main window, for a single deal, or for the deals of a session that still lack results. The
 * full run first asks about results already stored, and reports a failure in the error log and in
 * a box. HandEval only logs a failure, which lets AnalyseMissingBoards call it deal after deal and
 * carry on past one that fails.
 */
#include "handrecords/DealAnalysis.h"

#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionsDialog.h"
#include "platform/Error.h"
#include "platform/LongStep.h"
#include "platform/PromptService.h"
#include "platform/WindowWait.h"

#include <functional>
#include <utility>
#include <vector>

namespace tally {

namespace {

constexpr int kStatusPanel = 2;
const QString kCountSeparator = QStringLiteral(".....");
const QString kLineBreak = QStringLiteral("\r\n");

// Turns a missing evaluator into an error that the callers log. An empty factory and a factory
// that returns null end the same way; the factory's own reason, if it gave one, replaces the
// general sentence.
std::unique_ptr<DealEvaluator> makeEvaluator(const DealEvaluatorFactory& factory,
                                             const QString& procedure) {
    QString reason;
    std::unique_ptr<DealEvaluator> evaluator = factory ? factory(&reason) : nullptr;
    if (!evaluator)
        throw TmError(ErrorNumber::CannotCreateObject,
                      (reason.isEmpty() ? QStringLiteral("The deal evaluation library is missing.")
                                        : reason) +
                          QLatin1Char(' ') + GetText(1141),
                      procedure);
    return evaluator;
}

} // namespace

clsAnalyseHandRecord::clsAnalyseHandRecord(DealEvaluatorFactory createEvaluator)
    : m_createEvaluator(std::move(createEvaluator)) {}

void clsAnalyseHandRecord::AnalyseHandRecordsWithProgressIndication(QString& message) {
    // Made before the question below, so that a missing library ends the run before any stored
    // result can be deleted.
    eval = makeEvaluator(m_createEvaluator, QStringLiteral("AnalyseHandRecords"));
    // Asked before the analysis begins: the results are read while the question stands.
    ConfirmOverwriteAnalysis();
    const LongStep step(StepKind::DealAnalysis);
    // The handler holds a pointer to this object, so the evaluator must not report progress after
    // the object is gone.
    eval->setProgressHandler([this](int16_t boards) { eval_EvaluationProgressEvent(boards); });
    // The window paints and the timers tick; the director's input waits for the end.
    eval->setYieldHandler([] { WindowWait::yieldOnce(WaitKind::DealAnalysis); });

    // Read before the first overwrite, because the last step puts this text back.
    const QString previousStatus = StatusPanelText(kStatusPanel);
    SetStatusPanelText(kStatusPanel, GetText(2487));
    db::Database& database = OpenSession.SessionDatabase;
    // The full length of the bar is the number of hand records; the progress handler moves it by
    // the number of boards evaluated.
    const int deals =
        database.lookup(QStringLiteral(R"(SELECT COUNT(*) FROM "HandRecord")")).toInt32();
    ShowStatusProgressBar(deals);

    int16_t count = 0;
    QString time;
    // No single deal is named: -1 stands where evaluateOne passes a section and a board. The count
    // and the time come back through the arguments and fill %h and %t in the message.
    eval->EvaluateHands(database, count, time, -1, -1);

    SetStatusPanelText(kStatusPanel, GetText(2488));
    message = ReplaceAll(ReplaceAll(GetText(1140), QStringLiteral("%h"), QString::number(count)),
                         QStringLiteral("%t"), time);
    WriteProgramLog(message);
    HideStatusProgressBar();
    SetStatusPanelText(kStatusPanel, previousStatus);
}

// The answer decides only whether old rows are deleted, not whether the analysis runs: the method
// returns nothing, and any answer but Yes leaves the rows in place. Yes empties the table for
// every section.
void clsAnalyseHandRecord::ConfirmOverwriteAnalysis() {
    db::Database& database = OpenSession.SessionDatabase;
    // A null answer means that the table has no row; one row is enough to know, hence the limit.
    const bool anyRow =
        !database.lookup(QStringLiteral(R"(SELECT 1 FROM "HandEvaluation" LIMIT 1)")).isNull();
    if (!anyRow)
        return;
    // Yes drops the makeable contracts stored, imported ones among them.
    if (PromptService::current().message({GetText(1161), QString(), PromptButtons::YesNo,
                                          PromptIcon::Question, 1, 2}) == PromptResult::Yes)
        database.execute(QStringLiteral(R"(DELETE FROM "HandEvaluation")"));
}

void clsAnalyseHandRecord::eval_EvaluationProgressEvent(int16_t evaluatedBoards) {
    SetStatusProgressValue(evaluatedBoards);
}

// Errors of the full run end here and do not reach the caller. If the evaluation fails, `message`
// keeps what the caller put in it, since it is assigned only afterwards.
void AnalyseHandRecords(QString& message, const DealEvaluatorFactory& createEvaluator) {
    const auto fail = [](long number, const QString& description) {
        WriteErrorLog(QStringLiteral("ETID=AnalyseHandRecords; ErrNr=%1; ErrDesc=%2")
                          .arg(number)
                          .arg(description));
        MsgBox(QStringLiteral("An error occurred while analysing the hand records. See error log "
                              "file for error description."),
               PromptButtons::Ok, PromptIcon::Critical);
    };
    try {
        clsAnalyseHandRecord analysis(createEvaluator);
        analysis.AnalyseHandRecordsWithProgressIndication(message);
    } catch (const TmError& error) {
        fail(error.number(), error.description());
    } catch (const std::exception& error) {
        // A standard exception carries no error number of this program, so it is logged under
        // AutomationError.
        fail(ErrorNumber::AutomationError, QString::fromLocal8Bit(error.what()));
    }
}

namespace {

// Runs one step of HandEval; a failure is its error-log line.
void handEvalStep(int16_t section, int16_t board, const std::function<void()>& step) {
    const auto fail = [section, board](long number, const QString& description) {
        WriteErrorLog(QStringLiteral("ETID=HandEval; Section=%1; Board=%2; ErrNr=%3; ErrDesc=%4")
                          .arg(section)
                          .arg(board)
                          .arg(number)
                          .arg(description));
    };
    // Returns normally after a failure too, and shows no box, so a loop over many deals is not
    // held up by one of them.
    try {
        step();
    } catch (const TmError& error) {
        fail(error.number(), error.description());
    } catch (const std::exception& error) {
        fail(ErrorNumber::AutomationError, QString::fromLocal8Bit(error.what()));
    }
}

// EvaluateHands hands back a count and a time; for a single deal both are dropped.
void evaluateOne(int16_t section, int16_t board, DealEvaluator& evaluator) {
    int16_t count = 0;
    QString time;
    evaluator.EvaluateHands(OpenSession.SessionDatabase, count, time, section, board);
}

} // namespace

void HandEval(int16_t section, int16_t board, const DealEvaluatorFactory& createEvaluator) {
    // The evaluator is made inside the step, so that a missing library is logged with the section
    // and board like any other failure. It lives for this one deal.
    handEvalStep(section, board, [&] {
        const std::unique_ptr<DealEvaluator> evaluator =
            makeEvaluator(createEvaluator, QStringLiteral("HandEval"));
        evaluateOne(section, board, *evaluator);
    });
}

// Uses the caller's evaluator and leaves it alive, so one can serve many deals.
void HandEval(int16_t section, int16_t board, DealEvaluator& evaluator) {
    handEvalStep(section, board, [&] { evaluateOne(section, board, evaluator); });
}

void AnalyseMissingBoards(AppUploadServices* status, const QString& sessionGuid, int16_t section,
                          int16_t board, const DealEvaluatorFactory& createEvaluator) {
    // The left join keeps hand records that have no evaluation row and gives nulls for its
    // columns. The test on NorthSpades therefore finds those deals, and also rows stored without
    // that value.
    QString sql = QStringLiteral(
        R"(SELECT hr."Section", hr."Board" FROM "HandRecord" hr )"
        R"(INNER JOIN "Section" s ON hr."Section"=s."ID" )"
        R"(INNER JOIN "Session" ss ON s."Session"=ss."ID" )"
        R"(LEFT JOIN "HandEvaluation" he ON hr."Section"=he."Section" AND hr."Board"=he."Board" )"
        R"(WHERE ss."GUID"=? AND he."NorthSpades" IS NULL)");
    db::Params params{sessionGuid};
    // Zero means no filter, and the board counts only together with a section: section 0 with
    // board 7 still takes the whole session, section 2 with board 7 just that board.
    if (section != 0) {
        sql += QStringLiteral(R"( AND hr."Section"=?)");
        params << section;
        if (board != 0) {
            sql += QStringLiteral(R"( AND hr."Board"=?)");
            params << board;
        }
    }
    sql += QStringLiteral(R"( ORDER BY hr."Section", hr."Board")");
    // Collected in full first, so that the query's recordset is gone before the evaluations begin.
    std::vector<std::pair<int16_t, int16_t>> deals;
    {
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(sql, params);
        for (; !rows.eof(); rows.moveNext())
            deals.emplace_back(rows[QStringLiteral("Section")].toInt16(),
                               rows[QStringLiteral("Board")].toInt16());
    }
    if (deals.empty())
        return;

    const QString counting = GetText(759) + kCountSeparator;
    // The status is optional; without it the same deals are evaluated with no report.
    if (status)
        status->updateStatus(true, counting + QLatin1Char('0'), {}, false);
    int done = 0;
    for (const auto& [dealSection, dealBoard] : deals) {
        // The second text repeats what the previous call passed first: for the third deal `done`
        // is 2, so the texts end in 3 and 2.
        if (status)
            status->updateStatus(true, counting + QString::number(done + 1),
                                 counting + QString::number(done), false);
        // Raised before the evaluation, so a deal that fails is counted as well.
        ++done;
        HandEval(dealSection, dealBoard, createEvaluator);
    }
    if (status)
        status->updateStatus(true, counting + GetText(760) + kLineBreak,
                             counting + QString::number(done), false);
}

} // namespace tally
