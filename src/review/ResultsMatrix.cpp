/*
 * Shows the stored results in a grid with boards along one axis and tables (orientation 0 and 1)
 * or pairs (2 and 3) along the other. The layout writes headers that carry section and number
 * keys, and the filling finds its cells through those headers, so the layout has to come first.
 * Single results and marks written later are remembered as touched. A refresh rewrites just the
 * touched and differing cells while the layout inputs are unchanged, and otherwise works out the
 * whole grid on a hidden copy.
 */
#include "review/ResultsMatrix.h"

#include "common/MonitorGrids.h"
#include "common/TextFit.h"

#include "common/Log.h"
#include "common/ScoreNotation.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "link/WireEncodings.h"
#include "platform/Error.h"
#include "platform/Twips.h"
#include "platform/VbHelpers.h"
#include "review/MatrixQueries.h"
#include "session/DuplicateScore.h"

#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tally {

namespace {

// These two numbers cost a single result its cell while the results are collected; any other error
// there ends the whole filling.
constexpr long kRowOutsideGrid = 30009;
constexpr long kColumnOutsideGrid = 30010;
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

// Checks the bounds first, so that a place outside the grid raises an error instead of reaching
// the grid. Row 0 and column 0 are accepted, because the headers are ordinary cells here.
QTableWidgetItem* cellItem(QTableWidget* grid, int row, int column) {
    if (row < 0 || row >= grid->rowCount())
        throw TmError(kRowOutsideGrid, QStringLiteral("Invalid Row value"));
    if (column < 0 || column >= grid->columnCount())
        throw TmError(kColumnOutsideGrid, QStringLiteral("Invalid Column value"));
    return GridCell(grid, row, column);
}

void writeHeader(QTableWidget* grid, int row, int column, const QString& text, bool align) {
    QTableWidgetItem* item = cellItem(grid, row, column);
    item->setText(text);
    if (align)
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Keeps at most 21 characters of the word and ends with a blank. headerLabel looks for that blank
// to get at the number behind it.
QString headerWord(int id) {
    const QString word = GetText(id);
    return word.left(1).toUpper() + word.mid(1, 20) + QLatin1Char(' ');
}

// The text after a header's first blank.
QString headerLabel(const QString& header) {
    const int blank = header.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : header.mid(blank + 1);
}

// Starts from the item's own font, so only the weight changes.
void setMark(QTableWidgetItem* item, const QColor& colour, bool bold) {
    item->setForeground(colour);
    QFont font = item->font();
    font.setBold(bold);
    item->setFont(font);
}

// Any code but 0 and 1 gives a green cell, while a header turns green for code 2 alone.
QColor markColour(int16_t code) {
    return code == 0 ? kBlack : code == 1 ? kRed : kGreen;
}

// A header's colour after one of its results is marked: red stays until a mark 0 clears it.
QColor headerColourAfter(const QColor& current, int16_t code) {
    if (code == 0)
        return kBlack;
    if (code == 1)
        return kRed;
    // Green replaces black but not red, so a header with marks 1 and 2 ends up red in whichever
    // order they come.
    if (code == 2 && current == kBlack)
        return kGreen;
    return current;
}

bool isNorthSouth(const QString& direction) {
    return direction == QLatin1String("N") || direction == QLatin1String("S") ||
           direction == QLatin1String("NS");
}

bool isEastWest(const QString& direction) {
    return direction == QLatin1String("E") || direction == QLatin1String("W") ||
           direction == QLatin1String("EW");
}

// Hides the grid while cells are written, and shows it again however the work ends.
class HiddenWhileWriting {
public:
    explicit HiddenWhileWriting(QTableWidget* grid) : m_grid(grid) {
        m_grid->setUpdatesEnabled(false);
    }
    ~HiddenWhileWriting() { m_grid->setUpdatesEnabled(true); }
    // A copy would switch painting on again at its own end, while the first object is still
    // guarding the writes.
    HiddenWhileWriting(const HiddenWhileWriting&) = delete;
    HiddenWhileWriting& operator=(const HiddenWhileWriting&) = delete;

private:
    QTableWidget* m_grid;
};

} // namespace

// The order of the tests is the precedence: a pass, then a board not played, a percentage, another
// special score, and last the contract itself. Content 0 gives the contract, 1 the score and 2
// both; other values give an empty text for a pass or a played contract.
QString MatrixCellText(const QString& contract, const QString& direction, const QString& result,
                       const QString& remarks, int16_t board, int16_t content) {
    if (contract == QLatin1String("PASS")) {
        switch (content) {
        case 0:
            return GetText(400);
        case 1:
            return QStringLiteral("0");
        case 2:
            return GetText(400) + QStringLiteral(" 0");
        default:
            return {};
        }
    }
    if (remarks == kNotPlayed)
        return GetText(420);
    if (remarks.contains(QLatin1Char('%')))
        return remarks;
    // A result marked as wrong direction still has a contract and a score, so it goes on to the
    // texts below.
    if (!remarks.isEmpty() && remarks != kWrongDirection)
        return SpecialResultToLocal(remarks); // an arbitral score has no contract score
    const QString contractText = ContractToLocal(contract) + QLatin1Char(' ') +
                                 DirectionToLocal(direction) + QLatin1Char(' ') +
                                 ResultToDisplayNotation(result, contract);
    switch (content) {
    case 0:
        return contractText;
    case 1: {
        const QString score = CalculateScore(contract, board, direction, result);
        const double value = Val(score);
        // The score's sign counts for the side in the direction: +100 for N and -100 for E are
        // both a gain for North-South. Such a score gets ten leading blanks, and the sign itself
        // is dropped.
        const bool northSouthGain =
            (value > 0 && isNorthSouth(direction)) || (value < 0 && isEastWest(direction));
        return (northSouthGain ? QString(10, QLatin1Char(' ')) : QString()) +
               QString::number(static_cast<long>(std::abs(value)));
    }
    case 2:
        return contractText + QStringLiteral("  ") +
               CalculateScore(contract, board, direction, result);
    default:
        return {};
    }
}

// Measures real cell texts instead of guessing a width, since the words and the notation depend on
// the settings. The samples are the two fixed texts and 240 combinations of doubled-twice grand
// slams, seats, results and boards.
int ResultsMatrix::widestCellPixels(int16_t content) const {
    // The style's margins around a cell's text, on both sides.
    constexpr int kCellMargins = 12;
    QStringList texts = {GetText(420),
                         MatrixCellText(QStringLiteral("PASS"), {}, {}, {}, 1, content)};
    // In duplicate bridge boards 1 to 4 have four different vulnerabilities, which change the
    // score and so its length.
    for (const char* contract : {"7 NT xx", "7 S xx", "7 H xx", "7 D xx", "7 C xx"})
        for (const char* direction : {"N", "E", "S", "W"})
            for (const char* result : {"-13", "+6", "="})
                for (const int16_t board : {1, 2, 3, 4})
                    texts << MatrixCellText(QLatin1String(contract), QLatin1String(direction),
                                            QLatin1String(result), {}, board, content);
    // Marked cells are bold.
    QFont font = m_grid->font();
    font.setBold(true);
    return WidestTextPixels(font, texts) + kCellMargins;
}

// Gathers what the layout depends on into one value, so that a refresh can compare it with that of
// the last layout. The early returns leave the later members at their defaults; applyLayout tests
// the same conditions before it would use them. Errors go to the caller.
ResultsMatrix::LayoutInputs ResultsMatrix::readLayoutInputs() const {
    LayoutInputs in;
    in.orientation = GetResultMatrix();
    QString sql = QStringLiteral(
        R"(SELECT "Section"."Letter", "Tables".* FROM "Section" INNER JOIN "Tables" )"
        R"(ON "Section"."ID"="Tables"."Section")");
    db::Params params;
    sql += ConditionClause(QStringLiteral("WHERE"),
                           OwnTablesCondition(QStringLiteral(R"("Tables"."ComputerID")")), params);
    sql += QStringLiteral(R"( ORDER BY "Tables"."Section", "Tables"."Table")");
    {
        db::Recordset tables = OpenSession.SessionDatabase.openForwardOnly(sql, params);
        for (; !tables.eof(); tables.moveNext()) {
            // Both lists grow together, so one index names the same table in each: the label is
            // for the eye, such as A3, and the key is for finding the line.
            in.labels << tables["Letter"].toText() + tables["Table"].toText();
            in.tableKeys.push_back({tables["Section"].toInt16(), tables["Table"].toInt16()});
        }
    }
    in.low = GetBoardLimit(true);
    in.high = GetBoardLimit(false);
    if (in.labels.isEmpty() || in.orientation < 0 || in.orientation > 3)
        return in;
    in.maxSection = GetMaxSectionID();
    in.maxPair = GetPairNumberLimit(0, false);
    in.pairs = CountPairs();
    if (in.high < 1 || in.maxPair < 1 || in.maxSection < 1)
        return in; // the layout refuses these
    // The first two words go into the headers. The last two appear in cells only, but as part of
    // the inputs they let a refresh notice that the texts have changed.
    in.words = {headerWord(421), headerWord(418), GetText(400), GetText(420)};
    if (in.orientation >= 2) {
        db::Recordset sections = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT "ID", "Letter" FROM "Section" ORDER BY "ID")"));
        for (; !sections.eof(); sections.moveNext()) {
            const int16_t id = sections["ID"].toInt16();
            const QString letter = sections["Letter"].toText();
            const int16_t last = GetPairNumberLimit(id, false);
            // The counter is an int, so the loop also ends when the limit is the largest 16-bit
            // number. A section whose last pair lies below its first adds no header.
            for (int pair = GetPairNumberLimit(id, true); pair <= last; ++pair) {
                in.pairHeaders << GetText(444) + QLatin1Char(' ') + letter + QString::number(pair);
                in.pairKeys.push_back({id, int16_t(pair)});
            }
        }
    }
    in.base = GetLanguage() == 1 ? 1100 : 960;
    in.content = GetResultMatrixScorePoints();
    // In twips: language 1 with content 2 gives 1100 + 550 = 1650.
    in.width = in.base + (in.content == 2 ? 550 : 0);
    // The layout itself does not use the notation, but the texts of the cells depend on it, so it
    // belongs to the inputs compared.
    in.notation = GetResultTPC();
    return in;
}

