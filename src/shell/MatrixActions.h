#pragma once

#include <QObject>
#include <cstdint>

class QTableWidget;
class QWidget;

namespace tally {

class SessionViews;
struct ShellServices;

// A double click on a cell of the results matrix opens the score correction on the result the
// cell shows; header cells, empty cells and labels that do not parse do nothing.
class MatrixActions final : public QObject {
public:
    // `services`: the views that know each cell's result and the score correction.
    MatrixActions(QTableWidget* grid, QWidget* owner, const ShellServices& services);

    void fleMatrix_DblClick();
    // The result ID shown in a cell for the matrix orientation (0 pair/board, 1 table/board,
    // 2 board/pair, 3 board/table), as `views` key it; 0 for none.
    static int32_t ResultIdOfCell(const SessionViews& views, const QTableWidget& grid,
                                  int orientation, int row, int column);

private:
    QTableWidget* m_grid;
    QWidget* m_owner;
    const ShellServices& m_services;
};

} // namespace tally
