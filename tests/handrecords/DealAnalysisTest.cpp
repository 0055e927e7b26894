/*
 * Checks the deal analysis against a fake evaluator, so that messages, progress, status lines and
 * log entries can be compared exactly without the real library. The fixture opens a new session
 * database with four deals in three sections and hands each analysis a factory, either one that
 * builds the fake or one that fails like a missing library. The fake fills the evaluation table
 * and writes its calls to a log owned by the fixture, because the evaluator itself belongs to the
 * analysis and cannot be asked afterwards.
 */
#include "handrecords/DealAnalysis.h"

#include "common/MainWindowStatus.h"
#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "database/SessionsDialog.h"
#include "fixtures/DealFixture.h"
#include "support/MainWindowStandIn.h"
#include "support/TestHarness.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace tally {
namespace {

// Evaluates like the library as far as the analysis can see: one row for each deal without
// one, a progress event for each.
class FakeEvaluator final : public DealEvaluator {
public:
    struct Log {
        std::vector<std::pair<int, int>> calls; // section and board passed
        QProgressBar* bar = nullptr;
        std::vector<int> barValues; // the progress bar after each event
    };
    explicit FakeEvaluator(Log& log) : m_log(log) {}
    void setProgressHandler(std::function<void(int16_t)> handler) override {
        m_progress = std::move(handler);
    }
    void setYieldHandler(std::function<void()>) override {}
    int32_t EvaluateHands(db::Database& database, int16_t& count, QString& time, int16_t section,
                          int16_t board) override {
        // The arguments are only recorded. Whatever section and board are asked for, the loop
        // below fills in every deal that lacks a row, which the tests' row counts take into
        // account.
        m_log.calls.emplace_back(section, board);
        db::Recordset rows = database.openForwardOnly(
            R"(SELECT hr."Section", hr."Board" FROM "HandRecord" hr LEFT JOIN "HandEvaluation" he )"
            R"(ON hr."Section"=he."Section" AND hr."Board"=he."Board" WHERE he."Section" IS NULL)");
        int16_t n = 0;
        for (; !rows.eof(); rows.moveNext()) {
            database.execute(R"(INSERT INTO "HandEvaluation" ("Section","Board","NorthSpades"))"
                             R"( VALUES (?,?,7))",
                             {rows["Section"].toInt16(), rows["Board"].toInt16()});
            if (m_progress) {
                m_progress(++n);
                if (m_log.bar)
                    m_log.barValues.push_back(m_log.bar->value());
            }
        }
        count = n;
        time = "00:01:05";
        return 0;
    }

private:
    Log& m_log;
    std::function<void(int16_t)> m_progress;
};

// Records status lines as pairs of new and previous text. The other overrides do nothing, or
// report success or an empty list.
class StatusRecorder final : public AppUploadServices {
public:
    std::vector<std::pair<QString, QString>> lines; // new text, old text
    void updateStatus(bool, const QString& newText, const QString& oldText, bool) override {
        lines.emplace_back(newText, oldText);
    }
    void showStatusWindow(QWidget*) override {}
    void startTimerToUnload() override {}
    bool initializeCommunication(const QString&, const QString&, int16_t) override { return true; }
    void uploadNewSession(const QString&, bool) override {}
    bool uploadBoardResults(const QString&) override { return true; }
    bool uploadHandRecords(const QString&) override { return true; }
    void analyseMissingBoards(const QString&) override {}
    bool uploadBoardAnalysis(const QString&) override { return true; }
    QVariantList sessionRankings(const QString&) override { return {}; }
    AppRequestOutcome updateSessionRankings(const QString&, const QString&, const QString&,
                                            const QVariantList&) override {
        return {.accepted = true};
    }
    QVariantList boardPercentages(const QString&) override { return {}; }
    bool updateBoardPercentages(const QString&, const QString&, const QString&,
                                const QVariantList&) override {
        return true;
    }
    void finishAppSessions(const QString&) override {}
};

class DealAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenSession.SessionDatabase = db::Database::create(tmtest::tempRoot() + "/session.tsd");
        tmtest::CreateDealTables(OpenSession.SessionDatabase);
        const QStringList deals = tmtest::DealerFixtureDeals(tmtest::sourceDir());
        // Session {S1}: sections 1 and 2; session {S2}: section 3.
        const int rows[][2] = {{1, 1}, {1, 2}, {2, 1}, {3, 1}};
        for (int i = 0; i < 4; ++i)
            tmtest::AddDeal(OpenSession.SessionDatabase, rows[i][0], rows[i][1], deals[i]);

