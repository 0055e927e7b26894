#pragma once

#include <QDialog>
#include <memory>

class QPrintPreviewWidget;

namespace tally {

class Report;

// The report preview window: the report page by page in a preview that fills the window.
class frmCRReportViewer : public QDialog {
    Q_OBJECT
public:
    explicit frmCRReportViewer(QWidget* parent = nullptr);
    ~frmCRReportViewer() override;

    // Must be set before the window is shown.
    void setReportToView(std::shared_ptr<Report> report);
    const std::shared_ptr<Report>& ReportToView() const { return m_report; }

    // Stored for the caller; they do not change what the window shows.
    int ReportAction = 0;
    bool ReportEnablePrint = false;
    bool ShowPrinterDialog = false;
    bool ShowPreview = false;
    bool ReportEnableExport = false;

    QPrintPreviewWidget* viewer() const { return m_viewer; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<Report> m_report;
    QPrintPreviewWidget* m_viewer;
};

} // namespace tally
