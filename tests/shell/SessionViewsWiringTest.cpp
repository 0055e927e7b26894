#include "ShellFixture.h"

#include "session/ReadPassServices.h"
#include "session/ReceivedResults.h"
#include "shell/MainWindowSessionViews.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tally;
using namespace tmtest;

namespace {

class SessionViewsWiring : public ShellTest {};

// A result the read pass stored reaches the main window's list when the pass ends.
TEST_F(SessionViewsWiring, TheEndOfAReadPassShowsWhatItStored) {
    openSession(SessionBuilder().mitchell(2));
    MainWindowSessionViews displays(window);
    displays.fillReceivedDataList();
    ASSERT_EQ(c.lvwReceivedData->topLevelItemCount(), 0);

    ReceivedResult result;
    result.Section = SectionId{1};
    result.Table = 1;
    result.Round = 1;
    result.Board = 1;
    result.Contract = "4 S";
    result.Result = "=";
    result.Direction = "N";
    StoreReceivedResult(result);
    ReadPassViews::current().formatMonitorGrids();
    ReadPassViews::current().refreshResultDisplays();
    EXPECT_EQ(c.lvwReceivedData->topLevelItemCount(), 1);
}

} // namespace
