// The waits for a device and for a call off the window's thread give what the device's own
// blocking wait gives: true when it settled in time, false when it failed or outlasted its bound.

#include "platform/WindowWait.h"
#include "platform/LongStep.h"
#include "platform/ProgramExit.h"
#include "support/ChildTest.h"
#include "support/DrivenClock.h"
#include "support/TestHarness.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tally;

namespace {

TEST(WindowWait, AProcessWaitGivesWhatTheProcesssOwnWaitGives) {
    QProcess cat; // ends when its input closes
    cat.start(QStringLiteral("cat"), {});
    EXPECT_TRUE(WindowWait::processStarted(WaitKind::AppLinkStart, cat));
    EXPECT_FALSE(WindowWait::processFinished(WaitKind::AppLinkEnd, cat, 100)) << "past the bound";
    EXPECT_EQ(cat.state(), QProcess::Running);
    cat.closeWriteChannel();
    EXPECT_TRUE(WindowWait::processFinished(WaitKind::AppLinkEnd, cat, -1));
    EXPECT_FALSE(WindowWait::processFinished(WaitKind::AppLinkEnd, cat, 1000)) << "already ended";

    QProcess missing;
    missing.start(tmtest::tempRoot() + QStringLiteral("/no-such-program"), {});
    EXPECT_FALSE(WindowWait::processStarted(WaitKind::AppLinkStart, missing));
    EXPECT_FALSE(WindowWait::processFinished(WaitKind::AppLinkEnd, missing, 1000));
}

TEST(WindowWait, ASocketWaitGivesWhetherItConnected) {
    const QString path = tmtest::tempRoot() + QStringLiteral("/owner");
    QLocalServer server;
    ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    QLocalSocket reached;
    reached.connectToServer(path);
    EXPECT_TRUE(WindowWait::socketConnected(WaitKind::PagerHandOver, reached, 1000));
    QLocalSocket nobody;
    nobody.connectToServer(path + QStringLiteral("-gone"));
    EXPECT_FALSE(WindowWait::socketConnected(WaitKind::PagerHandOver, nobody, 1000));
}

// A call that never ends in time is left to end by itself; what it gives then is dropped.
TEST(WindowWait, ACallOffTheThreadGivesItsResultOnlyWhenItEndsInTime) {
    using namespace std::chrono_literals;
    EXPECT_EQ(WindowWait::resultOffThread<QStringList>(WaitKind::PrinterList, 600s,
                                                       [] { return QStringList{"Office"}; }),
              QStringList{"Office"});
    EXPECT_EQ(WindowWait::resultOffThread<QStringList>(
                  WaitKind::PrinterList, 600s,
                  []() -> QStringList { throw std::runtime_error("no print system"); }),
              std::nullopt);

    const auto release = std::make_shared<std::promise<void>>();
    const auto ended = std::make_shared<std::promise<void>>();
    EXPECT_EQ(
        WindowWait::resultOffThread<QStringList>(WaitKind::PrinterList, 50ms,
                                                 [held = release->get_future().share(), ended] {
                                                     held.wait();
                                                     ended->set_value();
                                                     return QStringList{"Late"};
                                                 }),
        std::nullopt);
    release->set_value();
    ended->get_future().wait();
}

// The work the window's thread hands off and waits for (a disk sync after every stored result)
// all goes to one thread that lives on, never to a thread started for it.
TEST(WindowWait, WorkHandedOffRunsOnOneLongLivedThread) {
    std::vector<std::thread::id> ranOn;
    for (int i = 0; i < 3; ++i)
        WindowWait::runElsewhere(WaitKind::ReadPass,
                                 [&ranOn] { ranOn.push_back(std::this_thread::get_id()); });
    ASSERT_EQ(ranOn.size(), 3u);
    EXPECT_NE(ranOn[0], std::this_thread::get_id());
    EXPECT_EQ(ranOn[1], ranOn[0]);
    EXPECT_EQ(ranOn[2], ranOn[0]);
}

// Work handed off that does not end (a sync on a network mount gone stale) is told to the
// director once its bound has passed by the program's clock, and not before; the window answers
// meanwhile. A close asked inside a wait still within its bound is kept for the wait's end. The
// test's clock is moved on from inside the wait.
TEST(WindowWait, WorkHandedOffIsToldOnceAfterItsBoundAndACloseBeforeWaitsForIt) {
    tmtest::DrivenClock clock;
    tmtest::prompts().answerMessage(PromptResult::Ok);
    const size_t messagesBefore = tmtest::prompts().messages().size();
    const auto told = [&] { return tmtest::prompts().messages().size() - messagesBefore; };
    const auto toldAt = [&](bool closeAsked) {
        const auto release = std::make_shared<std::promise<void>>();
        size_t toldBeforeTheBound = 0;
        int ticks = 0;
        bool closed = false;
        bool closedInside = false;
        QTimer pacer;
        QObject::connect(&pacer, &QTimer::timeout, &pacer, [&] {
            ++ticks;
            if (ticks == 1) {
                if (closeAsked)
                    LongStep::closeAfterSteps("close", [&] { closed = true; });
                clock.advanceMs(std::chrono::milliseconds(WindowWait::kToldAfter).count() - 3000);
            } else if (ticks == 30) { // past several looks at the clock
                toldBeforeTheBound = told();
                if (closeAsked) {
                    closedInside = closed;
                    pacer.stop();
                    release->set_value();
                } else {
                    clock.advanceMs(3000);
                }
            } else if (ticks > 30 && told() > 0) {
                pacer.stop();
                release->set_value();
            }
        });
        pacer.start(20);
        WindowWait::runElsewhere(WaitKind::DiskSync,
                                 [held = release->get_future().share()] { held.wait(); });
        EXPECT_EQ(toldBeforeTheBound, 0u);
        EXPECT_FALSE(closedInside);
        QCoreApplication::processEvents();
        EXPECT_EQ(closed, closeAsked) << "the close kept for the wait's end";
    };
    toldAt(true);
    EXPECT_EQ(told(), 0u);
    toldAt(false);
    ASSERT_EQ(told(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages().back().text.contains(
        "The writing of a file to the disk has waited 10 seconds"))
        << tmtest::prompts().messages().back().text.toStdString();
}

constexpr char kStuckChild[] = "TM_STUCK_DISK_CHILD";

// In the child: a sync that never returns, a close asked once the director was told; the
// ending installed says whether it ran.
[[noreturn]] void closeOnAStuckDisk() {
    class SaidEnding final : public ProgramExit {
    public:
        void close() override { std::printf("ending's work done\n"); }
    };
    static SaidEnding ending;
    ProgramExit::install(&ending);
    tmtest::DrivenClock clock;
    tmtest::prompts().answerMessage(PromptResult::Ok);
    QTimer pacer;
    int ticks = 0;
    QObject::connect(&pacer, &QTimer::timeout, &pacer, [&] {
        if (++ticks == 1)
            clock.advanceMs(std::chrono::milliseconds(WindowWait::kToldAfter).count() + 1000);
        else if (!tmtest::prompts().messages().empty())
            LongStep::closeAfterSteps("close", [] { ProgramExit::end(0); });
    });
    pacer.start(20);
    const auto never = std::make_shared<std::promise<void>>();
    WindowWait::runElsewhere(WaitKind::DiskSync,
                             [held = never->get_future().share()] { held.wait(); });
    std::printf("the wait ended\n");
    std::fflush(stdout);
    std::_Exit(0);
}

// A disk that never answers does not keep the program from ending: once the director has been
// told, a close ends the program without waiting for the disk and without the ending's work,
// which would wait for it too.
TEST(WindowWait, ACloseOnceADiskThatNeverAnswersWasToldEndsTheProgram) {
    if (qEnvironmentVariableIsSet(kStuckChild))
        closeOnAStuckDisk();
    QProcess child;
    tmtest::StartThisTestInAChild(child, kStuckChild, QStringLiteral("1"));
    ASSERT_TRUE(child.waitForStarted(-1)) << child.errorString().toStdString();
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(-1);
        ADD_FAILURE() << "the close waits for the disk for good";
    }
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    const std::string seen = (out + err).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << seen;
    EXPECT_EQ(child.exitCode(), 1) << seen;
    EXPECT_FALSE(out.contains("ending's work done")) << seen;
    EXPECT_FALSE(out.contains("the wait ended")) << seen;
    EXPECT_TRUE(err.contains("ends without waiting for the disk")) << seen;
}

} // namespace
