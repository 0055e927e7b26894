#pragma once

#include "review/ResultDisplays.h"
#include "shell/ShellServices.h"

namespace tally {

class frmMain;

// The main window's result displays behind the shell's and the intake's view interfaces, and
// the results filter behind the intake's filter interface, for as long as this object lives.
class MainWindowSessionViews final : public SessionViews {
public:
    explicit MainWindowSessionViews(frmMain& window);

    void fillReceivedDataList() override { m_displays.fillReceivedDataList(); }
    void refreshMonitorViews() override { m_displays.refreshMonitorViews(); }
    void initMatrixResult() override { m_displays.initMatrixResult(); }
    void matrixResultFillFromDB() override { m_displays.matrixResultFillFromDB(); }
    void refreshPlayerNamesView() override { m_displays.refreshPlayerNamesView(); }
    void bindSessionGrids(const QString&) override {}
    void releaseSessionGrids() override;
    void setResultsFilter(const ResultsFilterState& state) override;
    void refreshResultDisplays() override { m_displays.refreshResultDisplays(); }
    void copySelectedScoresToClipboard() override { m_displays.copySelectedScoresToClipboard(); }
    int32_t matrixCellId(int position, int line) const override {
        return m_displays.matrix().cellId(position, line);
    }
    int32_t matrixSectionCellId(int16_t section, int number, int board) const override {
        return m_displays.matrix().sectionCellId(section, number, board);
    }

private:
    ResultDisplayControls m_controls;
    ResultDisplays m_displays;
    ReceivedResultViews::ScopedInstall m_resultViews;
    ResultsListFilter::ScopedInstall m_filter;
};

// The results filter as the director applied or reset it.
void ApplyResultsFilterState(const ResultsFilterState& state);

} // namespace tally
