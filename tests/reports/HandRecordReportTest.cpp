// The hand-record report drawn to PDF from a session database: pages, boards and captions.

#include "reports/ReportFixture.h"
#include "support/ErrorNumber.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tally;

namespace tmtest {
namespace {

class HandRecordReportTest : public HandRecordSessionTest {
protected:
    QString exportPdf(Report& report) {
        const QString pdf = outputPath(QStringLiteral("report.pdf"));
        report.exportTo(ExportFormat::Pdf, pdf);
        return pdf;
    }
};

TEST_F(HandRecordReportTest, PageCountFollowsBoardsPerPageAndNewPagePerSection) {
    struct Case {
        const char* layout;
        bool newPage;
        int pages;
    };
    // 40 boards in two sections of 20.
    for (const Case& c :
         {Case{"HandRecords5x3.rpt", false, 3}, Case{"HandRecords5x3.rpt", true, 4},
          Case{"HandRecords6x3.rpt", false, 3}, Case{"HandRecords6x3.rpt", true, 4}}) {
        const auto report = openLayout(QLatin1String(c.layout));
        report->parameterField("NieuwePagina").addCurrentValue(c.newPage);
        EXPECT_EQ(PdfPageCount(exportPdf(*report)), c.pages) << c.layout << " " << c.newPage;
    }
    // One section alone: 20 boards at 18 a page.
    const auto single = openLayout(QStringLiteral("HandRecords6x3.rpt"));
    single->parameterField("LijnID").addCurrentValue(1);
    EXPECT_EQ(PdfPageCount(exportPdf(*single)), 2);
}

TEST_F(HandRecordReportTest, BoardsShowNumberDealerVulnerabilityHoldingsAndTricks) {
    const auto report = openLayout(QStringLiteral("HandRecords5x3.rpt"));
    report->parameterField("Titel").addCurrentValue(QStringLiteral("Date: 14-12-2026"));
    report->parameterField("LijnID").addCurrentValue(1);
    for (const auto& [name, value] : {std::pair{"KTBoer", "B"}, std::pair{"KTVrouw", "V"},
                                      std::pair{"KTKoning", "H"}, std::pair{"KTAas", "A"}})
        report->parameterField(QLatin1String(name)).addCurrentValue(QString::fromLatin1(value));
    const QString text = PdfText(exportPdf(*report));

    // Dealer and vulnerability of each board by the rules of the game.
    const char* vulnerability[] = {"-",  "NS",  "EW", "All", "NS",  "EW", "All", "-",
                                   "EW", "All", "-",  "NS",  "All", "-",  "NS",  "EW"};
    const char* dealer[] = {"N", "E", "S", "W"};
    for (int board = 1; board <= 20; ++board)
        EXPECT_TRUE(text.contains(QStringLiteral("Board %1 %2/%3")
                                      .arg(board)
                                      .arg(QLatin1String(dealer[(board - 1) % 4]),
                                           QLatin1String(vulnerability[(board - 1) % 16]))))
            << board;
    // Board 1: North holds all spades, written with the honour letters passed in; voids as "-".
    EXPECT_TRUE(text.contains(QStringLiteral("\u2660 AHVB1098765432"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\u2665 ?-"))));
    // Board 3 is analysed: North's tricks in the five strains.
    EXPECT_TRUE(text.contains(QStringLiteral("N %1 %2 %3 %4 %5")
                                  .arg(tricksOf(3, 0, 0))
                                  .arg(tricksOf(3, 0, 1))
                                  .arg(tricksOf(3, 0, 2))
                                  .arg(tricksOf(3, 0, 3))
                                  .arg(tricksOf(3, 0, 4))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Hand records")));
    EXPECT_TRUE(text.contains(QStringLiteral("Date: 14-12-2026")));
    EXPECT_TRUE(text.contains(QStringLiteral("Section A")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2")));
    EXPECT_FALSE(text.contains(QStringLiteral("Section B")));
}

TEST_F(HandRecordReportTest, SectionIdTwoPrintsThatSectionOnly) {
    const auto report = openLayout(QStringLiteral("HandRecords6x3.rpt"));
    report->parameterField("LijnID").addCurrentValue(int16_t(2));
    const QString text = PdfText(exportPdf(*report));
    EXPECT_TRUE(text.contains(QStringLiteral("Section B")));
    EXPECT_FALSE(text.contains(QStringLiteral("Section A")));
}

TEST_F(HandRecordReportTest, LayoutWithoutPageParameterPrintsNoPageNumber) {
    const auto report =
        OpenReport(writeLayout(QStringLiteral("nopage.rpt"),
                               R"([{"name": "Spel", "type": "text", "default": "Board"},
            {"name": "Lijn", "type": "text", "default": "Section"}])"));
    const QString text = PdfText(exportPdf(*report));
    EXPECT_TRUE(text.contains(QStringLiteral("Section A")));
    EXPECT_FALSE(text.contains(QStringLiteral("Page")));
}

TEST_F(HandRecordReportTest, ParametersRefuseUndeclaredNamesAndOtherTypes) {
    const auto report = openLayout(QStringLiteral("HandRecords5x3.rpt"));
    EXPECT_EQ(errorNumberOf([&] { report->parameterField("Nonsense"); }),
              ErrorNumber::SubscriptOutOfRange);
    struct Case {
        const char* name;
        QVariant value;
    };
    for (const Case& c : {Case{"LijnID", QStringLiteral("2")}, Case{"LijnID", 40000},
                          Case{"NieuwePagina", 1}, Case{"Titel", true}})
        EXPECT_EQ(errorNumberOf([&] {
                      report->parameterField(QLatin1String(c.name)).addCurrentValue(c.value);
                  }),
                  ErrorNumber::TypeMismatch)
            << c.name;
    report->parameterField("lijnid").addCurrentValue(2);
    EXPECT_EQ(report->valueOf("LijnID"), QVariant(2));
    report->prepare();
    EXPECT_EQ(report->valueOf("LijnID"), QVariant(0));
}

} // namespace
} // namespace tmtest
