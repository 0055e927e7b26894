/*
 * Formats the two monitor grids and the players grid, and colours the first monitor grid by how
 * many results are in. FormatMonitorGrids reloads each grid through the caller's callback, formats
 * it, and then has MarkMonitorGridBoards compare the counts with the boards due. The cells' own
 * text is the data here: section, table, round and count are read back from it, so the column
 * layout and header row must hold before marking. GridCell creates missing items for the writers,
 * while the readers accept a cell without one.
 */
#include "common/MonitorGrids.h"

#include "common/TextFit.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "platform/Twips.h"
#include "platform/VbHelpers.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

namespace tally {

namespace {

int cellNumber(const QTableWidget* grid, int row, int column) {
    return ToInt32(Val(GridCellText(grid, row, column)));
}

void setColumnWidthTwips(QTableWidget* grid, int column, int twips) {
    grid->setColumnWidth(column, TwipsToPixels(twips));
}

// A shown column at least its designed width, and wide enough for its heading and its values.
void fitColumn(QTableWidget* grid, int column, int twips) {
    if (twips > 0)
        FitGridColumnToCells(grid, column, TwipsToPixels(twips));
    else
        setColumnWidthTwips(grid, column, 0);
}

// Grid cells take exactly the sizes given, however small.
void allowSmallCells(QTableWidget* grid) {
    grid->horizontalHeader()->setMinimumSectionSize(0);
    grid->verticalHeader()->setMinimumSectionSize(0);
}

void formatMonitorGrid(QTableWidget* grid) {
    allowSmallCells(grid);
    // The headings go in before the widths are set, because fitColumn makes room for them too. A
    // grid that has no rows or too few columns is left without them.
    if (grid->rowCount() > 0 && grid->columnCount() > kMonitorTableColumn) {
        GridCell(grid, 0, kMonitorSectionColumn)->setText(RemoveAccelerator(GetText(2427)));
        GridCell(grid, 0, kMonitorTableColumn)->setText(RemoveAccelerator(GetText(2428)));
    }
    // Columns 0, 1 and 3 are given no width but keep their text: MarkMonitorGridBoards still reads
    // the section number from column 3.
    const int widths[] = {0, 0, 900, 0, 900};
    for (int column = 0; column < std::min(5, grid->columnCount()); ++column)
        fitColumn(grid, column, widths[column]);
    for (int row = 0; row < grid->rowCount(); ++row)
        FormatMonitorGridRow(grid, row);
    for (int column = kMonitorFirstCountColumn; column < grid->columnCount(); ++column)
        fitColumn(grid, column, 300);
}

} // namespace

void FormatMonitorGrids(const MonitorGridSet& set) {
    for (int index = 0; index < 2; ++index) {
        QTableWidget* grid = set.grids[index];
        grid->hide();
        // Taken before the reload, which may change the rows and columns, and put back after
        // formatting so that the user's place in the grid is kept.
        const int firstRow = grid->verticalScrollBar()->value();
        const int firstColumn = grid->horizontalScrollBar()->value();
        if (set.refresh)
            set.refresh(index);
        formatMonitorGrid(grid);
        // With the header row alone there is no row position to return to.
        if (grid->rowCount() > 1)
            grid->verticalScrollBar()->setValue(firstRow);
        grid->horizontalScrollBar()->setValue(firstColumn);
        grid->show();
    }
    // Runs after the reload, since the colours depend on the new counts and the row formatting
    // gives count cells no background.
    MarkMonitorGridBoards(set);
}

void MarkMonitorGridBoards(const MonitorGridSet& set) {
    QTableWidget* grid = set.grids[0];
    grid->hide();
    for (int row = 1; row < grid->rowCount(); ++row) {
        const int section = cellNumber(grid, row, kMonitorSectionNumberColumn);
        const int table = cellNumber(grid, row, kMonitorTableColumn);
        // The header cell of a count column holds the round number, which is passed to
        // roundBoardCount with the row's section and table. That callback must be set once the
        // grid has a table row and a count column.
        for (int column = kMonitorFirstCountColumn; column < grid->columnCount(); ++column)
            MarkMonitorGridCell(grid, row, column,
                                set.roundBoardCount(section, table, cellNumber(grid, 0, column)));
    }
    grid->show();
}

void FormatMonitorGridRow(QTableWidget* grid, int row) {
    static const QColor kSectionColour(170, 192, 225);
    if (grid->columnCount() > kMonitorTableColumn)
        GridCell(grid, row, kMonitorTableColumn)
            ->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = kMonitorFirstCountColumn; column < grid->columnCount(); ++column)
        GridCell(grid, row, column)->setTextAlignment(Qt::AlignCenter);
    // The header row is aligned like the others but gets no section colour.
    if (row > 0 && grid->columnCount() > kMonitorTableColumn) {
        GridCell(grid, row, kMonitorSectionColumn)->setBackground(kSectionColour);
        GridCell(grid, row, kMonitorTableColumn)->setBackground(kSectionColour);
    }
    grid->setRowHeight(row, TwipsToPixels(225));
}

