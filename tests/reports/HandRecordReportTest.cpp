// The hand-record report drawn to PDF from a session database: pages, boards and captions.

#include "reports/ReportFixture.h"
#include "support/ErrorNumber.h"
#include "support/FileSizeLimit.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QRectF>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace tally;

namespace tmtest {
namespace {

// Draws the hand-record layouts to PDF from the fixture's session and judges the result by reading
// the file back, as a page count, as plain text or as the boxes of its words. Most tests take the
// same path: open a layout, add current values to its parameters, export, then inspect the PDF.
// The parameters have to be filled before the export, as they decide which sections are printed,
// where pages break and which letters stand for the honours. The last two tests look at the error
// numbers instead: those for refused parameter names and values, and the one for a write that
// fails halfway.
class HandRecordReportTest : public HandRecordSessionTest {
protected:
    // Each call asks for the same file name, so a caller reads the PDF before it exports the next
    // report.
    QString exportPdf(Report& report) {
        const QString pdf = outputPath(QStringLiteral("report.pdf"));
        report.exportTo(ExportFormat::Pdf, pdf);
        return pdf;
    }
};

// The 5x3 layout holds 15 boards a page and the 6x3 layout 18. Run on, 40 boards need 3 pages in
// either (15+15+10 or 18+18+4). With a new page per section, each section of 20 takes 2 pages
// (15+5 or 18+2), which makes 4.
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
    // Without these values the honours print as AKQJ, which the column test below relies on. The
    // ace is A in both sets, so H, V and B are what show that the parameters were used.
    for (const auto& [name, value] : {std::pair{"KTBoer", "B"}, std::pair{"KTVrouw", "V"},
                                      std::pair{"KTKoning", "H"}, std::pair{"KTAas", "A"}})
        report->parameterField(QLatin1String(name)).addCurrentValue(QString::fromLatin1(value));
    const QString text = PdfText(exportPdf(*report));

    // Dealer and vulnerability of each board by the rules of the game.
    const char* vulnerability[] = {"-",  "NS",  "EW", "All", "NS",  "EW", "All", "-",
                                   "EW", "All", "-",  "NS",  "All", "-",  "NS",  "EW"};
    const char* dealer[] = {"N", "E", "S", "W"};
    // Dealers repeat every 4 boards and vulnerability every 16, so boards 17 to 20 test the wrap:
    // board 20 takes dealer index 19 % 4 = 3 and vulnerability index 19 % 16 = 3, giving "Board 20
    // W/All".
    for (int board = 1; board <= 20; ++board)
        EXPECT_TRUE(text.contains(QStringLiteral("Board %1 %2/%3")
                                      .arg(board)
                                      .arg(QLatin1String(dealer[(board - 1) % 4]),
                                           QLatin1String(vulnerability[(board - 1) % 16]))))
            << board;
    // Board 1: North holds all spades, written with the honour letters passed in; voids as "-".
    EXPECT_TRUE(text.contains(QStringLiteral("\u2660 AHVB1098765432"))) << text.toStdString();
    // The space is optional because text extraction may or may not put one between the suit sign
    // and the dash.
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
    // Section A's 20 boards overflow the 15 of the first page, so a second page number must
    // appear.
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2")));
    EXPECT_FALSE(text.contains(QStringLiteral("Section B")));
}

// Board 1 of section A gives every hand a whole suit: thirteen cards in each column of the
// board. Every word stays inside its board's cell and no two words overlap, as pdftotext sees
// the page.
TEST_F(HandRecordReportTest, LongHoldingsStayInsideTheirColumn) {
    struct Word {
        QRectF box;
        QString text;
    };
    for (const char* layout : {"HandRecords5x3.rpt", "HandRecords6x3.rpt"}) {
        SCOPED_TRACE(layout);
        const auto report = openLayout(QLatin1String(layout));
        report->parameterField("LijnID").addCurrentValue(1);
        // Only the first page is read; the boxes of different pages share one coordinate range and
        // would seem to overlap. Coordinates are in points, with y growing downwards.
        const QString bbox =
            RunTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", exportPdf(*report), "-"});
        std::vector<Word> words;
        const QRegularExpression pattern(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
        for (auto match = pattern.globalMatch(bbox); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            words.push_back({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                    QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                             m.captured(5)});
        }
        // With few or no words matched, the loops below would pass without having checked
        // anything.
        ASSERT_GT(words.size(), 100u);
        // The thirteen cards must come out as one word, neither wrapped nor cut.
        EXPECT_TRUE(bbox.contains(">AKQJ1098765432<"));

        // The cells of the first row start 1 mm before their "Board" headings.
        std::vector<qreal> cellLeft;
        qreal cellsTop = 1e9;
        for (size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i].text == "Board") {
                cellsTop = std::min(cellsTop, words[i].box.top());
                // A heading opens a new column only if it lies clearly right of the last one, so
                // headings further down the same column add nothing. The millimetre is 72 / 25.4 =
                // 2.83 points: a heading at 100 gives a cell starting at 97.17, and the next
                // heading must lie beyond 107.17.
                if (cellLeft.size() < 3 &&
                    (cellLeft.empty() || words[i].box.left() > cellLeft.back() + 10))
                    cellLeft.push_back(words[i].box.left() - 72 / 25.4);
            }
        ASSERT_EQ(cellLeft.size(), 3u);
        const qreal cellWidth = cellLeft[1] - cellLeft[0];
        for (const Word& word : words) {
            // The column comes from the word's left edge alone, so a word running into the next
            // cell is still measured against its own. The cast truncates towards zero: a word up
            // to one cell width left of the first cell counts as column 0 and is checked too.
            const int column = int((word.box.left() - cellLeft[0]) / cellWidth);
            if (word.box.top() < cellsTop - 1 || column < 0 || column > 2)
                continue; // the title lines
            EXPECT_LE(word.box.right(), cellLeft[0] + (column + 1) * cellWidth - 1)
                << word.text.toStdString() << " at " << word.box.left() << "," << word.box.top();
        }
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t j = i + 1; j < words.size(); ++j) {
                // Disjoint boxes intersect in an empty rectangle. Both sides must exceed half a
                // point, so boxes that merely touch along an edge are accepted.
                const QRectF overlap = words[i].box.intersected(words[j].box);
                EXPECT_FALSE(overlap.width() > 0.5 && overlap.height() > 0.5)
                    << words[i].text.toStdString() << " / " << words[j].text.toStdString();
            }
    }
}

