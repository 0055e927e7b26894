#include "reports/frmCRReportViewer.h"

#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/Twips.h"
#include "reports/Report.h"

#include <QPrintPreviewWidget>
#include <QPrinter>

namespace tally {

frmCRReportViewer::frmCRReportViewer(QWidget* parent)
    : QDialog(parent), m_viewer(new QPrintPreviewWidget(this)) {
    setObjectName(QStringLiteral("frmCRReportViewer"));
    setWindowTitle(QStringLiteral("Tallymaker Control Software - Report Viewer"));
    m_viewer->setObjectName(QStringLiteral("CRViewer1"));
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
}

frmCRReportViewer::~frmCRReportViewer() = default;

void frmCRReportViewer::setReportToView(std::shared_ptr<Report> report) {
    m_report = std::move(report);
    m_viewer->updatePreview();
}

void frmCRReportViewer::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_viewer->setGeometry(0, 0, width(), height());
}

} // namespace tally