// Forgets all that was known of the old grid before it starts. After an error m_inputs stays empty
// and m_laidOut false, so the next filling does not count as known and the next refresh takes the
// full way. The cached cell texts go too, because content, notation or language may have changed.
void ResultsMatrix::layout() {
    m_laidOut = m_filledKnown = false;
    m_inputs.reset();
    m_lookup.reset();
    m_filled = {};
    m_touched.clear();
    m_texts.clear();
    try {
        const LayoutInputs in = readLayoutInputs();
        applyLayout(in);
        m_inputs = in;
        m_laidOut = true;
    } catch (const TmError& error) {
        WriteErrorLog(QStringLiteral("ETID=Init_MatrixResult;  ErrNr=%1; ErrDesc=%2")
                          .arg(error.number())
                          .arg(error.description()));
    }
    // Read back from the grid even after an error. The order is row 0 from left to right, then
    // column 0 from row 1 down; showsLastLayout walks the headers in the same order.
    m_headerTexts.clear();
    for (int column = 0; column < m_grid->columnCount(); ++column)
        m_headerTexts << GridCellText(m_grid, 0, column);
    for (int row = 1; row < m_grid->rowCount(); ++row)
        m_headerTexts << GridCellText(m_grid, row, 0);
}

// Finds out whether the headers were altered since the last layout. The corner counts once, so 5
// columns and 4 rows need 5 + 3 = 8 texts.
bool ResultsMatrix::showsLastLayout() const {
    if (m_headerTexts.size() != m_grid->columnCount() + std::max(0, m_grid->rowCount() - 1))
        return false;
    int k = 0;
    for (int column = 0; column < m_grid->columnCount(); ++column)
        if (GridCellText(m_grid, 0, column) != m_headerTexts[k++])
            return false;
    for (int row = 1; row < m_grid->rowCount(); ++row)
        if (GridCellText(m_grid, row, 0) != m_headerTexts[k++])
            return false;
    return true;
}

