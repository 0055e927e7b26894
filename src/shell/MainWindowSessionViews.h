#pragma once

#include "review/ResultDisplays.h"
#include "session/ReadPassServices.h"
#include "shell/ShellServices.h"

namespace tally {

class frmMain;

// The main window's displays as a read pass refreshes them when it ends: the monitor grids, the
// players grid, the suspicious-contract check of each board read, and the result list and
// matrix.
class MainWindowReadPassViews final : public ReadPassViews {
public:
    explicit MainWindowReadPassViews(ResultDisplays& displays) : m_displays(displays) {}
    void formatMonitorGrids() override { m_displays.refreshMonitorViews(); }
    void updateMonitorGrids() override { m_displays.updateMonitorViews(); }
    void refreshPlayerNamesView() override { m_displays.refreshPlayerNamesView(); }
    void checkSuspiciousContracts(int16_t board) override;
    void refreshResultDisplays() override { m_displays.refreshResultDisplays(); }

private:
    ResultDisplays& m_displays;
};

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
    MainWindowReadPassViews m_readPassViews;
    ReadPassViews::ScopedInstall m_readPassViewsInstalled;
    ResultsListFilter::ScopedInstall m_filter;
};

// The results filter as the director applied or reset it.
void ApplyResultsFilterState(const ResultsFilterState& state);

} // namespace tally
