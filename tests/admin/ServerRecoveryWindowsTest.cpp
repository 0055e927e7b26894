// The base-station recovery as the administration's windows run it.

#include "admin/ServerRecoveryWindows.h"

#include "AdminFixture.h"
#include "common/WaitWindow.h"
#include "database/SessionHandle.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {
using RecoveryWindows = tmtest::Admin;
} // namespace

TEST_F(RecoveryWindows, TheWaitWindowCountsTheResultsAndTheReportShowsTheOutcome) {
    db::Database& db = open(SessionBuilder().mitchell(2));
    // Two stored results give the recovery two uploads to count.
    for (const int board : {1, 2})
        db.execute(R"(INSERT INTO "ReceivedData" ("Section", "Table", "Round", "Board", "PairNS",
                      "PairEW", "Declarer", "NS/EW", "Contract", "Result", "LeadCard",
                      "Remarks", "Erased") VALUES (1, 1, 1, ?, 1, 1, 1, 'N', '3 NT', '=', '',
                      '', 0))",
                   {board});
    QStringList waitTexts; // what the wait window says as each result reaches the station
    // Replaces the station's handling of command 17 so that the label is read at the moment each
    // result arrives, which is the only time its count can be seen. The reply 7 lets the recovery
    // go on to the next result.
    station().setCommand(17, [&waitTexts](sim::BaseStation&, const Bytes&) {
        const QLabel* label = PreparingLabel();
        waitTexts << (label ? label->text() : QStringLiteral("no wait window"));
        return sim::Reply{7, {}};
    });
    ResetConfirmingPrompts confirming;
    const PromptService::ScopedInstall installed(confirming);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    QString shown;
    // Arranged before the recovery starts, because the report window opens inside that call.
    closeReportWhenShown(shown);

    const RecoveryOutcome outcome = RecoverServerInWindows();
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(waitTexts, QStringList({"Updating score 1 of 2", "Updating score 2 of 2"}));
    EXPECT_EQ(PreparingLabel(), nullptr); // the wait window is closed
    // The window's text has bare line feeds, so the report's line ends are converted in a copy
    // before comparing.
    EXPECT_EQ(shown, QString(outcome.report).replace("\r\n", "\n"));
    EXPECT_TRUE(shown.endsWith("2 scores uploaded.")) << shown.toStdString();
}