// Empties the grid, sizes it and writes headers and keys. With no tables or an unknown orientation
// it stops at an empty grid of the old size. The size and the ID store are set before the limits
// are checked, so a refused layout still leaves a resized grid.
void ResultsMatrix::applyLayout(const LayoutInputs& in) {
    const int16_t orientation = in.orientation;
    const QStringList& labels = in.labels;
    const int n = int(labels.size());
    const int boards = in.high - in.low + 1;
    m_cellIds.clear();
    m_sectionCellIds.clear();
    m_positions = m_lines = 0;
    const int rows = m_grid->rowCount();
    const int columns = m_grid->columnCount();
    m_grid->clear();
    m_grid->setRowCount(rows);
    m_grid->setColumnCount(columns);
    if (rows > 0 && columns > 0)
        writeHeader(m_grid, 0, 0, QString(), true);
    m_grid->setCurrentCell(0, 0);
    if (n == 0 || orientation < 0 || orientation > 3)
        return;
    // The pair orientations take their line count from in.pairs and not from the length of the
    // header list, so the two can differ.
    const int pairLines = orientation >= 2 ? in.pairs : n;
    if (orientation == 0 || orientation == 2) {
        m_grid->setColumnCount(boards + 1);
        m_grid->setRowCount(pairLines + 1);
    } else {
        m_grid->setColumnCount(pairLines + 1);
        m_grid->setRowCount(boards + 1);
    }
    // Positions count along the boards and lines along the tables, whichever of them are the rows.
    // Both start at 1, hence the extra places in the store.
    m_positions = boards + 1;
    m_lines = n + 1;
    m_cellIds.assign(size_t(m_positions + 1) * size_t(m_lines + 1), 0);
    if (in.high < 1 || in.maxPair < 1 || in.maxSection < 1)
        throw TmError(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));

    const QString& boardWord = in.words[0];
    const QString& tableWord = in.words[1];
    // With a lowest board of 5, k = 3 gives board 7.
    auto boardHeader = [&](int k) { return boardWord + QString::number(in.low + k - 1); };
    // A line's header keeps the section ID and number it stands for: the results find their
    // line by those, never by the header's letters.
    const auto lineKey = [&in, orientation](int line) {
        const std::vector<GridLineKey>& keys = orientation >= 2 ? in.pairKeys : in.tableKeys;
        return line >= 1 && size_t(line) <= keys.size() ? keys[size_t(line - 1)] : GridLineKey();
    };
    // Header row.
    for (int j = 1; j < m_grid->columnCount(); ++j) {
        // value() gives an empty text past the end of the list, so surplus lines get a blank
        // header.
        if (orientation == 3)
            writeHeader(m_grid, 0, j, in.pairHeaders.value(j - 1), false);
        else
            writeHeader(m_grid, 0, j,
                        orientation == 1 ? tableWord + labels.value(j - 1) : boardHeader(j), true);
        if (orientation == 1 || orientation == 3)
            SetGridLineKey(m_grid, 0, j, lineKey(j));
    }
    m_grid->setColumnWidth(0, TwipsToPixels(in.base));
    // The width from the settings is a minimum; longer texts widen the columns so that they are
    // not cut off.
    const int width = std::max(TwipsToPixels(in.width), widestCellPixels(in.content));
    for (int j = 1; j < m_grid->columnCount(); ++j)
        m_grid->setColumnWidth(j, width);
    // Header column.
    for (int k = 1; k < m_grid->rowCount(); ++k) {
        if (orientation == 2)
            writeHeader(m_grid, k, 0, in.pairHeaders.value(k - 1), false);
        else
            writeHeader(m_grid, k, 0,
                        orientation == 0 ? tableWord + labels.value(k - 1) : boardHeader(k), true);
        if (orientation == 0 || orientation == 2)
            SetGridLineKey(m_grid, k, 0, lineKey(k));
    }
}

