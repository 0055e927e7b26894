// The plain-text report window closing itself and printing its text.

#include "common/ResultReportWindow.h"
#include "platform/TextPrinter.h"
#include "support/TestHarness.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tally;

namespace {

TEST(ResultReportWindow, AutoCloseTickEndsTheModalShow) {
    bool ticked = false;
    QTimer::singleShot(0, [&ticked] {
        auto* report = qobject_cast<frmResultReport*>(QApplication::activeModalWidget());
        ASSERT_NE(report, nullptr);
        EXPECT_TRUE(report->autoCloseTimer()->isActive());
        EXPECT_EQ(report->autoCloseTimer()->interval(), 60000);
        const QFont font = report->findChild<QPlainTextEdit*>("txtResult")->font();
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
        // The columns line up: narrow, wide and punctuation characters advance alike.
        const QFontMetricsF metrics(font);
        for (const QChar character : QStringLiteral("Wm.:0 |"))
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(character), metrics.horizontalAdvance('i'))
                << "character " << QString(character).toStdString();
        report->timAutoClose_Timer();
        ticked = true;
    });
    ShowResultReport("Loading tables: OK", nullptr);
    EXPECT_TRUE(ticked);
}

TEST(ResultReportWindow, ClosedByItsButtonNoLaterTickActs) {
    frmResultReport report;
    report.show();
    report.findChild<QPushButton*>("cmdClose")->click();
    EXPECT_FALSE(report.autoCloseTimer()->isActive());
    report.show();
    report.timAutoClose_Timer();
    EXPECT_TRUE(report.isVisible());
}

TEST(ResultReportWindow, TextLongerThanAPagePrintsEveryPage) {
    const QString pdf = tmtest::tempRoot() + "/report.pdf";
    PagedTextPrinter printer([pdf] {
        auto target = std::make_unique<QPrinter>(QPrinter::HighResolution);
        target->setOutputFormat(QPrinter::PdfFormat);
        target->setOutputFileName(pdf);
        return target;
    });
    const TextPrinter::ScopedInstall installed(printer);
    QStringList lines;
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
    EXPECT_GE(printed.count('\f'), 2) << "one form feed a page";
}

} // namespace
