#include "reports/frmCRReportViewer.h"

#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/Twips.h"
#include "reports/CurrentPrinter.h"
#include "reports/PrinterDialog.h"
#include "reports/Report.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace tally {

frmCRReportViewer::frmCRReportViewer(QWidget* parent)
    : QDialog(parent), m_control(new QWidget(this)), m_tools(new QToolBar(m_control)),
      m_viewer(new QPrintPreviewWidget(m_control)), m_page(new QLabel(m_tools)) {
    setObjectName(QStringLiteral("frmCRReportViewer"));
    setWindowTitle(QStringLiteral("Tallymaker Control Software - Report Viewer"));
    m_control->setObjectName(QStringLiteral("CRViewer1"));
    m_tools->setObjectName(QStringLiteral("tlbViewer"));
    m_viewer->setObjectName(QStringLiteral("pvwPages"));
    m_page->setObjectName(QStringLiteral("lblPage"));
    auto* layout = new QVBoxLayout(m_control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tools);
    layout->addWidget(m_viewer);

    tool("actPrint", QStringLiteral("Print..."), [this] { printReport(); });
    m_tools->addSeparator();
    tool("actZoomIn", QStringLiteral("Zoom in"), [this] { m_viewer->zoomIn(); });
    tool("actZoomOut", QStringLiteral("Zoom out"), [this] { m_viewer->zoomOut(); });
    tool("actFitWidth", QStringLiteral("Fit width"), [this] { m_viewer->fitToWidth(); });
    tool("actWholePage", QStringLiteral("Whole page"), [this] { m_viewer->fitInView(); });
    m_tools->addSeparator();
    m_first =
        tool("actFirstPage", QStringLiteral("First page"), [this] { m_viewer->setCurrentPage(1); });
    m_previous = tool("actPreviousPage", QStringLiteral("Previous page"),
                      [this] { m_viewer->setCurrentPage(m_viewer->currentPage() - 1); });
    m_next = tool("actNextPage", QStringLiteral("Next page"),
                  [this] { m_viewer->setCurrentPage(m_viewer->currentPage() + 1); });
    m_last = tool("actLastPage", QStringLiteral("Last page"),
                  [this] { m_viewer->setCurrentPage(m_viewer->pageCount()); });
    m_tools->addSeparator();
    m_tools->addWidget(m_page);

    resize(TwipsToPixels(14880), TwipsToPixels(9630));
    connect(m_viewer, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        if (!m_report)
            return;
        try {
            m_report->render(*printer);
        } catch (const TmError& error) {
            MsgBox(error.description(), PromptButtons::Ok, PromptIcon::Critical);
        }
    });
    connect(m_viewer, &QPrintPreviewWidget::previewChanged, this, &frmCRReportViewer::showPosition);
    // Scrolling through the pages moves the current page too.
    if (const auto* pages = m_viewer->findChild<QAbstractScrollArea*>())
        for (const QScrollBar* bar : {pages->verticalScrollBar(), pages->horizontalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, this, &frmCRReportViewer::showPosition);
    showPosition();
}

frmCRReportViewer::~frmCRReportViewer() = default;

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

void frmCRReportViewer::showPosition() {
    const int page = m_viewer->currentPage();
    const int pages = m_viewer->pageCount();
    m_page->setText(QStringLiteral("Page %1 of %2").arg(pages > 0 ? page : 0).arg(pages));
    m_first->setEnabled(page > 1);
    m_previous->setEnabled(page > 1);
    m_next->setEnabled(page < pages);
    m_last->setEnabled(page < pages);
}

void frmCRReportViewer::setReportToView(std::shared_ptr<Report> report) {
    m_report = std::move(report);
    m_viewer->updatePreview();
    showPosition();
}

void frmCRReportViewer::printReport() {
    if (!m_report)
        return;
    const std::optional<int> copies = PrinterDialog::current().choose(this);
    if (!copies)
        return;
    try {
        SelectCurrentPrinter(*m_report);
        m_report->printOut(*copies);
    } catch (const TmError& error) {
        MsgBox(error.description(), PromptButtons::Ok, PromptIcon::Critical);
    }
}

void frmCRReportViewer::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_control->setGeometry(0, 0, width(), height());
}

} // namespace tally