        log.bar = main.progress();
        main.bar()->panel(2)->setText("Reading");
    }
    // The fake keeps a reference to log and the lambda captures this, so neither may be used after
    // the fixture is gone.
    DealEvaluatorFactory fake() {
        return [this](QString*) { return std::make_unique<FakeEvaluator>(log); };
    }
    // Fails the way the analysis expects of a factory: null, with the reason in error. The pointer
    // is written without a check, so the caller has to supply one.
    static DealEvaluatorFactory missing() {
        return [](QString* error) -> std::unique_ptr<DealEvaluator> {
            *error = "libdealprobe.so cannot be loaded";
            return nullptr;
        };
    }
    int evaluations() {
        return OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "HandEvaluation")")
            .toInt32();
    }
    // Marks a row as older than the analysis: NorthSpades is 9 here and 7 in rows from the fake.
    void evaluate(int section, int board) {
        OpenSession.SessionDatabase.execute(
            R"(INSERT INTO "HandEvaluation" ("Section","Board","NorthSpades") VALUES (?,?,9))",
            {section, board});
    }
    static QString logFile(const char* name) {
        return tmtest::readTextFile(GetLogFileLocation() + "/" + name);
    }

    FakeEvaluator::Log log;
    tmtest::MainWindowStandIn main;
};

TEST_F(DealAnalysisTest, AnswerNoKeepsRowsAndCountsOnlyNewOnes) {
    evaluate(1, 1);
    tmtest::prompts().answerMessage(PromptResult::No);
    QString message = "before";
    AnalyseHandRecords(message, fake());
    EXPECT_EQ(message, "3 hand records analysed in 00:01:05.");
    EXPECT_EQ(
        OpenSession.SessionDatabase
            .lookup(R"(SELECT "NorthSpades" FROM "HandEvaluation" WHERE "Section"=1 AND "Board"=1)")
            .toInt32(),
        9);
    EXPECT_TRUE(logFile("TMProLog.log").contains(message));
    // One call covers everything: -1 for both section and board reaches the evaluator, instead of
    // one call per board.
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{-1, -1}}));
    EXPECT_EQ(log.barValues, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(main.progress()->maximum(), 4); // every deal of every section
    EXPECT_EQ(main.bar()->panel(2)->text(), "Reading");
    EXPECT_TRUE(main.progress()->isHidden());
    EXPECT_EQ(tmtest::prompts().messages().size(), 1u);
}

TEST_F(DealAnalysisTest, AnswerYesDeletesEveryEvaluationRow) {
    evaluate(1, 1);
    // This second row lies in the other session, {S2}, so the count of 4 shows that the deletion
    // covers the whole database.
    evaluate(3, 1);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    QString message;
    AnalyseHandRecords(message, fake());
    EXPECT_EQ(message, "4 hand records analysed in 00:01:05.");
    EXPECT_EQ(OpenSession.SessionDatabase
                  .lookup(R"(SELECT COUNT(*) FROM "HandEvaluation")"
                          R"( WHERE "NorthSpades"=9)")
                  .toInt32(),
              0);
}

TEST_F(DealAnalysisTest, MissingLibraryGivesOneErrorBoxOrOneLogLine) {
    QString message = "before";
    tmtest::prompts().answerMessage(PromptResult::Ok);
    AnalyseHandRecords(message, missing());
    EXPECT_EQ(message, "before");
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(logFile("ErrLog.log").contains("ETID=AnalyseHandRecords; ErrNr=429"));

    // Removes the box of the first call, so the next checks see only what HandEval does: no box,
    // and one log line with its section and board.
    tmtest::prompts().clear();
    HandEval(2, 7, missing());
    EXPECT_TRUE(tmtest::prompts().messages().empty());
    EXPECT_EQ(logFile("ErrLog.log").count("ETID=HandEval; Section=2; Board=7; ErrNr=429"), 1);
}

TEST_F(DealAnalysisTest, MissingBoardsCountInTheStatusWindow) {
    StatusRecorder status;
    evaluate(1, 1);
    // Board 3 joins board 2 of section 1 and board 1 of section 2 as missing in {S1}; section 3
    // belongs to {S2} and must not be asked for.
    tmtest::AddDeal(OpenSession.SessionDatabase, 1, 3,
                    tmtest::HoldingsOfDeal(tmtest::DealerFixtureDeals(tmtest::sourceDir())[5]));
    AnalyseMissingBoards(&status, "{S1}", 0, 0, fake());
    const QString c = "Analyzing boards.....";
    // Each pair after the first carries the line before it as the old text. The number rises once
    // per board asked for, from 0 to 3, not once per row the fake adds.
    EXPECT_EQ(status.lines, (std::vector<std::pair<QString, QString>>{{c + "0", ""},
                                                                      {c + "1", c + "0"},
                                                                      {c + "2", c + "1"},
                                                                      {c + "3", c + "2"},
                                                                      {c + "done\r\n", c + "3"}}));
    // The fake's first call already fills in all the missing rows, yet three calls are expected:
    // the boards have to be picked out before the first evaluation, not looked up between calls.
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{1, 2}, {1, 3}, {2, 1}}));
    // One row from evaluate() plus four from the fake: boards 2 and 3 of section 1, and one each
    // in sections 2 and 3.
    EXPECT_EQ(evaluations(), 5); // the fake fills in session 2's deal as well

    status.lines.clear();
    log.calls.clear();
    // Nothing is missing now, so not even the line with 0 is written.
    AnalyseMissingBoards(&status, "{S1}", 0, 0, fake());
    EXPECT_TRUE(status.lines.empty());
    EXPECT_TRUE(log.calls.empty());
}

} // namespace
} // namespace tally
