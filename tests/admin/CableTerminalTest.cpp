// The terminal on the communication cable: the confirmation, the timers paused around the
// Tallymaker items, and the cable's line handing over to the dialog that waits.

#include "support/TestHarness.h"

#include "admin/CableTerminal.h"
#include "admin/TerminalCable.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tally;
using namespace tmtest;

namespace {

// Counts its calls, so a test can tell a search that found nothing from one that never ran. The
// version is filled in either way.
class FakeSearch final : public TerminalSearch {
public:
    bool detect(QString& version) override {
        ++searches;
        version = "2.4";
        return found;
    }
    bool found = true;
    int searches = 0;
};

class FakeLine final : public CableLine {
public:
    bool terminalPresent() override { return present; }
    bool present = false;
};

// The main loop's two timers, and each opened item with the timers' states as it saw them.
class CableTerminalTest : public testing::Test {
protected:
    QTimer communicationTimer;
    QTimer detectionTimer;
    QStringList seen;
    QWidget owner;
    // Takes references to the owner and the timers, so those members must stay declared above it.
    // The callback stands for opening an item and runs while the item would be open.
    CableTerminal cable{owner,
                        {communicationTimer, detectionTimer,
                         [this](CableItem item, QWidget* over, const QString& version) {
                             EXPECT_EQ(over, &owner);
                             // One line per opened item: item number, communication timer,
                             // detection timer, version. A line ending in "0 0 2.4" means that
                             // both timers were off and the search had given 2.4.
                             seen << QStringLiteral("%1 %2 %3 %4")
                                         .arg(int(item))
                                         .arg(communicationTimer.isActive())
                                         .arg(detectionTimer.isActive())
                                         .arg(version);
                         }}};
    FakeSearch search;
    // Declared after the fake, so the installation ends before the fake is destroyed.
    const TerminalSearch::ScopedInstall m_search{search};
};

TEST_F(CableTerminalTest, CancelOrNoTerminalOpensNothingAndLeavesTheTimers) {
    communicationTimer.start();
    prompts().answerMessage(PromptResult::Cancel);
    cable.updateFirmware();
    // The confirmation comes before the search, so Cancel leaves the count at 0.
    EXPECT_EQ(search.searches, 0);

    // The first Ok confirms the cable question; the second closes the critical box shown when no
    // terminal is found.
    search.found = false;
    prompts().answerMessage(PromptResult::Ok);
    prompts().answerMessage(PromptResult::Ok);
    cable.analysis();
    EXPECT_EQ(prompts().messages().back().icon, PromptIcon::Critical);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(communicationTimer.isActive());
    EXPECT_FALSE(detectionTimer.isActive());
}

TEST_F(CableTerminalTest, TheTimersAreOffDuringTheItemAndComeBackAsTheyWere) {
    // Only one timer runs beforehand, so a restore that simply started both would fail the check
    // on the communication timer.
    detectionTimer.start();
    prompts().answerMessage(PromptResult::Ok);
    cable.analysis();
    cable.secondModelFirmware(); // asks nothing about the cable
    // The second line ends in a blank because that item gets an empty version, having made no
    // search.
    EXPECT_EQ(seen,
              QStringList({QStringLiteral("%1 0 0 2.4").arg(int(CableItem::Analysis)),
                           QStringLiteral("%1 0 0 ").arg(int(CableItem::SecondModelFirmware))}));
    EXPECT_FALSE(communicationTimer.isActive());
    EXPECT_TRUE(detectionTimer.isActive());

    // Reading a terminal leaves the timers running.
    prompts().answerMessage(PromptResult::Ok);
    cable.readLocally();
    // Detection still reads 1 while the item is open; communication reads 0 only because it was
    // never started.
    EXPECT_EQ(seen.last(), QStringLiteral("%1 0 1 ").arg(int(CableItem::ReadTerminal)));
}

// All three windows are plain dialogs that differ in object name alone, so the name must decide
// what starts.
TEST(CableDsrWatch, ALineChangeStartsOnlyTheDialogThatWaits) {
    QDialog other;
    other.setObjectName("frmShowTables");
    QDialog update;
    update.setObjectName("frmUpdateTmaker");
    QDialog read;
    read.setObjectName("frmReadTmaker");
    struct Case {
        int code;
        QWidget* active;
        CableStart start;
    };
    // Code 4 starts something only with a waiting dialog active; code 2 starts nothing even then.
    // A null pointer stands for no active window.
    const Case cases[] = {
        {4, &other, CableStart::Nothing},  {4, nullptr, CableStart::Nothing},
        {2, &update, CableStart::Nothing}, {4, &update, CableStart::Updating},
        {4, &read, CableStart::Reading},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CableDsrWatch::startFor(c.code, c.active), c.start) << c.code;
}

// The line is down at the start, so the first poll reports nothing. Its rise is reported once, and
// the next poll finds the same state. The test calls poll() itself and does not wait for the
// timer.
TEST(CableDsrWatch, OnlyAChangeOfTheLineIsAnEvent) {
    FakeLine line;
    const CableLine::ScopedInstall installed{line};
    CableDsrWatch watch;
    watch.start();
    EXPECT_TRUE(watch.pollTimer().isActive());
    EXPECT_FALSE(watch.poll());
    line.present = true;
    EXPECT_TRUE(watch.poll());
    EXPECT_FALSE(watch.poll());
    watch.stop();
    EXPECT_FALSE(watch.pollTimer().isActive());
}

} // namespace