// Reads the headers once into a map from section and number to line, so that placing a result
// needs no search through the grid. The header texts are kept as well, to tell later whether the
// map still fits.
ResultsMatrix::Lookup ResultsMatrix::readLookup(int orientation) const {
    Lookup lookup;
    lookup.orientation = orientation;
    lookup.rows = m_grid->rowCount();
    lookup.columns = m_grid->columnCount();
    const bool linesInColumn = orientation == 0 || orientation == 2;
    const int count = linesInColumn ? m_grid->rowCount() : m_grid->columnCount();
    lookup.headers.reserve(count);
    lookup.headers << QString();
    for (int line = 1; line < count; ++line) {
        lookup.headers << (linesInColumn ? GridCellText(m_grid, line, 0)
                                         : GridCellText(m_grid, 0, line));
        const GridLineKey key =
            linesInColumn ? GridLineKeyOf(m_grid, line, 0) : GridLineKeyOf(m_grid, 0, line);
        // The number has to stay below 4096 to keep the keys apart: section 2, number 3 gives
        // 8195, while a number of 4096 would run into the next section.
        if (key.section >= 1 && key.number >= 1 && key.number <= 4095)
            lookup.lines.insert(key.section * 4096 + key.number, line);
    }
    lookup.firstBoardHeader =
        linesInColumn ? GridCellText(m_grid, 0, 1) : GridCellText(m_grid, 1, 0);
    // The first board is taken from the header as shown, so positions follow the grid and not a
    // board limit that may have changed since.
    lookup.firstBoard = int(Val(headerLabel(lookup.firstBoardHeader)));
    return lookup;
}

