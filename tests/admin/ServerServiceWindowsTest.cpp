// The base station's services as the menu and the administration's windows show them.

#include "admin/ServerServiceWindows.h"
#include "admin/ServerRecoveryWindows.h"

#include "AdminFixture.h"
#include "common/WaitWindow.h"
#include "support/ErrorNumber.h"

#include <QLabel>
#include <functional>
#include <gtest/gtest.h>

using namespace tally;
using sim::FaultKind;

namespace {
using ServiceWindows = tmtest::Admin;
} // namespace

TEST_F(ServiceWindows, TheWaitLabelCountsTheTablesFound) {
    station().tables()[{1, 4}] = {};
    station().tables()[{1, 5}] = {};
    ShowPreparing("Reading tables: ");
    const ServerTableList list = GetServerTablesCounted();
    EXPECT_EQ(list.tables.size(), 2u);
    EXPECT_EQ(PreparingLabel()->text(), "Reading tables: 2");
    HidePreparing();
    // Without a wait window the tables are read all the same.
    EXPECT_EQ(GetServerTablesCounted().tables.size(), 2u);
}

// The reset's outcome reaches the report window, from the menu and from a recovery that the
// reset ended.
TEST_F(ServiceWindows, TheResetOutcomeIsShown) {
    struct Case {
        const char* name;
        std::function<int()> run; // gives the reset's response code
        bool refused;
        QString shown;
    };
    const Case cases[] = {
        {"the menu's reset", [] { return ResetServerInWindows(nullptr).responseCode; }, false,
         "Server reset: OK"},
        {"a refused reset from the menu", [] { return ResetServerInWindows(nullptr).responseCode; },
         true, "Server reset: failed"},
        {"a refused reset before a recovery", [] { return RecoverServerInWindows().responseCode; },
         true, "Server reset: failed"},
    };
    ResetConfirmingPrompts confirming;
    const PromptService::ScopedInstall installed(confirming);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useByteProtocol();
        if (c.refused)
            inject(FaultKind::ForceResponse, 1, 1, 4);
        tmtest::prompts().answerMessage(PromptResult::Yes);
        QString shown;
        closeReportWhenShown(shown);
        EXPECT_EQ(c.run(), c.refused ? 4 : 7);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(ServiceWindows, TheHandRecordsListingIsShownAfterTheWaitWindow) {
    station().tables()[{1, 4}].group = 2;
    station().memory().deals[{2, 1}] = Bytes(13, 0x1B);
    QStringList waitTexts; // what the wait window says while the groups are asked
    const sim::BaseStation::Command standard = station().command(28);
    station().setCommand(28, [&waitTexts, standard](sim::BaseStation& s, const Bytes& command) {
        const QLabel* label = PreparingLabel();
        waitTexts << (label ? label->text() : QStringLiteral("no wait window"));
        return standard(s, command);
    });
    QString shown;
    closeReportWhenShown(shown);
    const HandRecordListing listing = ShowHandRecordsInServer(nullptr);
    EXPECT_EQ(waitTexts, QStringList{"Retrieving hand records..."});
    EXPECT_EQ(PreparingLabel(), nullptr);
    EXPECT_TRUE(listing.text.startsWith("Group 2, board 1\r\n")) << listing.text.toStdString();
    EXPECT_EQ(shown, QString(listing.text).replace("\r\n", "\n")); // as the text box holds it

    // A table without a group stops the listing with an error; the wait window is closed.
    station().tables()[{1, 6}].group = 0;
    EXPECT_EQ(tmtest::errorNumberOf([] { ShowHandRecordsInServer(nullptr); }),
              ErrorNumber::SubscriptOutOfRange);
    EXPECT_EQ(PreparingLabel(), nullptr);
}
