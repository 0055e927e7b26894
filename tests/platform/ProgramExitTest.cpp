// The process's end with a call off the window's thread left running: the end does not destroy
// the static objects the call may still be using (a library's own state, destroyed under a call
// waiting on it, hangs or crashes the end), yet ends with the status asked for and writes what
// the installed ending wrote. With no such call left, the end destroys them as usual.

#include "platform/ProgramExit.h"
#include "platform/WindowWait.h"
#include "support/ChildTest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <condition_variable>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>

using namespace tally;

namespace {

constexpr char kChildMarker[] = "TM_PROGRAM_EXIT_CHILD";
constexpr int kStatus = 3;

// Says its line when it goes, as the process's static objects are destroyed.
struct SaidAtTheEnd {
    ~SaidAtTheEnd() {
        std::printf("static objects destroyed\n");
        std::fflush(stdout);
    }
};

// A library's own static state, which a call into it waits on until it answers.
struct Library {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool answers = false;
};

Library& library() {
    static Library state;
    return state;
}

// Writes its line without flushing it: standard output is a pipe, so the line is still in the
// buffer when the process ends.
class WritingEnding final : public ProgramExit {
public:
    void close() override { std::printf("ending written\n"); }
};

// In the child: a call into the library that answers, or one that never does; then the end.
[[noreturn]] void endWithACall(bool answers) {
    static const SaidAtTheEnd said;
    Library& state = library();
    state.answers = answers;
    static WritingEnding ending;
    ProgramExit::install(&ending);
    using namespace std::chrono_literals;
    const bool ended = WindowWait::offThread(WaitKind::PrinterList, answers ? 600s : 1ms, [] {
        Library& called = library();
        std::unique_lock lock(called.mutex);
        called.inside = true;
        called.changed.notify_all();
        called.changed.wait(lock, [&called] { return called.answers; });
    });
    if (ended != answers)
        std::printf("the call %s\n", ended ? "ended" : "did not end");
    {
        // Inside the library's wait for good, unless it answered.
        std::unique_lock lock(state.mutex);
        state.changed.wait(lock, [&state] { return state.inside; });
    }
    ProgramExit::end(kStatus);
}

struct EndCase {
    const char* name;
    bool callAnswers;
    bool staticsDestroyed;
};

void PrintTo(const EndCase& tested, std::ostream* out) {
    *out << tested.name;
}

class ProgramEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEndTest, EndsWithItsStatusAndDestroysStaticsOnlyWithNoCallLeftRunning) {
    if (qEnvironmentVariableIsSet(kChildMarker))
        endWithACall(qgetenv(kChildMarker) == "answers");

    QProcess child;
    tmtest::StartThisTestInAChild(child, kChildMarker,
                                  GetParam().callAnswers ? QStringLiteral("answers")
                                                         : QStringLiteral("never"));
    ASSERT_TRUE(child.waitForStarted(-1)) << child.errorString().toStdString();
    // A bound far beyond a start and an end under load; an end that waits for the call never
    // reaches it.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(-1);
        ADD_FAILURE() << "the child's end hangs";
    }
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    const std::string seen = (out + err).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << seen;
    EXPECT_EQ(child.exitCode(), kStatus) << seen;
    EXPECT_TRUE(out.contains("ending written\n")) << seen;
    EXPECT_EQ(out.contains("static objects destroyed\n"), GetParam().staticsDestroyed) << seen;
    EXPECT_FALSE(out.contains("the call")) << seen;
    EXPECT_FALSE(err.contains("Sanitizer") || err.contains("runtime error")) << seen;
}

const EndCase kEndCases[] = {
    {"ACallLeftRunning", false, false},
    {"ACallThatEnded", true, true},
};

INSTANTIATE_TEST_SUITE_P(Calls, ProgramEndTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& tested) {
                             return std::string(tested.param.name);
                         });

} // namespace