// Keeps the last lookup for the results that come in one by one. It checks only the size, the
// first board header and the header of the line wanted, which is much less than reading all
// headers each time. The reference holds until the lookup is next replaced.
const ResultsMatrix::Lookup& ResultsMatrix::currentLookup(int orientation, int16_t section,
                                                          int number) {
    const auto stillShown = [&](const Lookup& lookup) {
        if (lookup.orientation != orientation || lookup.rows != m_grid->rowCount() ||
            lookup.columns != m_grid->columnCount())
            return false;
        const bool linesInColumn = orientation == 0 || orientation == 2;
        if ((linesInColumn ? GridCellText(m_grid, 0, 1) : GridCellText(m_grid, 1, 0)) !=
            lookup.firstBoardHeader)
            return false;
        const int line = lookup.lines.value(section * 4096 + number, 0);
        return line > 0 && line < lookup.headers.size() &&
               (linesInColumn ? GridCellText(m_grid, line, 0) : GridCellText(m_grid, 0, line)) ==
                   lookup.headers[line];
    };
    if (!m_lookup || !stillShown(*m_lookup))
        m_lookup = readLookup(orientation);
    return *m_lookup;
}

// Turns a result into its cell and also records its ID for that cell, so a call has a lasting
// effect even if no text is written afterwards. The lookup must come from the grid as it stands
// now.
ResultsMatrix::Cell ResultsMatrix::place(int orientation, const Lookup& lookup, int16_t section,
                                         int16_t table, int16_t pair, int16_t board, int32_t id) {
    // With a first board of 5, board 7 has position 3; a board below 5 gets 0 or less and is
    // refused.
    const int position = board - lookup.firstBoard + 1;
    const int number = orientation <= 1 ? table : pair;
    const int line = lookup.lines.value(section * 4096 + number, 0);
    if (line == 0 || position <= 0)
        throw TmError(kRowOutsideGrid,
                      QStringLiteral("No result cell for section %1, %2 %3, board %4")
                          .arg(section)
                          .arg(orientation <= 1 ? QStringLiteral("table") : QStringLiteral("pair"))
                          .arg(number)
                          .arg(board));
    // In orientations 0 and 2 the lines are rows and the boards columns; in 1 and 3 it is the
    // other way round.
    const Cell cell =
        orientation == 0 || orientation == 2 ? Cell{line, position} : Cell{position, line};
    cellItem(m_grid, cell.row, cell.column); // refuses a cell outside the grid
    if (orientation <= 1) {
        if (position <= m_positions && line <= m_lines && !m_cellIds.empty())
            m_cellIds[size_t(position) * size_t(m_lines + 1) + size_t(line)] = id;
    } else {
        // The key needs 64 bits, since from section 8 on it no longer fits in a signed 32-bit
        // number. sectionCellId builds it the same way.
        m_sectionCellIds.insert((qint64(section) * 4096 + pair) * 65536 + board, id);
    }
    return cell;
}

// Reads the results of the tables this computer serves and works out cell, text and mark for each,
// without writing to the grid. The order by ID matters: where two results share a cell, the later
// one is written last and its text stays.
std::vector<ResultsMatrix::Placed> ResultsMatrix::collect(int16_t orientation, int16_t content) {
    QString sql = QStringLiteral(
        R"(SELECT "ScoreUpload"."ID", "ScoreUpload"."Section", "ScoreUpload"."Table", )"
        R"("ScoreUpload"."Declarer", "ScoreUpload"."Board", "ScoreUpload"."Contract", )"
        R"("ScoreUpload"."NS/EW", "ScoreUpload"."Result", "ScoreUpload"."Remarks", )"
        R"("ScoreUpload"."SuspiciousContract" FROM "ScoreUpload" INNER JOIN )"
        R"("Tables" ON "Tables"."Table"="ScoreUpload"."Table" AND )"
        R"("ScoreUpload"."Section"="Tables"."Section")");
    db::Params params;
    sql += ConditionClause(QStringLiteral("WHERE"),
                           OwnTablesCondition(QStringLiteral(R"("Tables"."ComputerID")")), params);
    sql += QStringLiteral(R"( ORDER BY "ScoreUpload"."ID")");
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(sql, params);
    std::vector<Placed> placed;
    if (rows.eof())
        return placed;
    const Lookup lookup = readLookup(orientation);
    QHash<int32_t, CellText> texts;
    texts.reserve(m_texts.size() + 1);
    for (; !rows.eof(); rows.moveNext()) {
        const int32_t id = rows[0].toInt32();
        // The try stands inside the loop, so a result without a place is logged and skipped while
        // the rest still come through.
        try {
            const int16_t board = rows[4].toInt16();
            const Cell cell = place(orientation, lookup, rows[1].toInt16(), rows[2].toInt16(),
                                    rows[3].toInt16(), board, id);
            CellText made{
                board, rows[5].toText(), rows[6].toText(), rows[7].toText(), rows[8].toText(), {}};
            // A text is made again only if a stored value of the result changed. This holds as
            // long as content and notation stay the same; a new layout empties the cache for that
            // reason.
            const auto known = m_texts.constFind(id);
            if (known != m_texts.cend() && known->sameValues(made))
                made.text = known->text;
            else
                made.text = MatrixCellText(made.contract, made.direction, made.result, made.remarks,
                                           board, content);
            // A NULL mark counts as 0, not marked.
            const db::Value mark = rows[9];
            placed.push_back({cell, id, made.text, mark.isNull() ? int16_t(0) : mark.toInt16()});
            texts.insert(id, std::move(made));
        } catch (const TmError& error) {
            if (error.number() != kRowOutsideGrid && error.number() != kColumnOutsideGrid)
                throw;
            WriteErrorLog(QStringLiteral("ETID=MatrixResult_FillFromDB; ErrNr=%1; ErrDesc=%2")
                              .arg(error.number())
                              .arg(error.description()));
        }
    }
    // The new map holds only the results just read, so texts of deleted results drop out.
    m_texts = std::move(texts);
    return placed;
}

