#include "shell/MatrixActions.h"

#include "common/MonitorGrids.h"
#include "common/Settings.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"
#include "shell/ShellServices.h"

#include <QTableWidget>

namespace tally {

namespace {

QString textAt(const QTableWidget& grid, int row, int column) {
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text() : QString();
}

// What follows the first blank of a header ("Board 5" gives "5"); the whole text without one.
QString afterBlank(const QString& header) {
    const qsizetype blank = header.indexOf(u' ');
    return blank < 0 ? header : header.mid(blank + 1);
}

// The result of a board for the pair that a header stands for: the section ID and pair kept with
// the header, never its letters, which two sections may share.
int32_t sectionCellId(const SessionViews& views, GridLineKey pair, const QString& boardHeader) {
    const int board = static_cast<int>(Val(afterBlank(boardHeader).left(4)));
    if (pair.section <= 0 || pair.number <= 0 || board <= 0)
        return 0;
    return views.matrixSectionCellId(pair.section, pair.number, board);
}

} // namespace

MatrixActions::MatrixActions(QTableWidget* grid, QWidget* owner, const ShellServices& services)
    : m_grid(grid), m_owner(owner), m_services(services) {
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { fleMatrix_DblClick(); });
}

int32_t MatrixActions::ResultIdOfCell(const SessionViews& views, const QTableWidget& grid,
                                      int orientation, int row, int column) {
    if (row <= 0 || column <= 0)
        return 0;
    switch (orientation) {
    case 0:
        return views.matrixCellId(column, row);
    case 1:
        return views.matrixCellId(row, column);
    case 2:
        return sectionCellId(views, GridLineKeyOf(&grid, row, 0), textAt(grid, 0, column));
    case 3:
        return sectionCellId(views, GridLineKeyOf(&grid, 0, column), textAt(grid, row, 0));
    default:
        return 0;
    }
}

void MatrixActions::fleMatrix_DblClick() {
    try {
        const int32_t id = ResultIdOfCell(*m_services.views, *m_grid, GetResultMatrix(),
                                          m_grid->currentRow(), m_grid->currentColumn());
        if (id > 0)
            m_services.scoreCorrection->showForResult(id, m_owner);
    } catch (const TmError&) {
        // A cell that names no result opens nothing.
    }
}

} // namespace tally
