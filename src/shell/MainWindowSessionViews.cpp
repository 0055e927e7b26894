/*
 * Connects the main window's result widgets to the code that draws results, and installs that code
 * for the rest of the program. The constructor gathers the widget pointers into one set, builds
 * the displays on it, then installs the displays, the read-pass views and the results filter while
 * the object lives. Calls on the session views mostly go straight on to the displays; closing a
 * session clears widgets directly, and filter changes go to the shared results filter.
 */
#include "shell/MainWindowSessionViews.h"

#include "review/ResultsFilter.h"
#include "session/SuspiciousContractCheck.h"
#include "shell/MainWindow.h"

#include <QTableWidget>

namespace tally {

namespace {

ResultDisplayControls controlsOf(const frmMain& window) {
    const MainWindowControls& c = window.controls();
    ResultDisplayControls controls;
    controls.list.list = c.lvwReceivedData;
    controls.list.cboFilter = c.cboFilter;
    controls.list.cboCompare = c.cboCompare;
    controls.list.txtValue1 = c.txtValue1;
    controls.list.txtValue2 = c.txtValue2;
    controls.list.chkFilterSuspiciousContractsOnly = c.chkFilterSuspiciousContractsOnly;
    controls.list.cboSort = c.cboSort;
    controls.list.cboAscDesc = c.cboAscDesc;
    controls.list.fraLabelSuspiciousContract = c.fraLabelSuspiciousContract;
    controls.matrix = c.fleMatrix;
    controls.monitors = c.fleMonitor;
    controls.players = c.flePlayers;
    return controls;
}

} // namespace

// Members are built in their order of declaration and use the ones before them, so the displays
// must stay ahead of the installs.
MainWindowSessionViews::MainWindowSessionViews(frmMain& window)
    : m_controls(controlsOf(window)), m_displays(m_controls), m_resultViews(m_displays),
      m_readPassViews(m_displays), m_readPassViewsInstalled(m_readPassViews),
      m_filter(ResultsFilter()) {}

void MainWindowReadPassViews::checkSuspiciousContracts(int16_t board) {
    SuspiciousContractCheck::current().check(board);
}

void MainWindowSessionViews::releaseSessionGrids() {
    // Nothing of the closed session stays in view: its counts' rows and columns, its players,
    // its suspicious-contract notice.
    for (QTableWidget* grid : m_controls.monitors) {
        // clear() empties the cells but keeps the grid's size, so the counts are cut separately.
        grid->clear();
        grid->setRowCount(1);
        grid->setColumnCount(1);
    }
    m_controls.players->clear();
    m_controls.players->setRowCount(1);
    m_controls.list.fraLabelSuspiciousContract->hide();
}

void MainWindowSessionViews::setResultsFilter(const ResultsFilterState& state) {
    ApplyResultsFilterState(state);
}

void ApplyResultsFilterState(const ResultsFilterState& state) {
    cResultsFilter& filter = ResultsFilter();
    filter.setActive(state.active);
    for (int k = 0; k < 4; ++k) {
        const ResultFilterCondition& row = state.conditions[k];
        // The state counts conditions from 0 and the filter from 1: conditions[3] becomes
        // condition 4.
        filter.setCondition(k + 1, {row.field, row.op, row.value1, row.value2});
    }
}

} // namespace tally
