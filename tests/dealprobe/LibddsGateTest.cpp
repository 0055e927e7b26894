// The gate's solver thread at the process's end: the call it runs then is finished before the
// gate goes and the process goes on to its end (libdds's finaliser frees what a running call
// still uses).

#include "dealprobe/LibddsGate.h"
#include "support/ChildTest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tally;

namespace {

constexpr char kChildMarker[] = "TM_LIBDDS_GATE_AT_EXIT";

// Says its line on standard output when it goes, as the process ends.
struct SaidAtTheEnd {
    const char* line;
    ~SaidAtTheEnd() {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }
};

// In the child: a call that runs until the parent says, on standard input, that it may end; the
// process ends while it runs. The static objects go in the reverse order of their making: the
// one made before the gate goes after it, the one made after it goes before it.
[[noreturn]] void endWhileACallRuns() {
    static const SaidAtTheEnd afterTheGate{"after the gate"};
    LibddsGate& gate = LibddsGate::instance();
    static const SaidAtTheEnd ending{"ending"};
    static std::promise<void> running;
    gate.submit([] {
        running.set_value();
        char go = 0;
        const bool told = ::read(STDIN_FILENO, &go, 1) == 1;
        std::printf(told ? "call ended\n" : "call ended untold\n");
        std::fflush(stdout);
        return 0;
    });
    running.get_future().wait();
    std::exit(0);
}

// The parent starts the child, waits until the child's end has begun (the call still running),
// and only then lets the call end. A gate that does not join its thread ends by std::terminate,
// or goes before the call has ended.
TEST(LibddsGate, TheCallRunningAtTheProcesssEndEndsBeforeTheGateGoes) {
    if (qEnvironmentVariableIsSet(kChildMarker))
        endWhileACallRuns();

    QProcess child;
    tmtest::StartThisTestInAChild(child, kChildMarker, QStringLiteral("1"));
    ASSERT_TRUE(child.waitForStarted(-1)) << child.errorString().toStdString();

    QByteArray seen;
    while (!seen.contains("ending\n") && child.waitForReadyRead(-1))
        seen += child.readAllStandardOutput();
    ASSERT_TRUE(seen.contains("ending\n")) << seen.toStdString();
    child.write("x");
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(-1));
    seen += child.readAllStandardOutput();
    const qsizetype ending = seen.indexOf("ending\n");
    const qsizetype callEnded = seen.indexOf("call ended\n");
    const qsizetype gateGone = seen.indexOf("after the gate\n");
    EXPECT_LT(ending, callEnded) << seen.toStdString();
    EXPECT_LT(callEnded, gateGone) << seen.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << seen.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << seen.toStdString();
}

} // namespace
