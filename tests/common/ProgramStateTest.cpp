/*
 * Checks that ProcessState::resetAll() puts the process-wide ProgramStatus back to its starting
 * values. The fields are first given values that differ from the expected ones, so a field the
 * reset forgot would still show the test's value.
 */
#include "common/ProgramState.h"

#include "platform/ProcessState.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;

TEST(ProgramState, TheProcessResetPutsEveryValueBack) {
    ProgramStatus.ConcurrentInstanceMode = true;
    ProgramStatus.ProgramEnding = true;
    ProgramStatus.ServerConnected = true;
    ProgramStatus.CurrentLanguage = 9;
    ProgramStatus.CryptoReady = true;
    ProgramStatus.VisibleWindowTitles.assign(256, QStringLiteral("Club - Current Ranking"));
    ProgramStatus.VisibleWindowTitleCount = 1;

    ProcessState::resetAll();
    EXPECT_FALSE(ProgramStatus.ConcurrentInstanceMode);
    EXPECT_FALSE(ProgramStatus.ProgramEnding);
    EXPECT_FALSE(ProgramStatus.ServerConnected);
    EXPECT_EQ(ProgramStatus.CurrentLanguage, 0);
    EXPECT_FALSE(ProgramStatus.CryptoReady);
    // The list and its count are separate fields, so the reset has to clear both.
    EXPECT_TRUE(ProgramStatus.VisibleWindowTitles.empty());
    EXPECT_EQ(ProgramStatus.VisibleWindowTitleCount, 0);
}
