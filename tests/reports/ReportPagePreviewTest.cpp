// The report viewer's pages: drawn as the report prints them, without a printer, zoomed and
// paged through.

#include "reports/ReportPagePreview.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "platform/db/Database.h"
#include "reports/ReportFixture.h"
#include "reports/frmCRReportViewer.h"
#include "support/TestHarness.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace tally;

namespace tmtest {
namespace {

// The bounds of every pixel that is not white; empty on a blank image.
QRect InkBounds(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    QRect bounds;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if ((line[x] & 0xffffff) != 0xffffff)
                bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

class ReportPagePreviewTest : public HandRecordSessionTest {
protected:
    // The 5x3 hand records, each section on pages of its own: four pages.
    static std::shared_ptr<Report> fourPages() {
        auto report = openLayout(QStringLiteral("HandRecords5x3.rpt"));
        report->parameterField("NieuwePagina").addCurrentValue(true);
        return report;
    }

    void show(std::shared_ptr<Report> report) {
        viewer.setReportToView(std::move(report));
        viewer.resize(900, 600);
        viewer.show();
        QApplication::processEvents();
    }

    ReportPagePreview& preview() const { return *viewer.viewer(); }
    QString pageLabel() const { return viewer.findChild<QLabel*>("lblPage")->text(); }

    frmCRReportViewer viewer;
};

// Each page is the page the report prints: as many pages, each of the report's paper in its
// orientation, ink inside the page's paint rectangle and none in its margins.
TEST_F(ReportPagePreviewTest, PagesAreThePrintedPagesInsideTheirMargins) {
    struct Case {
        const char* layout;
        bool newPagePerSection;
        int orientation;
    };
    for (const Case& c :
         {Case{"HandRecords5x3.rpt", true, 1}, Case{"HandRecords6x3.rpt", false, 2}}) {
        SCOPED_TRACE(c.layout);
        const auto report = openLayout(QLatin1String(c.layout));
        report->parameterField("NieuwePagina").addCurrentValue(c.newPagePerSection);
        report->setPaperOrientation(c.orientation);
        const QString pdf = outputPath(QStringLiteral("printed.pdf"));
        report->exportTo(ExportFormat::Pdf, pdf);
        show(report);

        ASSERT_EQ(preview().pageCount(), PdfPageCount(pdf));
        const QPageLayout layout = report->pageLayout();
        QImage previous;
        for (int page = 1; page <= preview().pageCount(); ++page) {
            const QImage image = preview().pageImage(page);
            const int dpi = qRound(image.dotsPerMeterX() * 0.0254);
            EXPECT_EQ(image.size(), layout.fullRectPixels(dpi).size()) << page;
            EXPECT_EQ(image.width() > image.height(), c.orientation == 2) << page;
            const QRect ink = InkBounds(image);
            EXPECT_FALSE(ink.isEmpty()) << page;
            // A line on the paint rectangle's edge may reach half its width beyond it.
            EXPECT_TRUE(layout.paintRectPixels(dpi).adjusted(-1, -1, 1, 1).contains(ink))
                << page << ": ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                << ink.height();
            EXPECT_NE(image, previous) << page;
            previous = image;
        }
    }
    EXPECT_TRUE(preview().pageImage(0).isNull());
    EXPECT_TRUE(preview().pageImage(preview().pageCount() + 1).isNull());
}

TEST_F(ReportPagePreviewTest, ZoomScalesThePagesAndFittingFollowsTheView) {
    show(fourPages());
    int changes = 0;
    QObject::connect(&preview(), &ReportPagePreview::previewChanged, [&changes] { ++changes; });
    const auto pageSize = [this] { return preview().pageImage(1).size(); };

    const qreal fitted = preview().zoomFactor();
    const QSize fittedSize = pageSize();
    preview().zoomIn();
    EXPECT_GT(preview().zoomFactor(), fitted);
    EXPECT_GT(pageSize().width(), fittedSize.width());
    preview().zoomOut();
    preview().zoomOut();
    EXPECT_LT(preview().zoomFactor(), fitted);
    EXPECT_LT(pageSize().width(), fittedSize.width());
    EXPECT_EQ(changes, 3);
    for (int i = 0; i < 40; ++i) // bounded both ways
        preview().zoomIn();
    EXPECT_LE(pageSize().width(), 4 * fittedSize.width());

    // Fitted to the width the page takes the view's width without a horizontal scroll bar, also
    // after the window is resized; the whole page fits the view's height too.
    const QWidget& view = *preview().viewport();
    for (const QSize size : {QSize(900, 600), QSize(500, 700)}) {
        viewer.resize(size);
        preview().fitToWidth();
        QApplication::processEvents();
        EXPECT_LE(pageSize().width(), view.width());
        EXPECT_GT(pageSize().width(), view.width() - 40);
        EXPECT_FALSE(preview().horizontalScrollBar()->isVisible());
        preview().fitInView();
        QApplication::processEvents();
        EXPECT_LE(pageSize().height(), view.height());
        EXPECT_LE(pageSize().width(), view.width());
    }
    preview().fitToWidth();
    viewer.resize(700, 600);
    QApplication::processEvents();
    EXPECT_LE(pageSize().width(), view.width());
    EXPECT_GT(pageSize().width(), view.width() - 40);
}

TEST_F(ReportPagePreviewTest, TheCurrentPageFollowsPagingAndScrolling) {
    show(fourPages()); // fitted to the width: a page is taller than the view
    QScrollBar& bar = *preview().verticalScrollBar();
    int reported = 0;
    QObject::connect(&preview(), &ReportPagePreview::currentPageChanged,
                     [&reported](int page) { reported = page; });

    struct Case {
        int asked;
        int current;
    };
    for (const Case& c : {Case{3, 3}, Case{99, 4}, Case{0, 1}, Case{2, 2}}) {
        preview().setCurrentPage(c.asked);
        EXPECT_EQ(preview().currentPage(), c.current) << c.asked;
        EXPECT_EQ(reported, c.current) << c.asked;
        EXPECT_EQ(pageLabel(), QStringLiteral("Page %1 of 4").arg(c.current)) << c.asked;
    }
    const int secondPageTop = bar.value();
    EXPECT_GT(secondPageTop, 0);

    // The view shows that page at its top: its white paper starts on the dark ground.
    const QImage shown =
        preview().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage page = preview().pageImage(2).convertToFormat(QImage::Format_RGB32);
    const auto white = [&shown](int x, int y) {
        return (shown.pixel(x, y) & 0xffffff) == 0xffffff;
    };
    QPoint corner(0, shown.height() / 2);
    while (corner.x() < shown.width() - 1 && !white(corner.x(), corner.y()))
        corner.rx()++;
    corner.setY(0);
    while (corner.y() < shown.height() - 1 && !white(corner.x(), corner.y()))
        corner.ry()++;
    const QSize visible(std::min(page.width(), shown.width() - corner.x()),
                        shown.height() - corner.y());
    EXPECT_LT(corner.y(), 20);
    EXPECT_EQ(shown.copy(QRect(corner, visible)), page.copy(QRect(QPoint(), visible)));

    // Scrolling: the page that fills most of the view becomes the current page.
    const int pitch = secondPageTop;
    const int view = preview().viewport()->height();
    for (const Case& c : {Case{0, 1}, Case{2 * pitch - view / 4, 3}, Case{pitch + view / 4, 2},
                          Case{bar.maximum(), 4}}) {
        bar.setValue(c.asked);
        EXPECT_EQ(preview().currentPage(), c.current) << c.asked;
        EXPECT_EQ(pageLabel(), QStringLiteral("Page %1 of 4").arg(c.current)) << c.asked;
    }
}

TEST_F(ReportPagePreviewTest, AReportThatCannotBeReadIsAnErrorBoxAndNoPages) {
    OpenSession.SessionDatabase.execute(QStringLiteral(R"(DROP TABLE "HandRecord")"));
    prompts().answerMessage(PromptResult::Ok);
    show(fourPages());
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_TRUE(prompts().messages()[0].text.contains("HandRecord"))
        << prompts().messages()[0].text.toStdString();
    EXPECT_EQ(preview().pageCount(), 0);
    EXPECT_EQ(pageLabel(), "Page 0 of 0");
}

// The title and the toolbar speak the director's language, as the program's other windows do.
TEST(ReportViewerToolbar, TakesItsTextsFromTheLanguageOfTheProgram) {
    const struct Case {
        Language language;
        QString title;
        QStringList tools; // print, zoom in and out, fit width, whole page, first to last page
        QString position;  // with no pages
    } cases[] = {
        {English,
         "Tallymaker Control Software - Report Viewer",
         {"Print...", "Zoom in", "Zoom out", "Fit width", "Whole page", "First page",
          "Previous page", "Next page", "Last page"},
         "Page 0 of 0"},
        {French,
         "Tallymaker Control Software - Rapport",
         {"Imprimer...", "Zoom avant", "Zoom arrière", "Ajuster à la largeur", "Page entière",
          "Première page", "Page précédente", "Page suivante", "Dernière page"},
         "Page 0 sur 0"},
        {Turkish,
         "Tallymaker Control Software - Rapor",
         {"Yazdır...", "Yakınlaştır", "Uzaklaştır", "Genişliğe sığdır", "Tüm sayfa", "İlk sayfa",
          "Önceki sayfa", "Sonraki sayfa", "Son sayfa"},
         "Sayfa 0 / 0"},
    };
    const char* const names[] = {"actPrint",        "actZoomIn",    "actZoomOut",
                                 "actFitWidth",     "actWholePage", "actFirstPage",
                                 "actPreviousPage", "actNextPage",  "actLastPage"};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.language));
        SetLanguage(c.language);
        frmCRReportViewer viewer;
        EXPECT_EQ(viewer.windowTitle(), c.title);
        QStringList tools;
        for (const char* name : names)
            tools << viewer.findChild<QAction*>(QLatin1String(name))->text();
        EXPECT_EQ(tools, c.tools);
        EXPECT_EQ(viewer.findChild<QLabel*>("lblPage")->text(), c.position);
    }
    SetLanguage(English);
}

} // namespace
} // namespace tmtest
