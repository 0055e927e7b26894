/*
 * Shows a report in a window with a toolbar above a page preview, and prints it. setReportToView
 * reads the report's content and hands the preview a document made of a layout, a page count and a
 * drawing function. The toolbar's actions drive the preview, and showPosition then brings the page
 * label and the navigation actions in step with it. The report stays in m_report, where
 * printReport finds it.
 */
#include "reports/frmCRReportViewer.h"

#include "common/DialogHelpers.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/Twips.h"
#include "reports/CurrentPrinter.h"
#include "reports/HandRecordContent.h"
#include "reports/PagePainter.h"
#include "reports/PrinterDialog.h"
#include "reports/Report.h"
#include "reports/ReportPagePreview.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace tally {

namespace {

// The toolbar's texts.
constexpr int kPrintText = 2740;
constexpr int kZoomInText = 2741;
constexpr int kZoomOutText = 2742;
constexpr int kFitWidthText = 2743;
constexpr int kWholePageText = 2744;
constexpr int kFirstPageText = 2745;
constexpr int kPreviousPageText = 2746;
constexpr int kNextPageText = 2747;
constexpr int kLastPageText = 2748;
constexpr int kPageOfText = 2749; // "Page %1 of %2"
constexpr int kReportText = 1438;

// The program's name, then what the window shows: English calls it the report viewer; the texts
// table has the word for a report only, which the other languages take.
QString viewerTitle() {
    return QStringLiteral("Tallymaker Control Software - ") +
           (GetLanguage() == English ? QStringLiteral("Report Viewer") : GetText(kReportText));
}

} // namespace

// Builds the tools and pages inside m_control, which is in no layout of the dialog, so resizeEvent
// has to size it. The four navigation actions must exist before showPosition first runs, because
// it uses their pointers without a null check.
frmCRReportViewer::frmCRReportViewer(QWidget* parent)
    : QDialog(parent), m_control(new QWidget(this)), m_tools(new QToolBar(m_control)),
      m_viewer(new ReportPagePreview(m_control)), m_page(new QLabel(m_tools)) {
    setObjectName(QStringLiteral("frmCRReportViewer"));
    setWindowTitle(viewerTitle());
    m_control->setObjectName(QStringLiteral("CRViewer1"));
    m_tools->setObjectName(QStringLiteral("tlbViewer"));
    m_viewer->setObjectName(QStringLiteral("pvwPages"));
    m_page->setObjectName(QStringLiteral("lblPage"));
    auto* layout = new QVBoxLayout(m_control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tools);
    layout->addWidget(m_viewer);

    tool("actPrint", GetText(kPrintText), [this] { printReport(); });
    m_tools->addSeparator();
    tool("actZoomIn", GetText(kZoomInText), [this] { m_viewer->zoomIn(); });
    tool("actZoomOut", GetText(kZoomOutText), [this] { m_viewer->zoomOut(); });
    tool("actFitWidth", GetText(kFitWidthText), [this] { m_viewer->fitToWidth(); });
    tool("actWholePage", GetText(kWholePageText), [this] { m_viewer->fitInView(); });
    m_tools->addSeparator();
    m_first =
        tool("actFirstPage", GetText(kFirstPageText), [this] { m_viewer->setCurrentPage(1); });
    // Page numbers count from 1 here. The steps back and forward have no bounds check of their
    // own; they rely on showPosition having disabled them at the first and last page.
    m_previous = tool("actPreviousPage", GetText(kPreviousPageText),
                      [this] { m_viewer->setCurrentPage(m_viewer->currentPage() - 1); });
    m_next = tool("actNextPage", GetText(kNextPageText),
                  [this] { m_viewer->setCurrentPage(m_viewer->currentPage() + 1); });
    m_last = tool("actLastPage", GetText(kLastPageText),
                  [this] { m_viewer->setCurrentPage(m_viewer->pageCount()); });
    m_tools->addSeparator();
    m_tools->addWidget(m_page);

    // A twip is 1/1440 inch, so at 96 dots per inch the window opens at 992 by 642 pixels.
    resize(TwipsToPixels(14880), TwipsToPixels(9630));
    connect(m_viewer, &ReportPagePreview::previewChanged, this, &frmCRReportViewer::showPosition);
    connect(m_viewer, &ReportPagePreview::currentPageChanged, this,
            &frmCRReportViewer::showPosition);
    showPosition();
}

frmCRReportViewer::~frmCRReportViewer() = default;

// Adds an action to the toolbar and returns it, so that the constructor can keep the ones
// showPosition enables and disables. The function is captured by copy because the reference may
// end with this call, while the trigger comes later. showPosition follows it, so the label is
// renewed even when the preview sends no signal.
QAction* frmCRReportViewer::tool(const char* name, const QString& text,
                                 const std::function<void()>& action) {
    QAction* added = m_tools->addAction(text);
    added->setObjectName(QLatin1String(name));
    connect(added, &QAction::triggered, this, [this, action] {
        action();
        showPosition();
    });
    return added;
}

// On page 1 of 3 the first and previous actions are off and the next and last ones on; on page 3
// it is the reverse. Without pages the label gets 0 and 0, whatever page number the preview
// reports.
void frmCRReportViewer::showPosition() {
    const int page = m_viewer->currentPage();
    const int pages = m_viewer->pageCount();
    m_page->setText(GetText(kPageOfText).arg(pages > 0 ? page : 0).arg(pages));
    m_first->setEnabled(page > 1);
    m_previous->setEnabled(page > 1);
    m_next->setEnabled(page < pages);
    m_last->setEnabled(page < pages);
}

// The document stays empty for a null report or a failed read, and setting it then replaces the
// pages of the report shown before. m_report holds the new report even after a failed read, so
// printReport still tries to print it.
void frmCRReportViewer::setReportToView(std::shared_ptr<Report> report) {
    m_report = std::move(report);
    PreviewDocument document;
    if (m_report) {
        try {
            // The pages are read once; the drawing keeps the report whose layout they use.
            std::shared_ptr<const HandRecordContent> content = HandRecordContent::of(*m_report);
            const int pageCount = int(content->pages.size());
            // The drawing function holds its own shares of the report and content, so both outlive
            // a later change of m_report. Its index goes straight into the page vector and so
            // counts from 0, unlike the toolbar's page numbers.
            document = {m_report->pageLayout(), pageCount,
                        [report = m_report, content](QPainter& painter, const QRectF& paintRect,
                                                     int index) {
                            PaintHandRecordPage(painter, paintRect, *content,
                                                content->pages[size_t(index)]);
                        }};
        } catch (const TmError& error) {
            MsgBox(error.description(), PromptButtons::Ok, PromptIcon::Critical);
        }
    }
    m_viewer->setDocument(std::move(document));
    showPosition();
}

void frmCRReportViewer::printReport() {
    if (!m_report)
        return;
    const std::optional<int> copies = PrinterDialog::current().choose(this);
    if (!copies)
        return;
    try {
        // The printer is selected on the report before printOut starts the job. Both calls are
        // inside the try, so a TmError from the selection skips the printing.
        SelectCurrentPrinter(*m_report);
        m_report->printOut(*copies);
    } catch (const PrintJobFailed& failed) {
        ShowPrintError(failed);
    } catch (const TmError& error) {
        MsgBox(error.description(), PromptButtons::Ok, PromptIcon::Critical);
    }
}

// Gives m_control the dialog's full size; the control's own layout then divides that room between
// toolbar and preview.
void frmCRReportViewer::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_control->setGeometry(0, 0, width(), height());
}

} // namespace tally
