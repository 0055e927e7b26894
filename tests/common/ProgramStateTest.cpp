#include "common/ProgramState.h"

#include "platform/ProcessState.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;

TEST(ProgramState, TheProcessResetPutsEveryValueBack) {
    Program.ConcurrentInstanceMode = true;
    Program.ProgramEnding = true;
    Program.ServerConnected = true;
    Program.CurrentLanguage = 9;
    Program.CryptoReady = true;
    Program.VisibleWindowTitles.assign(256, QStringLiteral("Club - Current Ranking"));
    Program.VisibleWindowTitleCount = 1;

    ProcessState::resetAll();
    EXPECT_FALSE(Program.ConcurrentInstanceMode);
    EXPECT_FALSE(Program.ProgramEnding);
    EXPECT_FALSE(Program.ServerConnected);
    EXPECT_EQ(Program.CurrentLanguage, 0);
    EXPECT_FALSE(Program.CryptoReady);
    EXPECT_TRUE(Program.VisibleWindowTitles.empty());
    EXPECT_EQ(Program.VisibleWindowTitleCount, 0);
}
