// The one road to the print system: its answers as they come, and a print server that does not
// answer within the bound taken as having nothing, said once per question, while the window
// keeps running.

#include "platform/PrintSystem.h"

#include "platform/LongStep.h"
#include "platform/WindowWait.h"
#include "support/ErrorNumber.h"
#include "support/FakePrintServer.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QFile>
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
    ASSERT_TRUE(office);
    EXPECT_EQ(office->resolution, 600);
    EXPECT_FALSE(system.printer("Cellar", QPrinter::HighResolution, "Test"));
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
             return !s.printer("Office", QPrinter::HighResolution, "Report");
         },
         "Report: the print system gave no answer about the printer \"Office\" within 20 ms; "
         "taken as not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        tmtest::FakePrintSystem fake(tmtest::FakePrintServer::silent(), 20ms);
        // The window's loop runs while the question is out (a timer that ends waits shows it).
        int ticks = 0;
        QTimer window;
        QObject::connect(&window, &QTimer::timeout, [&ticks] { ++ticks; });
        window.start(0);
        const WindowWait::EndsWaits looking(window);
        EXPECT_TRUE(c.givesNothing(PrintSystem::current()));
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(fake.unansweredLines(), QStringList{c.line});
        // The answer that comes after the bound is dropped.
        fake.server().release();
    }
}

// A finished document goes to the printer's server whole: taken, it is there with the copies
// asked for; refused, or not taken within the bound, it raises the printer error and is said
// once, while the window keeps running.
TEST(PrintSystem, ADocumentIsTakenOrRaisesThePrinterErrorSaidOnce) {
    const QString folder = tmtest::tempRoot();
    const QByteArray pdf = "%PDF-1.4 pages";
    {
        const tmtest::FakePrintSystem fake(
            tmtest::FakePrintServer::answering({"Office"}, {}, folder), PrintSystem::kBound);
        PrintSystem::current().printDocument("Office", pdf, "Hands", 3, "Report");
        QFile printed(folder + "/Office.pdf");
        ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
        EXPECT_EQ(printed.readAll(), pdf);
        EXPECT_TRUE(fake.unansweredLines().isEmpty());
    }
    const struct Case {
        const char* server;
        std::shared_ptr<tmtest::FakePrintServer> made;
        bool waits; // the window runs while the server is waited for
        // A server that answers is given the whole bound, so that a loaded machine's late answer
        // is not taken for none.
        std::chrono::milliseconds bound;
        QString line;
    } cases[] = {
        {"silent", tmtest::FakePrintServer::silent(), true, 20ms,
         "Report: the print server did not take the document \"Hands\" for the printer "
         "\"Office\" (no answer within 20 ms); it is not printed"},
        {"refusing", tmtest::FakePrintServer::answering({"Hall"}, {}, folder), false,
         std::chrono::duration_cast<std::chrono::milliseconds>(PrintSystem::kBound),
         "Report: the print server did not take the document \"Hands\" for the printer "
         "\"Office\" (no printer \"Office\"); it is not printed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        QFile::remove(folder + "/Office.pdf");
        tmtest::FakePrintSystem fake(c.made, c.bound);
        int ticks = 0;
        QTimer window;
        QObject::connect(&window, &QTimer::timeout, [&ticks] { ++ticks; });
        window.start(0);
        const WindowWait::EndsWaits looking(window);
        EXPECT_EQ(tmtest::errorNumberOf([&] {
                      PrintSystem::current().printDocument("Office", pdf, "Hands", 1, "Report");
                  }),
                  ErrorNumber::PrinterError);
        if (c.waits) {
            EXPECT_GT(ticks, 0);
        }
        EXPECT_EQ(fake.unansweredLines(), QStringList{c.line});
        EXPECT_FALSE(QFile::exists(folder + "/Office.pdf"));
        fake.server().release();
    }
}

// Once a close of the program waits for the step under way, no question goes to the print
// server: each is taken as unanswered at once, and said so.
TEST(PrintSystem, NoQuestionIsAskedWhileACloseWaits) {
    tmtest::FakePrintSystem fake(tmtest::FakePrintServer::silent(), std::chrono::hours(1));
    {
        const LongStep step("the printing");
        LongStep::closeAfterSteps("close", [] {});
        EXPECT_TRUE(LongStep::closeWaiting());
        EXPECT_TRUE(PrintSystem::current().printerNames("Report").isEmpty());
        EXPECT_TRUE(PrintSystem::current().defaultPrinterName("Report").isEmpty());
    }
    QCoreApplication::processEvents(); // the close runs
    EXPECT_FALSE(LongStep::closeWaiting());
    EXPECT_EQ(fake.server().asked(), 0);
    EXPECT_EQ(fake.unansweredLines(),
              QStringList({"Report: the print system was not asked for its list of printers, as "
                           "the program is closing; taken as none installed",
                           "Report: the print system was not asked for its default printer, as "
                           "the program is closing; taken as none installed"}));
}

} // namespace
