#pragma once

// The main window's result displays together: the received-results list, the results matrix,
// the count grids and the players grid, as the intake and the shell reach them.

#include "review/ReceivedDataList.h"
#include "review/ResultsMatrix.h"
#include "review/SessionGrids.h"
#include "session/IntakeViews.h"

#include <array>

class QTableWidget;

namespace tally {

struct ResultDisplayControls {
    ResultListControls list;
    QTableWidget* matrix = nullptr;
    std::array<QTableWidget*, 2> monitors{};
    QTableWidget* players = nullptr;
};

class ResultDisplays final : public ReceivedResultViews {
public:
    explicit ResultDisplays(const ResultDisplayControls& controls);

    void fillReceivedDataList();
    void initMatrixResult() { m_matrix.layout(); }
    void matrixResultFillFromDB() { m_matrix.fillFromDB(); }
    // The list rebuilt, the matrix laid out and filled anew.
    void refreshResultDisplays();
    void refreshMonitorViews();
    // The count grids after a read pass: the results stored since counted in.
    void updateMonitorViews();
    void refreshPlayerNamesView();
    void copySelectedScoresToClipboard();
    const ResultsMatrix& matrix() const { return m_matrix; }

    void addListRow(int32_t id, const ReceivedResult& result) override;
    void removeListRow(int32_t id) override;
    QStringList selectedListRows() const override;
    void showInMatrix(int32_t id, const ReceivedResult& result) override;
    void clearMatrixCell(SectionId section, int16_t table, int16_t declarer,
                         int16_t board) override;

private:
    ResultDisplayControls m_controls;
    ResultsMatrix m_matrix;
    ReceivedDataListCache m_listCache;
    MonitorCountGrids m_monitors;
};

} // namespace tally
