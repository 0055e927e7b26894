#pragma once

#include "shell/MainWindow.h"
#include "shell/ShellServices.h"

#include <QObject>

namespace tally {

// The filter and sort rows under the result views: showing each row's controls for its field,
// checking the typed values, and handing the applied filter to the views. The applied filter
// lives as long as the main window: closing a session resets the rows, not the filter.
class FilterSortPanel final : public QObject {
public:
    // `services`: the views that the filter and the sort refill.
    FilterSortPanel(const MainWindowControls& controls, const ShellServices& services);

    const ResultsFilterState& resultsFilter() const { return m_filter; }

    void cboFilter_Click(int row);
    void cboCompare_Click(int row);
    void cmdApplyFilter_Click();
    void cmdResetFilter_Click();
    void cboSort_Click(int row);
    void cmdSort_Click();
    void cmdResetSort_Click();
    // A character typed into a value box of the row: its new code, 0 to drop it.
    int FilterValueKeyPress(int row, int key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first refusal of the typed filter, empty when it may be applied.
    QString filterRefusal() const;
    int rowOfValueBox(const QObject* box) const;

    const MainWindowControls& c;
    const ShellServices& m_services;
    ResultsFilterState m_filter;
};

} // namespace tally
