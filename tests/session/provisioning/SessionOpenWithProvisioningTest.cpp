// The open of the session database with the real section table, table groups and board counts.

#include "common/SectionAppFlags.h"
#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "database/SessionOpen.h"
#include "database/SessionOpenHooks.h"
#include "database/UpdatedBoards.h"
#include "fixtures/SessionBuilder.h"
#include "platform/SettingsStore.h"
#include "session/LiveSessionState.h"
#include "session/ProvisioningFixture.h"
#include "session/RoundBoards.h"
#include "session/SectionTable.h"
#include "session/provisioning/ProvisioningServices.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;
using namespace tally::db;

// Opens built session files through ContinueSession with the provisioning services installed, and
// checks the state the open leaves in RunningSession, OpenSession, the log file and the database
// itself. Both tests prepare their file or the shared state first, since the open is what analyses
// and resets them. RunningSession is global, so what one session leaves there must not reach the
// next.
TEST(SessionOpenWithProvisioning, BuildsTheSectionTableAndCorrectsTheSitout) {
    tmtest::ProvisioningServicesInstalled services;
    SettingsStore::save("WTCP", "Settings", "AskForSitoutPair", "yes");
    // A Howell whose round-1 table 2 (NS 2 against EW 7) was left empty, and a one-round
    // Mitchell with an empty table, where there is no round 2 to find the sit-out in.
    const QString file = tmtest::SessionBuilder().howell(4).mitchell(3, 2, 1).build();
    {
        // This connection lives only in the inner block, so it is gone before ContinueSession
        // opens the same file.
        Database db = Database::open(file);
        db.execute(R"(UPDATE "RoundData" SET "NSPair"=0, "EWPair"=0
                      WHERE "Section"=1 AND "Table"=2 AND "Round"=1)");
        db.execute(R"(UPDATE "RoundData" SET "NSPair"=0, "EWPair"=0
                      WHERE "Section"=2 AND "Table"=3 AND "Round"=1)");
    }
    QString path = file;
    ContinueSession(path);
    ASSERT_TRUE(OpenSession.SessionOpen);

    EXPECT_EQ(RunningSession.SectionTable[1].Letter, "A");
    EXPECT_EQ(RunningSession.SectionTable[1].Winners, 1);
    EXPECT_EQ(RunningSession.SectionTable[2].Winners, 2);
    EXPECT_EQ(RunningSession.SectionTable[2].Group, 1); // groups filled in as one (GroupSections)
    // Round 7 is the last round of a four-table Howell, so the counts reach to the end of the
    // movement.
    EXPECT_EQ(RunningSession.RoundBoardCount(1, 4, 7), 2);
    // The board is entered for section 1 and found for section 2, because both sections were put
    // into group 1.
    OpenSession.UpdatedBoards->AddBoardNumber(1, 3);
    EXPECT_TRUE(OpenSession.UpdatedBoards->BoardNumberExists(2, 3));

    const QString log = tmtest::readTextFile(GetLogFileLocation() + "/TMProLog.log");
    EXPECT_TRUE(log.contains("Sitout analysis for section A: 1 winner, pair NS -> 2\r\n"));
    EXPECT_TRUE(log.contains("Sitout analysis for section B: 2 winners, no sitout found\r\n"));
    // The correction is written to the file, not just logged: the NS pair set to 0 above is 2
    // again. This lookup needs the session still open, so it stands before the close.
    EXPECT_EQ(OpenSession.SessionDatabase
                  .lookup(R"(SELECT "NSPair" FROM "RoundData"
                             WHERE "Section"=1 AND "Table"=2 AND "Round"=1)")
                  .toInt32(),
              2);

    CloseSessionDatabase();
    EXPECT_TRUE(RunningSession.RoundBoardCount.empty());
}

TEST(SessionOpenWithProvisioning, NoTableOfTheNewSessionGoesOnWithTheOldOnesPlay) {
    tmtest::ProvisioningServicesInstalled services;
    // Planted before the open with three nonzero values, so the zeros expected below can only come
    // from the open clearing the entry.
    RunningSession.TablePlayState(SectionId(1), 2) = {3, 5, 12};
    QString path = tmtest::SessionBuilder().mitchell(3).build();
    ContinueSession(path);
    ASSERT_TRUE(OpenSession.SessionOpen);
    const TablePlayEntry entry = RunningSession.TablePlayState(SectionId(1), 2);
    EXPECT_EQ(entry.Round, 0);
    EXPECT_EQ(entry.Board, 0);
    EXPECT_EQ(entry.NextItem, 0);
}
