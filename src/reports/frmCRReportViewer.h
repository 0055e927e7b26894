#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QToolBar;

namespace tally {

class Report;
class ReportPagePreview;

// The report preview window: the report page by page, with the tools of a viewer above it
// (print, zoom, first, previous, next and last page), filling the window.
class frmCRReportViewer : public QDialog {
    Q_OBJECT
public:
    explicit frmCRReportViewer(QWidget* parent = nullptr);
    ~frmCRReportViewer() override;

    // Must be set before the window is shown. Reads the report's pages; a report that cannot
    // be read is an error box and no pages.
    void setReportToView(std::shared_ptr<Report> report);
    const std::shared_ptr<Report>& ReportToView() const { return m_report; }

    // Stored for the caller; they do not change what the window shows.
    int ReportAction = 0;
    bool ReportEnablePrint = false;
    bool ShowPrinterDialog = false;
    bool ShowPreview = false;
    bool ReportEnableExport = false;

    // The viewer control (tools and pages) and its pages.
    QWidget* control() const { return m_control; }
    ReportPagePreview* viewer() const { return m_viewer; }

    // Prints the report on the printer the printer dialog chooses, with its copies; a printer
    // the report refuses is an error box.
    void printReport();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QAction* tool(const char* name, const QString& text, const std::function<void()>& action);
    void showPosition();

    std::shared_ptr<Report> m_report;
    QWidget* m_control;
    QToolBar* m_tools;
    ReportPagePreview* m_viewer;
    QLabel* m_page;
    QAction* m_first = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
};

} // namespace tally
