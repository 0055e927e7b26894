#pragma once

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;

namespace tally {

class CRTeamsSessionHandler;

// A panel of report options that the print and export dialog places into its window. It works
// on the report creator it is given and keeps its own settings when the dialog closes.
class ReportOptionsControl : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void SetViewModel(CRTeamsSessionHandler& clsHandler) = 0;
    virtual void SaveOptions() = 0;
};

// The panel of the class named `sClassString` ("WTCP.CompetitieStandControl"); an unknown name
// raises the cannot-create error (429) naming it.
std::unique_ptr<ReportOptionsControl> CreateReportOptionsControl(const QString& sClassString,
                                                                 QWidget* parent);

// Which sections a report covers and whether each section starts on a new page. The list is
// preselected by position (0 "All sections" when there are several); a SectionId beyond the
// last position selects the first entry.
class CompetitieStandControl final : public ReportOptionsControl {
    Q_OBJECT
public:
    explicit CompetitieStandControl(QWidget* parent = nullptr);

    void SetViewModel(CRTeamsSessionHandler& clsHandler) override;
    // Stores the new-page choice ("pagineren"); never reports an error.
    void SaveOptions() override;
    CRTeamsSessionHandler* Handler() const { return m_handler; }

private:
    void sectionChosen(int index);

    QGroupBox* frmReportOption;
    QComboBox* cboLijnen;
    QCheckBox* chkNewPage;
    CRTeamsSessionHandler* m_handler = nullptr;
};

} // namespace tally
