// The terminal on the communication cable: the confirmation, the timers paused around the
// Tallymaker items, and the cable's line handing over to the dialog that waits.

#include "ShellFixture.h"

#include "admin/TerminalCable.h"
#include "shell/CableTerminal.h"
#include "shell/DialogLauncher.h"

#include <QAction>
#include <QDialog>

using namespace tally;
using namespace tmtest;

namespace {

// Puts fakes in place of the terminal search, the cable's line and the dialog launcher, and checks
// what menu items and line changes lead to. A Tallymaker item may ask for confirmation, search for
// a terminal and then launch its dialog; the launcher fake notes the state of both timers at that
// moment, which is the only view of them while an item runs. The watch tests need no window: one
// asks directly which dialog a line change starts, the other polls a fake line.
class FakeSearch final : public TerminalSearch {
public:
    // The version is filled in even when nothing is found, so the caller has to go by the returned
    // value. The count lets a test tell a search that failed from one that never began.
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

// The timers' states as each launch saw them.
class TimerRecordingLauncher final : public DialogLauncher {
public:
    explicit TimerRecordingLauncher(MainLoop& loop) : m_loop(loop) {}
    void launch(Launch what, QWidget*, const QString& argument) override {
        // Gives a text such as "N 0 0 2.4": the launch's number, the communication timer, the
        // detection timer, the argument. An empty argument leaves a blank at the end, which the
        // expected texts need too.
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(int(what))
                    .arg(m_loop.communicationTimer().isActive())
                    .arg(m_loop.detectionTimer().isActive())
                    .arg(argument);
    }
    QStringList seen;

private:
    MainLoop& m_loop;
};

class CableTerminalTest : public ShellTest {
protected:
    void trigger(const char* group, int index) {
        window.menuItem(QLatin1String(group), index)->trigger();
    }
    MainLoop& loop = window.loop();
    FakeSearch search;
    // Declared after the fake it installs, so it is destroyed first and the fake outlives its
    // installation; the launcher below follows the same order.
    const TerminalSearch::ScopedInstall m_search{search};
    TimerRecordingLauncher launcher{loop};
    const DialogLauncher::ScopedInstall m_launcher{launcher};
};

TEST_F(CableTerminalTest, CancelOrNoTerminalOpensNothingAndLeavesTheTimers) {
    loop.communicationTimer().start();
    prompts().answerMessage(PromptResult::Cancel);
    trigger("mnuTallymaker", 0);
    EXPECT_EQ(search.searches, 0);

    search.found = false;
    // Two answers: one for the confirmation, one for the critical message that follows the failed
    // search.
    prompts().answerMessage(PromptResult::Ok);
    prompts().answerMessage(PromptResult::Ok);
    trigger("mnuTallymaker", 1);
    EXPECT_EQ(prompts().messages().back().icon, PromptIcon::Critical);
    EXPECT_TRUE(launcher.seen.isEmpty());
    EXPECT_TRUE(loop.communicationTimer().isActive());
    EXPECT_FALSE(loop.detectionTimer().isActive());
}

TEST_F(CableTerminalTest, TheTimersAreOffDuringTheItemAndComeBackAsTheyWere) {
    // Only one of the two timers runs beforehand, so the checks can tell restoring them from
    // simply starting both.
    loop.detectionTimer().start();
    prompts().answerMessage(PromptResult::Ok);
    trigger("mnuTallymaker", 1);
    trigger("mnuTallymaker", 3); // asks nothing about the cable
    EXPECT_EQ(launcher.seen,
              QStringList({QStringLiteral("%1 0 0 2.4").arg(int(Launch::TerminalAnalysis)),
                           QStringLiteral("%1 0 0 ").arg(int(Launch::SecondModelFirmware))}));
    EXPECT_FALSE(loop.communicationTimer().isActive());
    EXPECT_TRUE(loop.detectionTimer().isActive());

    // Reading a terminal leaves the timers running.
    prompts().answerMessage(PromptResult::Ok);
    trigger("mnuSession", 9);
    // The middle 1 is the detection timer, still running during this launch; the communication
    // timer was never started in this test.
    EXPECT_EQ(launcher.seen.last(), QStringLiteral("%1 0 1 ").arg(int(Launch::ReadTerminal)));
}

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
    // Both conditions must hold: code 4 starts nothing for another dialog or for none, and code 2
    // starts nothing even with the update dialog active. The dialogs are told apart by their
    // object names.
    const Case cases[] = {
        {4, &other, CableStart::Nothing},  {4, nullptr, CableStart::Nothing},
        {2, &update, CableStart::Nothing}, {4, &update, CableStart::Updating},
        {4, &read, CableStart::Reading},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CableDsrWatch::startFor(c.code, c.active), c.start) << c.code;
}

TEST(CableDsrWatch, OnlyAChangeOfTheLineIsAnEvent) {
    FakeLine line;
    const CableLine::ScopedInstall installed{line};
    CableDsrWatch watch;
    watch.start();
    EXPECT_TRUE(watch.pollTimer().isActive());
    // The line is still as it was at start(), so the first poll sees no change; after the switch
    // to present just one poll reports it.
    EXPECT_FALSE(watch.poll());
    line.present = true;
    EXPECT_TRUE(watch.poll());
    EXPECT_FALSE(watch.poll());
    watch.stop();
    EXPECT_FALSE(watch.pollTimer().isActive());
}

} // namespace