void FormatMonitorGridColumn(QTableWidget* grid, int column) {
    for (int row = 0; row < grid->rowCount(); ++row)
        GridCell(grid, row, column)->setTextAlignment(Qt::AlignCenter);
    fitColumn(grid, column, 300);
}

void MarkMonitorGridCell(QTableWidget* grid, int row, int column, int boards) {
    static const QColor kNone(255, 255, 255), kComplete(128, 255, 128), kOneMissing(255, 255, 128),
        kMissing(255, 128, 128);
    // Zero is tested first, so a table due to play one board shows white, not yellow, while
    // nothing is in. With 3 boards, 0 is white, 1 red, 2 yellow and 3 green; 4 matches no branch.
    const int count = cellNumber(grid, row, column);
    if (count == 0)
        GridCell(grid, row, column)->setBackground(kNone);
    else if (count == boards)
        GridCell(grid, row, column)->setBackground(kComplete);
    else if (count == boards - 1)
        GridCell(grid, row, column)->setBackground(kOneMissing);
    else if (count < boards - 1)
        GridCell(grid, row, column)->setBackground(kMissing);
}

void FormatPlayersGrid(QTableWidget* grid, int rowCount) {
    grid->clear();
    grid->setColumnCount(5);
    grid->setRowCount(0);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    allowSmallCells(grid);
    // Row 0 serves as the header, the grid's own headers being hidden, so at least one row is made
    // even for a count of 0.
    grid->setRowCount(std::max(rowCount, 1));
    const QString headers[] = {QString(), RemoveAccelerator(GetText(2428)), GetText(1588),
                               GetText(1589), GetText(2703)};
    const int widths[] = {0, 1000, 1000, 2000, 1000};
    for (int column = 0; column < 5; ++column) {
        GridCell(grid, 0, column)->setText(headers[column]);
        setColumnWidthTwips(grid, column, widths[column]);
    }
}

// The grid owns the new item. The row and column must already exist in the grid.
QTableWidgetItem* GridCell(QTableWidget* grid, int row, int column) {
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    return item;
}

namespace {
// The key's parts sit beside the text under separate roles, so changing a cell's text leaves its
// key alone. Other data kept on these cells must use different roles.
constexpr int kLineSectionRole = Qt::UserRole;
constexpr int kLineNumberRole = Qt::UserRole + 1;
constexpr int kLineRoundRole = Qt::UserRole + 2;
} // namespace

void SetGridLineKey(QTableWidget* grid, int row, int column, GridLineKey key) {
    QTableWidgetItem* item = GridCell(grid, row, column);
    item->setData(kLineSectionRole, key.section);
    item->setData(kLineNumberRole, key.number);
    item->setData(kLineRoundRole, key.round);
}

GridLineKey GridLineKeyOf(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    if (!item)
        return {};
    // A role never set reads as 0, so an item without a key gives the same zeros as a missing
    // item.
    return {int16_t(item->data(kLineSectionRole).toInt()),
            int16_t(item->data(kLineNumberRole).toInt()),
            int16_t(item->data(kLineRoundRole).toInt())};
}

QString GridCellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace tally