// Works out what fillFromDB leaves in the grid, without touching it, so the rules for overwriting
// have to match in both.
ResultsMatrix::Filled ResultsMatrix::summarize(const std::vector<Placed>& placed,
                                               int16_t orientation) {
    Filled filled;
    for (const Placed& p : placed) {
        Shown& shown = filled.cells[cellKey(p.cell.row, p.cell.column)];
        shown.id = p.id;
        shown.text = p.text;
        // A mark of 0 does not undo an earlier one in the same cell: after ID 5 with mark 1 and ID
        // 9 with mark 0, the cell shows the text of 9 in red.
        if (p.mark == 0)
            continue;
        shown.mark = p.mark;
        // Marks go to the board's header, which is at the top in orientations 0 and 2 and at the
        // left in 1 and 3.
        const qint64 header = orientation == 0 || orientation == 2 ? cellKey(0, p.cell.column)
                                                                   : cellKey(p.cell.row, 0);
        const auto known = filled.headers.constFind(header);
        filled.headers.insert(
            header, headerColourAfter(known == filled.headers.cend() ? kBlack : *known, p.mark));
    }
    return filled;
}

// Writes over the cells without emptying them first, so cells with no result keep what they had.
// Errors are logged and do not reach the caller.
void ResultsMatrix::fillFromDB() {
    // Only the first filling after a successful layout starts from empty cells, so only then does
    // the summary describe the whole grid. The flag is used up here even if the filling fails.
    const bool laidOut = std::exchange(m_laidOut, false);
    m_filledKnown = false;
    try {
        const int16_t orientation = GetResultMatrix();
        const HiddenWhileWriting hidden(m_grid);
        const std::vector<Placed> placed = collect(orientation, GetResultMatrixScorePoints());
        for (const Placed& p : placed) {
            QTableWidgetItem* item = cellItem(m_grid, p.cell.row, p.cell.column);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setText(p.text);
            if (p.mark != 0)
                applyMark(p.mark, p.cell.row, p.cell.column, orientation);
        }
        if (laidOut) {
            m_filled = summarize(placed, orientation);
            m_filledKnown = true;
        }
    } catch (const TmError& error) {
        WriteErrorLog(QStringLiteral("ETID=MatrixResult_FillFromDB; ErrNr=%1; ErrDesc=%2")
                          .arg(error.number())
                          .arg(error.description()));
    }
}

