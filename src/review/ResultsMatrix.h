#pragma once

// The results matrix `fleMatrix`: one cell for every table (or declaring pair) and board of the
// open session, and the ID of the result each cell shows.

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

class QTableWidget;

namespace tally {

class ResultsMatrix {
public:
    explicit ResultsMatrix(QTableWidget* grid) : m_grid(grid) {}

    // Lays the grid out for the session's tables and movement; errors end the layout with one
    // error-log line.
    void layout();
    // Writes every latest result of ScoreUpload into its cell; a result that has no cell is
    // skipped with one error-log line.
    void fillFromDB();
    // One result into its cell; an erasure empties it and records ID 0.
    void showResult(const QString& contract, const QString& direction, const QString& result,
                    const QString& remarks, int16_t section, int16_t table, int16_t pair,
                    int16_t board, int32_t id, bool erased);
    // The layout and filling anew, with the outcome of both, but the grid laid out again only
    // when its headers or size change; otherwise only the cells that differ are written.
    void refresh();
    // Colours a result cell and its board header by the suspicious-contract code.
    void markCell(int16_t code, int row, int column);

    // The ID shown at board position and table line (orientations 0 and 1); 0 for none.
    int32_t cellId(int position, int line) const;
    // The ID of the board declared by the pair of the section (orientations 2 and 3).
    int32_t sectionCellId(int16_t section, int pair, int board) const;

private:
    struct Cell {
        int row = 0;
        int column = 0;
    };
    struct Lookup {
        QHash<int, int> lines; // section * 4096 + number -> line
        int firstBoard = 0;
    };
    Lookup readLookup(int orientation) const;
    // The cell of a result, recording its ID; throws 30009/30010 outside the grid.
    Cell place(int orientation, const Lookup& lookup, int16_t section, int16_t table, int16_t pair,
               int16_t board, int32_t id);

    QTableWidget* m_grid;
    std::vector<int32_t> m_cellIds; // (position, line), both from 1
    int m_positions = 0;
    int m_lines = 0;
    QHash<qint64, int32_t> m_sectionCellIds;
};

// The cell text of a result for the cell content setting (0 contract, 1 points, 2 both).
QString MatrixCellText(const QString& contract, const QString& direction, const QString& result,
                       const QString& remarks, int16_t board, int16_t content);

} // namespace tally
