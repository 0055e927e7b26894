// The one road to the print system: its answers as they come, and a print server that does not
// answer within the bound taken as having nothing, said once per question, while the window
// keeps running.

#include "platform/PrintSystem.h"

#include "support/FakePrintServer.h"
#include "support/TestHarness.h"

#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace tally;
using namespace std::chrono_literals;

namespace {

TEST(PrintSystem, GivesThePrintServersAnswers) {
    const QString folder = tmtest::tempRoot();
    const tmtest::FakePrintSystem fake(
        tmtest::FakePrintServer::answering({"Office", "Hall"}, "Hall", folder),
        PrintSystem::kBound);
    const PrintSystem& system = PrintSystem::current();
    EXPECT_EQ(system.printerNames("Test"), QStringList({"Office", "Hall"}));
    EXPECT_EQ(system.defaultPrinterName("Test"), "Hall");
    const auto office = system.printer("Office", QPrinter::HighResolution, "Test");
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->outputFileName(), folder + "/Office.pdf");
    EXPECT_EQ(system.printer("Cellar", QPrinter::HighResolution, "Test"), nullptr);
    EXPECT_TRUE(fake.unansweredLines().isEmpty())
        << fake.unansweredLines().join('\n').toStdString();
}

TEST(PrintSystem, AQuestionNotAnsweredInTimeGivesNothingAndIsSaidOnce) {
    const struct Case {
        const char* question;
        std::function<bool(const PrintSystem&)> givesNothing;
        QString line;
    } cases[] = {
        {"printer names", [](const PrintSystem& s) { return s.printerNames("Report").isEmpty(); },
         "Report: the print system gave no list of printers within 20 ms; taken as none "
         "installed"},
        {"default printer",
         [](const PrintSystem& s) { return s.defaultPrinterName("Printing").isEmpty(); },
         "Printing: the print system gave no default printer within 20 ms; taken as none "
         "installed"},
        {"one printer",
         [](const PrintSystem& s) {
             return s.printer("Office", QPrinter::HighResolution, "Report") == nullptr;
         },
         "Report: the print system gave no answer about the printer \"Office\" within 20 ms; "
         "taken as not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        tmtest::FakePrintSystem fake(tmtest::FakePrintServer::silent(), 20ms);
        // The window's timers fire while the question is out.
        int ticks = 0;
        QTimer window;
        QObject::connect(&window, &QTimer::timeout, [&ticks] { ++ticks; });
        window.start(0);
        EXPECT_TRUE(c.givesNothing(PrintSystem::current()));
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(fake.unansweredLines(), QStringList{c.line});
        // The answer that comes after the bound is dropped.
        fake.server().release();
    }
}

} // namespace