// Writes one result without reading the database. Only the text changes; colour and weight stay
// until a mark or a refresh sets them.
void ResultsMatrix::showResult(const QString& contract, const QString& direction,
                               const QString& result, const QString& remarks, int16_t section,
                               int16_t table, int16_t pair, int16_t board, int32_t id,
                               bool erased) {
    try {
        const int16_t orientation = GetResultMatrix();
        const int16_t content = GetResultMatrixScorePoints();
        const Lookup& lookup = currentLookup(orientation, section, orientation <= 1 ? table : pair);
        const Cell cell = place(orientation, lookup, section, table, pair, board, id);
        // The record in m_filled does not learn of this text, so the cell is noted for the next
        // refresh to write again.
        m_touched.insert(cellKey(cell.row, cell.column));
        cellItem(m_grid, cell.row, cell.column)
            ->setText(erased
                          ? QString()
                          : MatrixCellText(contract, direction, result, remarks, board, content));
    } catch (const TmError& error) {
        WriteErrorLog(QStringLiteral("ETID=MatrixResult; Score=%1; ErrNr=%2; ErrDesc=%3")
                          .arg(id)
                          .arg(error.number())
                          .arg(error.description()));
    }
}

// The header is noted along with the cell, because the mark changes both. A cell outside the grid
// throws before anything is noted, and that error goes to the caller.
void ResultsMatrix::markCell(int16_t code, int row, int column) {
    const int16_t orientation = GetResultMatrix();
    applyMark(code, row, column, orientation);
    m_touched.insert(cellKey(row, column));
    m_touched.insert(orientation == 0 || orientation == 2 ? cellKey(0, column) : cellKey(row, 0));
}

void ResultsMatrix::applyMark(int16_t code, int row, int column, int16_t orientation) {
    QTableWidgetItem* item = cellItem(m_grid, row, column);
    setMark(item, markColour(code), code != 0);
    QTableWidgetItem* header = orientation == 0 || orientation == 2 ? cellItem(m_grid, 0, column)
                                                                    : cellItem(m_grid, row, 0);
    // A header without a colour of its own reads as black, because that is the colour of a default
    // brush; a first mark 2 can therefore turn it green.
    setMark(header, headerColourAfter(header->foreground().color(), code), code != 0);
}

namespace {

// Compares size, header texts and column widths, but not colours, which belong to the results and
// are handled cell by cell.
bool sameLayout(const QTableWidget& a, const QTableWidget& b) {
    if (a.rowCount() != b.rowCount() || a.columnCount() != b.columnCount())
        return false;
    for (int column = 0; column < a.columnCount(); ++column)
        if (GridCellText(&a, 0, column) != GridCellText(&b, 0, column) ||
            a.columnWidth(column) != b.columnWidth(column))
            return false;
    for (int row = 1; row < a.rowCount(); ++row)
        if (GridCellText(&a, row, 0) != GridCellText(&b, row, 0))
            return false;
    return true;
}

// Two missing items are equal, but a missing item differs from an empty one.
bool sameCell(const QTableWidgetItem* a, const QTableWidgetItem* b) {
    if (!a || !b)
        return a == b;
    return a->text() == b->text() && a->foreground() == b->foreground() &&
           a->font().bold() == b->font().bold() && a->textAlignment() == b->textAlignment();
}

} // namespace

// Takes the short way when the grid's state is fully known and the inputs are the same as at the
// last layout. Otherwise a second matrix does the whole work on a hidden grid, and only the
// differences are carried over, so unchanged cells are left alone.
void ResultsMatrix::refresh() {
    m_lookup.reset();
    if (m_filledKnown && m_inputs && showsLastLayout()) {
        std::optional<LayoutInputs> now;
        try {
            now = readLayoutInputs();
        } catch (const TmError&) {
            // the full way below reports it
        }
        // After an error now is empty and so differs from m_inputs, which leads to the full way.
        if (now == m_inputs) {
            refreshCells(now->orientation, now->content);
            return;
        }
    }
    // The outcome of a new layout and filling, worked out on a grid nobody sees.
    QTableWidget scratch(m_grid->rowCount(), m_grid->columnCount());
    // A layout that stops early sets no widths; with the current ones copied, such a grid does not
    // look different for that alone.
    for (int column = 0; column < m_grid->columnCount(); ++column)
        scratch.setColumnWidth(column, m_grid->columnWidth(column));
    ResultsMatrix outcome(&scratch);
    outcome.layout();
    // With other headers, sizes or widths there is nothing to compare cell by cell, so the visible
    // grid is laid out and filled itself.
    if (!sameLayout(scratch, *m_grid)) {
        layout();
        fillFromDB();
        return;
    }
    outcome.fillFromDB();
    const HiddenWhileWriting hidden(m_grid);
    for (int row = 0; row < scratch.rowCount(); ++row)
        for (int column = 0; column < scratch.columnCount(); ++column) {
            const QTableWidgetItem* wanted = scratch.item(row, column);
            if (sameCell(wanted, m_grid->item(row, column)))
                continue;
            // The grid takes ownership of the clone and deletes the item it replaces. takeItem
            // hands the old item back, so it has to be deleted here.
            if (wanted)
                m_grid->setItem(row, column, wanted->clone());
            else
                delete m_grid->takeItem(row, column);
        }
    // The visible grid now equals the hidden one, so its records are taken over as a set; they
    // have to describe the same filling.
    m_cellIds = std::move(outcome.m_cellIds);
    m_positions = outcome.m_positions;
    m_lines = outcome.m_lines;
    m_sectionCellIds = std::move(outcome.m_sectionCellIds);
    m_inputs = std::move(outcome.m_inputs);
    m_headerTexts = std::move(outcome.m_headerTexts);
    m_filled = std::move(outcome.m_filled);
    m_filledKnown = outcome.m_filledKnown;
    m_texts = std::move(outcome.m_texts);
    // The filling already belongs to this layout, so a later separate filling must not count as
    // the first one.
    m_laidOut = false;
    m_touched.clear();
}

