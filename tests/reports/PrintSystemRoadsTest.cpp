// Every road of the program to the print system goes through PrintSystem: what it answers is
// what the report, the printer of plain text, the current printer and the printer choice take,
// and a print server that does not answer gives each of them its result for "nothing there"
// within the bound while the window keeps running.

#include "platform/PdfFileOffer.h"
#include "reports/CurrentPrinter.h"
#include "reports/PrinterDialog.h"
#include "reports/ReportFixture.h"
#include "support/ErrorNumber.h"
#include "support/FakePrintServer.h"
#include "support/TestHarness.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tally;
using namespace std::chrono_literals;

namespace {

struct Road {
    const char* name;
    std::function<void()> take; // takes the road and checks what it gave
    QString line;               // the error-log line of a print system that does not answer
};

QStringList listed(const QWidget& dialog) {
    const auto* printers = dialog.findChild<QComboBox*>("cboPrinter");
    QStringList items;
    for (int i = 0; printers && i < printers->count(); ++i)
        items << printers->itemText(i);
    return items;
}

// A printer the choice opens on: a PDF file not yet named.
std::unique_ptr<QPrinter> pdfPrinter() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    return printer;
}

class PrintSystemRoadsTest : public tmtest::HandRecordSessionTest {};

TEST_F(PrintSystemRoadsTest, EachRoadTakesWhatThePrintSystemAnswers) {
    const QString folder = tmtest::tempRoot();
    const tmtest::FakePrintSystem fake(
        tmtest::FakePrintServer::answering({"Office", "Hall"}, "Hall", folder),
        PrintSystem::kBound);
    const auto report = openLayout("HandRecords5x3.rpt");
    report->selectPrinter("CUPS", "Office", {});
    EXPECT_EQ(tmtest::errorNumberOf([&] { report->selectPrinter("CUPS", "Cellar", {}); }),
              ErrorNumber::PrinterError);
    report->printOut();
    EXPECT_GT(tmtest::PdfPageCount(folder + "/Office.pdf"), 0);
    openLayout("HandRecords5x3.rpt")->printOut(); // no printer chosen: the default one
    EXPECT_GT(tmtest::PdfPageCount(folder + "/Hall.pdf"), 0);

    const auto byDefault = DefaultPrinterOrPdfFile(QPrinter::ScreenResolution);
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->outputFileName(), folder + "/Hall.pdf");
    EXPECT_EQ(CurrentPrinter().outputFileName(), folder + "/Hall.pdf");
    const frmPrinterChoice dialog(*pdfPrinter());
    EXPECT_EQ(listed(dialog), QStringList({"Office", "Hall", "PDF file"}));
    EXPECT_TRUE(tmtest::prompts().messages().empty());
    EXPECT_TRUE(fake.unansweredLines().isEmpty())
        << fake.unansweredLines().join('\n').toStdString();
}

TEST_F(PrintSystemRoadsTest, APrintSystemThatDoesNotAnswerGivesEachRoadItsBoundedResult) {
    const QString folder = tmtest::tempRoot();
    const QString noPrinter = "No printer is installed. Print to a PDF file instead?";
    const Road roads[] = {
        {"a report's printer",
         [&] {
             EXPECT_EQ(tmtest::errorNumberOf([&] {
                           openLayout("HandRecords5x3.rpt")->selectPrinter("CUPS", "Office", {});
                       }),
                       ErrorNumber::PrinterError);
         },
         "Report: the print system gave no list of printers within 20 ms; taken as none "
         "installed"},
        {"a report printed on its printer",
         [&] {
             const auto report = openLayout("HandRecords5x3.rpt");
             {
                 const tmtest::FakePrintSystem chosen(
                     tmtest::FakePrintServer::answering({"Office"}, {}, folder),
                     PrintSystem::kBound);
                 report->selectPrinter("CUPS", "Office", {});
             }
             EXPECT_EQ(tmtest::errorNumberOf([&] { report->printOut(); }),
                       ErrorNumber::NoDefaultPrinter);
             EXPECT_FALSE(QFileInfo::exists(folder + "/Office.pdf"));
         },
         "Report: the print system gave no answer about the printer \"Office\" within 20 ms; "
         "taken as not installed"},
        {"a report printed without a printer chosen",
         [&] {
             tmtest::prompts().answerMessage(PromptResult::No);
             EXPECT_EQ(tmtest::errorNumberOf([&] { openLayout("HandRecords5x3.rpt")->printOut(); }),
                       0);
             ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
             EXPECT_EQ(tmtest::prompts().messages()[0].text, noPrinter);
         },
         "Printing: the print system gave no default printer within 20 ms; taken as none "
         "installed"},
        {"the default printer or a PDF file",
         [&] {
             tmtest::prompts().answerMessage(PromptResult::No);
             EXPECT_EQ(DefaultPrinterOrPdfFile(QPrinter::ScreenResolution), nullptr);
             ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
             EXPECT_EQ(tmtest::prompts().messages()[0].text, noPrinter);
         },
         "Printing: the print system gave no default printer within 20 ms; taken as none "
         "installed"},
        {"the current printer", [&] { EXPECT_TRUE(CurrentPrinter().outputFileName().isEmpty()); },
         "Current printer: the print system gave no default printer within 20 ms; taken as none "
         "installed"},
        {"the printer choice",
         [&] {
             const frmPrinterChoice dialog(*pdfPrinter());
             EXPECT_EQ(listed(dialog), QStringList{"PDF file"});
             EXPECT_FALSE(dialog.findChild<QPushButton*>("cmdOK")->isEnabled())
                 << "no file named yet";
             EXPECT_TRUE(dialog.findChild<QPushButton*>("cmdOutputFile")->isEnabled());
         },
         "Printer choice: the print system gave no list of printers within 20 ms; taken as none "
         "installed"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        tmtest::prompts().clear();
        const tmtest::FakePrintSystem silent(tmtest::FakePrintServer::silent(), 20ms);
        // The window's timers fire while the print system is asked.
        int ticks = 0;
        QTimer window;
        QObject::connect(&window, &QTimer::timeout, [&ticks] { ++ticks; });
        window.start(0);
        road.take();
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(silent.unansweredLines(), QStringList{road.line});
    }
}

} // namespace
