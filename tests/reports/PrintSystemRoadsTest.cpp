// Every road of the program to the print system goes through PrintSystem: what it answers is
// what the report, the printer of plain text, the current printer and the printer choice take,
// and a print server that does not answer gives each of them its result for "nothing there"
// within the bound while the window keeps running.

#include "common/DialogHelpers.h"
#include "platform/LongStep.h"
#include "platform/PdfFileOffer.h"
#include "platform/PrintTarget.h"
#include "platform/TextPrinter.h"
#include "platform/WindowWait.h"
#include "reports/CRPrinterExporter.h"
#include "reports/CRTeamsSessionHandler.h"
#include "reports/CurrentPrinter.h"
#include "reports/HandRecordContent.h"
#include "reports/PrinterDialog.h"
#include "reports/ReportFixture.h"
#include "reports/ReportPagePreview.h"
#include "reports/frmCRExportPrint.h"
#include "reports/frmCRReportViewer.h"
#include "support/ChildTest.h"
#include "support/ErrorNumber.h"
#include "support/FakePrintServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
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
    QStringList lines;          // the error-log lines of a print system that does not answer
};

QStringList listed(const QWidget& dialog) {
    const auto* printers = dialog.findChild<QComboBox*>("cboPrinter");
    QStringList items;
    for (int i = 0; printers && i < printers->count(); ++i)
        items << printers->itemText(i);
    return items;
}

// The print error of a job for the printer "Office" that the print server did not take, as
// `asker` raised it; why it did not take it is the print library's or the bound's word.
bool shownAsPrintError(const QString& text, const QString& asker) {
    return text.startsWith("Print error.\rError: 482\rDescription: " + asker +
                           ": the print server did not take the document for the printer "
                           "\"Office\" (") &&
           text.endsWith("); it is not printed");
}

// The Print of File > Print's dialog on the hand-record report of section A, printed at once: no
// preview and no printer dialog.
void printFromDialog() {
    const auto handler = std::make_shared<CRTeamsSessionHandler>();
    handler->Sections = {{" 1", "Section A"}};
    handler->SectionId = 1;
    frmCRExportPrint dialog;
    dialog.SetReports("Zitting", "Spelverdelingen");
    dialog.SetUserControl("WTCP.CompetitieStandControl", *handler);
    const auto exporter = std::make_shared<CRPrinterExporter>();
    exporter->setReportCreator(handler);
    dialog.setPrinterExporter(exporter);
    dialog.findChild<QCheckBox*>("chkAfdrukvoorbeeld")->click();
    dialog.findChild<QCheckBox*>("chkPrinterDialoog")->click();
    dialog.findChild<QPushButton*>("cmdAfdrukken")->click();
}

// The printer dialog of the report window's print tool, answered with one copy.
class OneCopy final : public PrinterDialog {
public:
    std::optional<int> choose(QWidget*) override { return 1; }
};

// A printer the choice opens on: a PDF file not yet named.
const PrintDestination kUnnamedPdfFile = PrintDestination::pdfFile({});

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

    EXPECT_EQ(DefaultPrinterOrPdfFile(), PrintDestination::printer("Hall"));
    EXPECT_EQ(CurrentPrinter(), PrintDestination::printer("Hall"));
    const frmPrinterChoice dialog(kUnnamedPdfFile);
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
         {"Report: the print system gave no list of printers within 20 ms; taken as none "
          "installed"}},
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
         {"Report: the print system gave no answer about the printer \"Office\" within 20 ms; "
          "taken as not installed"}},
        {"a report printed without a printer chosen",
         [&] {
             tmtest::prompts().answerMessage(PromptResult::No);
             EXPECT_EQ(tmtest::errorNumberOf([&] { openLayout("HandRecords5x3.rpt")->printOut(); }),
                       0);
             ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
             EXPECT_EQ(tmtest::prompts().messages()[0].text, noPrinter);
         },
         {"Printing: the print system gave no default printer within 20 ms; taken as none "
          "installed"}},
        {"the default printer or a PDF file",
         [&] {
             tmtest::prompts().answerMessage(PromptResult::No);
             EXPECT_EQ(DefaultPrinterOrPdfFile(), std::nullopt);
             ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
             EXPECT_EQ(tmtest::prompts().messages()[0].text, noPrinter);
         },
         {"Printing: the print system gave no default printer within 20 ms; taken as none "
          "installed"}},
        {"the current printer",
         [&] { EXPECT_EQ(CurrentPrinter(), kUnnamedPdfFile); },
         {"Current printer: the print system gave no default printer within 20 ms; taken as none "
          "installed",
          "Current printer: the print system gave no list of printers within 20 ms; taken as "
          "none installed"}},
        {"the printer choice",
         [&] {
             const frmPrinterChoice dialog(kUnnamedPdfFile);
             EXPECT_EQ(listed(dialog), QStringList{"PDF file"});
             EXPECT_FALSE(dialog.findChild<QPushButton*>("cmdOK")->isEnabled())
                 << "no file named yet";
             EXPECT_TRUE(dialog.findChild<QPushButton*>("cmdOutputFile")->isEnabled());
         },
         {"Printer choice: the print system gave no list of printers within 20 ms; taken as none "
          "installed"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        tmtest::prompts().clear();
        const tmtest::FakePrintSystem silent(tmtest::FakePrintServer::silent(), 20ms);
        // The window's event loop runs while the print system is asked (a timer that may fire
        // inside a wait stands for its painting).
        int ticks = 0;
        QTimer window;
        const WindowWait::EndsWaits looking(window);
        QObject::connect(&window, &QTimer::timeout, [&ticks] { ++ticks; });
        window.start(0);
        road.take();
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(silent.unansweredLines(), road.lines);
    }
}

