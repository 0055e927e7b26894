// Nothing a test leaves in the process reaches the next test: the harness puts every
// process-wide value and installed service back before each test.

#include "platform/FormRegistry.h"
#include "platform/Installable.h"
#include "platform/TextPrinter.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// A service of its own, which the harness has never heard of.
class Probe : public Installable<Probe> {
public:
    virtual ~Probe() = default;
    static Probe& fallback() {
        static Probe none;
        return none;
    }
};

class IdlePrinter final : public TextPrinter {
public:
    void setFont(const QFont&) override {}
    void printText(const QString&) override {}
    void newPage() override {}
    void endDocument() override {}
};

// A window that outlives the test that registered it.
QWidget& lastingForm() {
    static QWidget* const form = new QWidget;
    return *form;
}

int g_lateTimerRuns = 0;

// Each case first checks that it starts as a fresh process does, then leaves behind what a
// careless test would: services installed and never taken back (which no longer exist after
// it), a form left registered, a single-shot timer still pending. Whichever case runs second
// shows that none of it reached it, in any order.
class HarnessReset : public testing::Test {
protected:
    static void expectFreshProcess() {
        EXPECT_EQ(&Probe::current(), &Probe::fallback());
        EXPECT_EQ(&TextPrinter::current(), &TextPrinter::fallback());
        EXPECT_EQ(FormRegistry::count(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(g_lateTimerRuns, 0);
    }

    static void leaveTheProcessDirty() {
        Probe probe;
        Probe::install(&probe);
        IdlePrinter printer;
        TextPrinter::install(&printer);
        FormRegistry::opened(&lastingForm());
        QTimer::singleShot(0, &tmtest::testScope(), [] { ++g_lateTimerRuns; });
    }
};

} // namespace

TEST_F(HarnessReset, OneCaseLeavesTheProcessDirty) {
    expectFreshProcess();
    leaveTheProcessDirty();
}

TEST_F(HarnessReset, AnotherCaseLeavesTheProcessDirty) {
    expectFreshProcess();
    leaveTheProcessDirty();
}

TEST(Installable, AScopedInstallPutsBackTheServiceItReplaced) {
    Probe outer;
    Probe inner;
    {
        const Probe::ScopedInstall outerInstalled(outer);
        {
            const Probe::ScopedInstall innerInstalled(inner);
            EXPECT_EQ(&Probe::current(), &inner);
        }
        EXPECT_EQ(&Probe::current(), &outer);
    }
    EXPECT_EQ(&Probe::current(), &Probe::fallback());
}