TEST_F(HandRecordReportTest, SectionIdTwoPrintsThatSectionOnly) {
    const auto report = openLayout(QStringLiteral("HandRecords6x3.rpt"));
    // A 16-bit value is accepted here just as the plain int is in the other tests.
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
    // Finding the section heading proves that the page was drawn, so the missing "Page" below is
    // not just the result of an empty document.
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
    // No value is converted to fit: the string "2" is refused although it reads as a number, 1
    // does not pass for a boolean, and 40000 is refused where 2 is taken, being above the signed
    // 16-bit maximum of 32767.
    for (const Case& c : {Case{"LijnID", QStringLiteral("2")}, Case{"LijnID", 40000},
                          Case{"NieuwePagina", 1}, Case{"Titel", true}})
        EXPECT_EQ(errorNumberOf([&] {
                      report->parameterField(QLatin1String(c.name)).addCurrentValue(c.value);
                  }),
                  ErrorNumber::TypeMismatch)
            << c.name;
    // Parameter names are found whatever their case.
    report->parameterField("lijnid").addCurrentValue(2);
    EXPECT_EQ(report->valueOf("LijnID"), QVariant(2));
    // Preparing the report discards the values added so far, so LijnID falls back to 0; values
    // meant for a print have to be added after this call.
    report->prepare();
    EXPECT_EQ(report->valueOf("LijnID"), QVariant(0));
}

// A PDF cut short (a full disk) raises and leaves the old file as it was, with nothing beside it,
// whether the report is exported or printed to the file: the PDF writer closes its file at the
// end, and a file's close forgets the failed write.
TEST_F(HandRecordReportTest, APdfCutShortKeepsTheOldFile) {
    const QString pdf = outputPath(QStringLiteral("report.pdf"));
    const struct {
        const char* road;
        std::function<void(Report&)> write;
    } roads[] = {
        {"exported", [&pdf](Report& report) { report.exportTo(ExportFormat::Pdf, pdf); }},
        {"printed to the file",
         [&pdf](Report& report) {
             report.selectPrinter(QStringLiteral("PDF"), {}, pdf);
             report.printOut();
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        // Written anew for each road, so that both start with an old file to lose.
        writeTextFile(pdf, "last week's hand records");
        const auto report = openLayout(QStringLiteral("HandRecords5x3.rpt"));
        long error = 0;
        {
            // The limit covers the write alone: the old file and the layout are ready before it
            // starts, and it ends with this block, before the checks read the folder.
            const FileSizeLimit full(2000);
            error = errorNumberOf([&] { road.write(*report); });
        }
        EXPECT_EQ(error, ErrorNumber::PathFileAccess);
        EXPECT_EQ(readTextFile(pdf), QStringLiteral("last week's hand records"));
        // The trailing wildcard would also list a partial file left under a longer name, such as
        // report.pdf plus a suffix.
        EXPECT_EQ(QDir(QFileInfo(pdf).absolutePath()).entryList({"report.pdf*"}, QDir::Files),
                  QStringList{"report.pdf"});
    }
}

} // namespace
} // namespace tmtest