// A close asked while printing waits for the print server's answer: the questions the print
// would ask after it are not asked, so that the close waits for that one answer alone.
TEST_F(PrintSystemRoadsTest, ACloseAskedWhilePrintingWaitsForNoFurtherQuestion) {
    tmtest::FakePrintSystem silent(tmtest::FakePrintServer::silent(), 50ms);
    int closes = 0;
    QTimer::singleShot(0, &tmtest::testScope(), [&closes] {
        LongStep::closeAfterSteps("close the main window", [&closes] { ++closes; });
    });
    EXPECT_EQ(CurrentPrinter(), kUnnamedPdfFile);
    EXPECT_EQ(silent.server().asked(), 1);
    EXPECT_EQ(silent.unansweredLines(),
              QStringList({"Current printer: the print system gave no default printer within 50 "
                           "ms; taken as none installed",
                           "Current printer: the print system was not asked for its list of "
                           "printers, as the program is closing; taken as none installed"}));
    EXPECT_EQ(closes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
}

// A print server that takes the connection (the system does, into its queue) and never the job,
// reached through the system's own print library: the job is given up within the bound, said
// once in the error log, and shown as the print error; nothing counts as printed, and the
// window keeps running.
TEST_F(PrintSystemRoadsTest, AJobThePrintServerNeverTakesIsAPrintErrorNotAPrint) {
    QTcpServer silentServer;
    ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&silentServer, &QTcpServer::newConnection, [&connections] { ++connections; });
    const tmtest::ScopedEnvironment server(
        "CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(silentServer.serverPort()));
    const Road roads[] = {
        {"the report's Print",
         [&] {
             CurrentPrinter() = PrintDestination::printer("Office");
             tmtest::prompts().answerMessage(PromptResult::Ok);
             printFromDialog();
             ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
             const MessageRequest& shown = tmtest::prompts().messages()[0];
             EXPECT_TRUE(shownAsPrintError(shown.text, "Report")) << shown.text.toStdString();
             EXPECT_EQ(shown.icon, PromptIcon::Critical);
             EXPECT_EQ(shown.buttons, PromptButtons::Ok);
         },
         {"Report: the print server did not take the document"}},
        {"the report window's print tool",
         [&] {
             CurrentPrinter() = PrintDestination::printer("Office");
             OneCopy oneCopy;
             const PrinterDialog::ScopedInstall installed(oneCopy);
             frmCRReportViewer viewer;
             viewer.setReportToView(openLayout("HandRecords5x3.rpt"));
             tmtest::prompts().answerMessage(PromptResult::Ok);
             viewer.findChild<QAction*>("actPrint")->trigger();
             ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
             const QString& shown = tmtest::prompts().messages()[0].text;
             EXPECT_TRUE(shownAsPrintError(shown, "Report")) << shown.toStdString();
         },
         {"Report: the print server did not take the document"}},
        {"the report window's text",
         [&] {
             PagedTextPrinter printer([] { return PrintDestination::printer("Office"); });
             const TextPrinter::ScopedInstall installed(printer);
             tmtest::prompts().answerMessage(PromptResult::Ok);
             PrintTextToPrinter("Section A", "Courier New", 10, false, false, true, false);
             ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
             const QString& shown = tmtest::prompts().messages()[0].text;
             EXPECT_TRUE(shownAsPrintError(shown, "TextPrinter")) << shown.toStdString();
         },
         {"TextPrinter: the print server did not take the document for"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        tmtest::prompts().clear();
        connections = 0;
        const tmtest::FakePrintSystem questionsAnswered(
            tmtest::FakePrintServer::answeringWithSystemJobs({"Office"}), 500ms);
        int ticks = 0;
        QTimer window;
        const WindowWait::EndsWaits looking(window);
        QObject::connect(&window, &QTimer::timeout, [&ticks] { ++ticks; });
        window.start(0);
        road.take();
        EXPECT_GT(ticks, 0);
        EXPECT_GT(connections, 0) << "the job never reached the print server";
        ASSERT_EQ(questionsAnswered.unansweredLines().size(), 1);
        const QString& line = questionsAnswered.unansweredLines()[0];
        EXPECT_TRUE(line.startsWith(road.lines[0])) << line.toStdString();
        EXPECT_TRUE(line.contains("the printer \"Office\"")) << line.toStdString();
    }
}

} // namespace

namespace {

constexpr char kChildMarker[] = "TM_PRINT_SERVER_NEVER_ANSWERS";

// What prints to a file needs no printer: on a computer whose print server takes every
// connection and never answers (libcups then waits a minute a try, on the thread that asked),
// a report printed to a PDF file, its PDF export and plain text to a PDF file are all written,
// the report's preview shows its pages, and not one of them has so much as connected to the
// server. The roads run in a child process
// pointed at such a server; a connection to it ends the child at once and fails the test.
TEST_F(PrintSystemRoadsTest, NoDocumentToAFileAsksThePrintServer) {
    if (qEnvironmentVariableIsSet(kChildMarker)) {
        const QString folder = tmtest::tempRoot();
        const auto report = openLayout("HandRecords5x3.rpt");
        const int pages = HandRecordContent::of(*report)->pages.size();
        ASSERT_GT(pages, 0);
        report->selectPrinter("PDF", {}, folder + "/printed.pdf");
        report->printOut(2);
        EXPECT_EQ(tmtest::PdfPageCount(folder + "/printed.pdf"), 2 * pages);
        report->exportTo(ExportFormat::Pdf, folder + "/exported.pdf");
        EXPECT_EQ(tmtest::PdfPageCount(folder + "/exported.pdf"), pages);
        PagedTextPrinter text(
            [&folder] { return PrintDestination::pdfFile(folder + "/text.pdf"); });
        text.printText("Section A");
        text.endDocument();
        EXPECT_EQ(tmtest::PdfPageCount(folder + "/text.pdf"), 1);
        frmCRReportViewer viewer;
        viewer.setReportToView(report);
        viewer.show();
        EXPECT_EQ(viewer.viewer()->pageCount(), pages);
        EXPECT_FALSE(viewer.viewer()->pageImage(1).isNull());
        return;
    }

    // Takes connections (the system does, into its queue) and answers none.
    QTcpServer silentServer;
    ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"),
                       QStringLiteral("127.0.0.1:%1").arg(silentServer.serverPort()));
    child.setProcessChannelMode(QProcess::MergedChannels);

    bool asked = false;
    QEventLoop ended;
    QObject::connect(&silentServer, &QTcpServer::newConnection, [&] {
        asked = true;
        child.kill();
    });
    QObject::connect(&child, &QProcess::finished, &ended, &QEventLoop::quit);
    // Far beyond the child's run under load; only a child gone wrong meets it.
    QTimer::singleShot(300000, &ended, &QEventLoop::quit);
    tmtest::StartThisTestInAChild(child, kChildMarker, QStringLiteral("1"), environment);
    ASSERT_TRUE(child.waitForStarted(-1)) << child.errorString().toStdString();
    ended.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(-1);
        ADD_FAILURE() << "the child did not end";
    }
    const std::string seen = child.readAll().toStdString();
    EXPECT_FALSE(asked) << "a road connected to the print server\n" << seen;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << seen;
    EXPECT_EQ(child.exitCode(), 0) << seen;
}

} // namespace
