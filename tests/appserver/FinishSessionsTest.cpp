/*
 * Checks that finishing without a GUID covers the sessions shown in the app, each with its own
 * log-on, and that a session not shown causes no request and no log line, even when it is named.
 */
#include "PublicationFixture.h"
#include "appserver/FinishAppSessions.h"

namespace tally {
namespace {

using tmtest::PublicationTest;

class FinishSessions : public PublicationTest {
protected:
    AppSessionFinish finish{communicator, status, backgroundConnector()};
};

TEST_F(FinishSessions, EachSessionShownInTheAppOverItsOwnConnectionInIdOrder) {
    finish.FinishAppSessions(false, "");
    EXPECT_EQ(operations(),
              QStringList({"IsSessionAlive", "FinishSession", "IsSessionAlive", "FinishSession"}));
    EXPECT_EQ(appLog(), QStringList({"Finish session; GUID={G1}; success=True",
                                     "Finish session; GUID={G2}; success=True"}));
}

TEST_F(FinishSessions, NothingForASessionNotShownInTheApp) {
    finish.FinishAppSessions(false, "{G3}");
    // With no session shown, the empty GUID has nothing left to select.
    OpenSession.SessionDatabase.execute(R"(UPDATE "Session" SET "ShowInApp"=0)");
    finish.FinishAppSessions(false, "");
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_TRUE(appLog().isEmpty());
}

} // namespace
} // namespace tally
