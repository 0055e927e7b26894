#pragma once

// The results matrix `fleMatrix`: one cell for every table (or declaring pair) and board of the
// open session, and the ID of the result each cell shows.

#include "common/MonitorGrids.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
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
    // What the layout and the cell texts are made from: while it stays the same, the layout
    // and the text of an unchanged result stay the same too.
    struct LayoutInputs {
        int16_t orientation = 0;
        QStringList labels;
        std::vector<GridLineKey> tableKeys; // by label: the section ID and table
        int16_t low = 0;
        int16_t high = 0;
        int16_t maxSection = 0;
        int16_t maxPair = 0;
        int pairs = 0;
        QStringList pairHeaders;
        std::vector<GridLineKey> pairKeys; // by pair header: the section ID and pair
        QStringList words;
        int base = 0;
        int width = 0;
        int16_t content = 0;
        int16_t notation = 0;
        bool operator==(const LayoutInputs&) const = default;
    };
    // A result cell as the filling leaves it: the last result's text and ID, the colour of
    // the last mark that was not 0.
    struct Shown {
        int32_t id = 0;
        QString text;
        int16_t mark = 0;
        bool operator==(const Shown&) const = default;
    };
    // The text of a result, kept with the values it was made from.
    struct CellText {
        int16_t board = 0;
        QString contract;
        QString direction;
        QString result;
        QString remarks;
        QString text;
        bool sameValues(const CellText& other) const {
            return board == other.board && contract == other.contract &&
                   direction == other.direction && result == other.result &&
                   remarks == other.remarks;
        }
    };
    // One result placed in its cell, in the order of the filling.
    struct Placed {
        Cell cell;
        int32_t id = 0;
        QString text;
        int16_t mark = 0;
    };
    // The result cells and marked headers after a layout and a filling, kept to write only
    // what changes.
    struct Filled {
        QHash<qint64, Shown> cells;    // by cell key
        QHash<qint64, QColor> headers; // by cell key of the header
    };

    static qint64 cellKey(int row, int column) { return qint64(row) * 65536 + column; }
    LayoutInputs readLayoutInputs() const;
    void applyLayout(const LayoutInputs& inputs);
    // The width of a result column that shows the widest cell text of the content setting whole
    // in the grid's font, bold as a marked cell is.
    int widestCellPixels(int16_t content) const;
    // Whether the grid still shows the layout last made (nothing cleared or resized it since).
    bool showsLastLayout() const;
    // The results of ScoreUpload placed, their IDs recorded and their texts made (unchanged
    // ones from the cache); a result without a cell is skipped with one error-log line.
    std::vector<Placed> collect(int16_t orientation, int16_t content);
    static Filled summarize(const std::vector<Placed>& placed, int16_t orientation);
    // The results read again and only the cells and headers that differ written, the layout
    // being the one shown.
    void refreshCells(int16_t orientation, int16_t content);
    void applyMark(int16_t code, int row, int column, int16_t orientation);
    struct Lookup {
        QHash<int, int> lines; // section * 4096 + number -> line
        int firstBoard = 0;
        // What it was read from: the orientation, the grid's size and its header texts.
        int orientation = -1;
        int rows = 0;
        int columns = 0;
        QStringList headers; // by line
        QString firstBoardHeader;
    };
    Lookup readLookup(int orientation) const;
    // The lookup last read, while the grid still shows the headers it was read from (its size,
    // the first board's header and the header of the line of the section's table or pair);
    // read anew otherwise.
    const Lookup& currentLookup(int orientation, int16_t section, int number);
    // The cell of a result, recording its ID; throws 30009/30010 outside the grid.
    Cell place(int orientation, const Lookup& lookup, int16_t section, int16_t table, int16_t pair,
               int16_t board, int32_t id);

    QTableWidget* m_grid;
    std::vector<int32_t> m_cellIds; // (position, line), both from 1
    int m_positions = 0;
    int m_lines = 0;
    QHash<qint64, int32_t> m_sectionCellIds;
    std::optional<LayoutInputs> m_inputs; // of the layout shown, when it succeeded
    QStringList m_headerTexts;            // row 0, then column 0, after the layout
    bool m_laidOut = false;               // laid out, not yet filled
    bool m_filledKnown = false;           // m_filled is what the grid shows, but m_touched
    Filled m_filled;
    QSet<qint64> m_touched; // cells and headers written one by one since
    QHash<int32_t, CellText> m_texts;
    std::optional<Lookup> m_lookup; // of the results shown one by one
};

// The cell text of a result for the cell content setting (0 contract, 1 points, 2 both).
QString MatrixCellText(const QString& contract, const QString& direction, const QString& result,
                       const QString& remarks, int16_t board, int16_t content);

} // namespace tally