// Brings the cells up to date under unchanged headers. The cells to write are those touched since
// the last filling and those where the old and the new summary differ.
void ResultsMatrix::refreshCells(int16_t orientation, int16_t content) {
    try {
        const HiddenWhileWriting hidden(m_grid);
        // Collecting enters the IDs again through place; without clearing, a deleted result would
        // keep its ID.
        std::fill(m_cellIds.begin(), m_cellIds.end(), 0);
        m_sectionCellIds.clear();
        Filled wanted = summarize(collect(orientation, content), orientation);
        QSet<qint64> cells = m_touched;
        const auto differing = [&cells](const auto& from, const auto& to) {
            for (auto it = from.cbegin(); it != from.cend(); ++it) {
                const auto other = to.constFind(it.key());
                if (other == to.cend() || !(*other == it.value()))
                    cells.insert(it.key());
            }
        };
        // Each comparison runs both ways, since a key that is in only one of the maps is found
        // only when walking that map.
        differing(m_filled.cells, wanted.cells);
        differing(wanted.cells, m_filled.cells);
        differing(m_filled.headers, wanted.headers);
        differing(wanted.headers, m_filled.headers);
        for (const qint64 key : cells) {
            // The key is split back into row and column: 131075 is row 2, column 3.
            const int row = int(key / 65536);
            const int column = int(key % 65536);
            if (row == 0 || column == 0) { // a header: its layout text, its results' marks
                QTableWidgetItem* header = m_grid->item(row, column);
                if (!header)
                    continue;
                // Clearing the two roles takes off the old mark but leaves the header's text and
                // key in place.
                header->setData(Qt::ForegroundRole, QVariant());
                header->setData(Qt::FontRole, QVariant());
                const auto mark = wanted.headers.constFind(key);
                if (mark != wanted.headers.cend())
                    setMark(header, *mark, true);
                continue;
            }
            const auto shown = wanted.cells.constFind(key);
            // No result belongs here any more, so the item is removed and the cell is left as a
            // fresh layout leaves it.
            if (shown == wanted.cells.cend()) {
                delete m_grid->takeItem(row, column);
                continue;
            }
            // A new item carries no trace of an earlier colour or weight; setItem deletes the old
            // one.
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setText(shown->text);
            if (shown->mark != 0)
                setMark(item, markColour(shown->mark), true);
            m_grid->setItem(row, column, item);
        }
        m_filled = std::move(wanted);
        m_touched.clear();
    } catch (const TmError& error) {
        // Some cells may be written and others not, so the record no longer counts and the next
        // refresh takes the full way.
        m_filledKnown = false;
        WriteErrorLog(QStringLiteral("ETID=MatrixResult_FillFromDB; ErrNr=%1; ErrDesc=%2")
                          .arg(error.number())
                          .arg(error.description()));
    }
}

// Serves the table orientations. It gives 0 for a place outside the store as well as for a cell
// without a result.
int32_t ResultsMatrix::cellId(int position, int line) const {
    if (m_cellIds.empty() || position < 1 || line < 1 || position > m_positions || line > m_lines)
        return 0;
    return m_cellIds[size_t(position) * size_t(m_lines + 1) + size_t(line)];
}

// Serves the pair orientations, where place files the IDs by section, pair and board instead of by
// cell; 0 means no result.
int32_t ResultsMatrix::sectionCellId(int16_t section, int pair, int board) const {
    return m_sectionCellIds.value((qint64(section) * 4096 + pair) * 65536 + board, 0);
}

} // namespace tally
