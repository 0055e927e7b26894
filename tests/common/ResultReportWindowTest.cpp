// The plain-text report window closing itself and printing its text.

#include "common/ResultReportWindow.h"
#include "platform/PrintSystem.h"
#include "platform/TextPrinter.h"
#include "support/FakePrintServer.h"
#include "support/TestHarness.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// ShowResultReport blocks while the window is modal, so the checks are handed over beforehand and
// run once it is up. The tick at their end is what lets the call return.
TEST(ResultReportWindow, AutoCloseTickEndsTheModalShow) {
    bool ticked = false;
    tmtest::whenModalShown<frmResultReport>([&ticked](frmResultReport* report) {
        EXPECT_TRUE(report->autoCloseTimer()->isActive());
        // In milliseconds, so one minute; the test calls the handler itself rather than wait for
        // it.
        EXPECT_EQ(report->autoCloseTimer()->interval(), 60000);
        const QFont font = report->findChild<QPlainTextEdit*>("txtResult")->font();
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
        // The columns line up: narrow, wide and punctuation characters advance alike.
        const QFontMetricsF metrics(font);
        // A proportional fallback font would fail here, as its "W" is wider than its "i".
        for (const QChar character : QStringLiteral("Wm.:0 |"))
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(character), metrics.horizontalAdvance('i'))
                << "character " << QString(character).toStdString();
        report->timAutoClose_Timer();
        ticked = true;
    });
    ShowResultReport("Loading tables: OK", nullptr);
    // Without this the test would pass even if the checks had never run.
    EXPECT_TRUE(ticked);
}

TEST(ResultReportWindow, ClosedByItsButtonNoLaterTickActs) {
    frmResultReport report;
    report.show();
    report.findChild<QPushButton*>("cmdClose")->click();
    EXPECT_FALSE(report.autoCloseTimer()->isActive());
    // Shown a second time so that a tick which still acted would be seen as a closed window.
    report.show();
    report.timAutoClose_Timer();
    EXPECT_TRUE(report.isVisible());
}

TEST(ResultReportWindow, TextLongerThanAPagePrintsEveryPage) {
    const QString pdf = tmtest::tempRoot() + "/report.pdf";
    // The destination is a PDF file, so that the printed pages can be read back as text.
    PagedTextPrinter printer([pdf] { return PrintDestination::pdfFile(pdf); });
    // Declared after the printer, so the installation is undone before the printer is destroyed.
    const TextPrinter::ScopedInstall installed(printer);
    QStringList lines;
    // Numbers are padded to three digits, 1 becoming "001", so each line has a text of the same
    // length.
    for (int line = 1; line <= 150; ++line)
        lines << QStringLiteral("Table %1: loaded").arg(line, 3, 10, QLatin1Char('0'));
    frmResultReport report;
    report.setReportText(lines.join('\n'));
    report.findChild<QPushButton*>("cmdPrint")->click();

    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("Table 001: loaded"));
    EXPECT_TRUE(printed.contains("Table 150: loaded"));
    // pdftotext ends each page with a form feed, so two of them mean that the 150 lines ran on to
    // a second page.
    EXPECT_GE(printed.count('\f'), 2) << "one form feed a page";
}

// On a computer without a printer, Print offers a PDF file instead of the printer error, and the
// file holds the report as it is shown.
TEST(ResultReportWindow, WithoutAPrinterPrintWritesTheTextToAPdfFileTheUserNames) {
    const tmtest::FakePrintSystem noPrinter(tmtest::FakePrintServer::answering({}, {}, {}),
                                            PrintSystem::kBound);
    const QString pdf = tmtest::tempRoot() + "/all scores.pdf";
    // Both answers are set before the click, because the prompts come up within it: first the
    // offer, then the file name.
    tmtest::prompts().answerMessage(PromptResult::Yes);
    tmtest::prompts().answerSaveFile(pdf);
    frmResultReport report;
    report.setReportText("Section A\nTable  1  NS 1  62.50%\nTable  2  NS 3  48.75%");
    report.show();
    report.findChild<QPushButton*>("cmdPrint")->click();

    // The size is asserted, not just expected, because the next line indexes the list.
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u) << "the offer, and no printer error";
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains("PDF file"));
    ASSERT_EQ(tmtest::prompts().fileRequests().size(), 1u);
    EXPECT_EQ(tmtest::prompts().fileRequests()[0].filter, "PDF file|*.pdf");
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    // The columns' blanks as pdftotext guesses them count for one.
    const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    // simplified() turns line breaks into single blanks as well, so the report's three lines are
    // compared as one.
    EXPECT_TRUE(printed.contains("Section A Table 1 NS 1 62.50% Table 2 NS 3 48.75%"))
        << printed.toStdString();
}

} // namespace
