// The terminal on the communication cable: the confirmation, the timers paused around the
// Tallymaker items, and the cable's line handing over to the dialog that waits.

#include "ShellFixture.h"

#include "shell/CableTerminal.h"
#include "shell/DialogLauncher.h"

#include <QAction>
#include <QDialog>

using namespace tally;
using namespace tmtest;

namespace {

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

class FakeLines final : public CableLines {
public:
    bool dsr() override { return line; }
    bool line = false;
};

// The timers' states as each launch saw them.
class TimerRecordingLauncher final : public DialogLauncher {
public:
    explicit TimerRecordingLauncher(MainLoop& loop) : m_loop(loop) {}
    void launch(Launch what, QWidget*, const QString& argument) override {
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
    prompts().answerMessage(PromptResult::Ok);
    prompts().answerMessage(PromptResult::Ok);
    trigger("mnuTallymaker", 1);
    EXPECT_EQ(prompts().messages().back().icon, PromptIcon::Critical);
    EXPECT_TRUE(launcher.seen.isEmpty());
    EXPECT_TRUE(loop.communicationTimer().isActive());
    EXPECT_FALSE(loop.detectionTimer().isActive());
}

TEST_F(CableTerminalTest, TheTimersAreOffDuringTheItemAndComeBackAsTheyWere) {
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
    EXPECT_EQ(launcher.seen.last(), QStringLiteral("%1 0 1 ").arg(int(Launch::ReadTerminal)));
}

class WaitingDialog final : public QDialog, public CableTerminalDialog {
public:
    void StartUpdating() override { calls << "StartUpdating"; }
    void StartRead() override { calls << "StartRead"; }
    QStringList calls;
};

TEST(CableDsrWatch, ALineChangeStartsOnlyTheDialogThatWaits) {
    WaitingDialog other;
    other.setObjectName("frmShowTables");
    WaitingDialog update;
    update.setObjectName("frmUpdateTmaker");
    WaitingDialog read;
    read.setObjectName("frmReadTmaker");
    CableDsrWatch::portEvent(4, &other);
    CableDsrWatch::portEvent(4, nullptr);
    CableDsrWatch::portEvent(2, &update);
    CableDsrWatch::portEvent(4, &update);
    CableDsrWatch::portEvent(4, &read);
    EXPECT_TRUE(other.calls.isEmpty());
    EXPECT_EQ(update.calls, QStringList({"StartUpdating"}));
    EXPECT_EQ(read.calls, QStringList({"StartRead"}));
}

TEST(CableDsrWatch, OnlyAChangeOfTheLineIsAnEvent) {
    FakeLines lines;
    const CableLines::ScopedInstall installed{lines};
    WaitingDialog read;
    read.setObjectName("frmReadTmaker");
    read.setModal(true);
    read.show();
    CableDsrWatch watch;
    watch.start();
    EXPECT_TRUE(watch.pollTimer().isActive());
    watch.poll();
    lines.line = true;
    watch.poll();
    watch.poll();
    EXPECT_EQ(read.calls, QStringList({"StartRead"}));
    watch.stop();
    EXPECT_FALSE(watch.pollTimer().isActive());
}

} // namespace
