// The waits for a device and for a call off the window's thread give what the device's own
// blocking wait gives: true when it settled in time, false when it failed or outlasted its bound.

#include "platform/WindowWait.h"
#include "platform/LongStep.h"
#include "platform/ProgramExit.h"
#include "support/ChildTest.h"
#include "support/DrivenClock.h"
#include "support/TestHarness.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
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
        const WindowWait::EndsWaits pacing(pacer); // the world outside, going on meanwhile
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

// A wait delivers painting and what ends it. A timer's work and a call for later wait for the
// main loop, each once, the calls in the order they came: a store's timer never runs inside the
// wait for that store's sync, where it would wait on the lock the sync holds. A timer stopped
// meanwhile does not fire at all.
TEST(WindowWait, TimersAndCallsForLaterWaitForTheMainLoop) {
    std::mutex connection; // what the sync holds while it runs
    QStringList ran;
    const auto work = [&](const QString& name) {
        return [&ran, &connection, name] {
            if (!connection.try_lock()) {
                ran << name + QStringLiteral(" inside the wait");
                return;
            }
            connection.unlock();
            ran << name;
        };
    };
    QObject context;
    WindowWait::later(&context, work(QStringLiteral("first call")));
    WindowWait::later(&context, work(QStringLiteral("second call")));
    QTimer once;
    once.setSingleShot(true);
    QObject::connect(&once, &QTimer::timeout, &once, work(QStringLiteral("single shot")));
    QTimer every;
    QObject::connect(&every, &QTimer::timeout, &every, work(QStringLiteral("repeating")));
    QTimer stopped;
    stopped.setSingleShot(true);
    QObject::connect(&stopped, &QTimer::timeout, &stopped, work(QStringLiteral("stopped")));
    for (QTimer* timer : {&once, &every, &stopped})
        timer->start(0);

    const auto release = std::make_shared<std::promise<void>>();
    QTimer pacer; // the world outside, going on meanwhile
    int looks = 0;
    QObject::connect(&pacer, &QTimer::timeout, &pacer, [&] {
        if (++looks == 20) {
            stopped.stop();
            release->set_value();
        }
    });
    pacer.start(0);
    const WindowWait::EndsWaits pacing(pacer);
    WindowWait::runElsewhere(WaitKind::DiskSync, [&connection, held = release->get_future().share()] {
        const std::lock_guard syncing(connection);
        held.wait();
    });
    pacer.stop();
    EXPECT_TRUE(ran.isEmpty()) << ran.join(", ").toStdString();

    QCoreApplication::processEvents();
    every.stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.count(QStringLiteral("first call")), 1) << ran.join(", ").toStdString();
    EXPECT_EQ(ran.count(QStringLiteral("single shot")), 1) << ran.join(", ").toStdString();
    EXPECT_GE(ran.count(QStringLiteral("repeating")), 1) << ran.join(", ").toStdString();
    EXPECT_EQ(ran.count(QStringLiteral("stopped")), 0) << ran.join(", ").toStdString();
    EXPECT_LT(ran.indexOf(QStringLiteral("first call")), ran.indexOf(QStringLiteral("second call")));
    EXPECT_FALSE(ran.join(QLatin1Char(',')).contains(QStringLiteral("inside")));
}

// A button pressed by its access key is clicked from a timer of the toolkit's 100 ms later, which
// can fall inside the next wait (a store's sync): the click, and the director's command with it,
// comes once, after the wait, never inside it.
TEST(WindowWait, AnAccessKeysClickDuringAWaitRunsOnceAfterIt) {
    QPushButton button(QStringLiteral("&Retrieve"));
    int clicks = 0;
    bool clickedInside = false;
    QObject::connect(&button, &QPushButton::clicked, &button, [&] {
        ++clicks;
        clickedInside = clickedInside || LongStep::underWay();
    });
    button.show();
    button.animateClick(); // what its access key does

    const auto release = std::make_shared<std::promise<void>>();
    QElapsedTimer since;
    since.start();
    QTimer pacer; // the toolkit's click is due within the wait
    QObject::connect(&pacer, &QTimer::timeout, &pacer, [&] {
        if (since.elapsed() > 300) {
            pacer.stop();
            release->set_value();
        }
    });
    pacer.start(10);
    const WindowWait::EndsWaits pacing(pacer);
    WindowWait::runElsewhere(WaitKind::DiskSync,
                             [held = release->get_future().share()] { held.wait(); });
    EXPECT_EQ(clicks, 0) << "clicked inside the wait";

    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(clickedInside);
}

constexpr char kStuckChild[] = "TM_STUCK_DISK_CHILD";

// In the child: a sync that never returns, holding what a timer of the program's takes (a
// connection's lock), and a close asked once the director was told; the ending installed says
// whether it ran.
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
    const WindowWait::EndsWaits pacing(pacer);
    static std::mutex connection; // never unlocked: the work never ends
    QTimer storesTimer;
    QObject::connect(&storesTimer, &QTimer::timeout, &storesTimer, [] {
        const std::lock_guard taken(connection);
    });
    storesTimer.start(20);
    const auto never = std::make_shared<std::promise<void>>();
    WindowWait::runElsewhere(WaitKind::DiskSync, [held = never->get_future().share()] {
        connection.lock();
        held.wait();
    });
    std::printf("the wait ended\n");
    std::fflush(stdout);
    std::_Exit(0);
}

// A disk that never answers does not keep the program from ending: once the director has been
// told, a close ends the program without waiting for the disk and without the ending's work,
// which would wait for it too. A timer that takes what the sync holds waits for the main loop
// meanwhile, so it never holds the window's thread on the lock.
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
