#include "review/ResultsMatrix.h"

#include "common/Log.h"
#include "common/ScoreNotation.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/WireEncodings.h"
#include "platform/Error.h"
#include "platform/Twips.h"
#include "platform/VbHelpers.h"
#include "review/MatrixQueries.h"
#include "session/DuplicateScore.h"
#include "session/SectionTable.h"

#include <QTableWidget>
#include <cmath>

namespace tally {

namespace {

constexpr long kRowOutsideGrid = 30009;
constexpr long kColumnOutsideGrid = 30010;
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

QTableWidgetItem* cellItem(QTableWidget* grid, int row, int column) {
    if (row < 0 || row >= grid->rowCount())
        throw TmError(kRowOutsideGrid, QStringLiteral("Invalid Row value"));
    if (column < 0 || column >= grid->columnCount())
        throw TmError(kColumnOutsideGrid, QStringLiteral("Invalid Column value"));
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    return item;
}

QString cellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

void writeHeader(QTableWidget* grid, int row, int column, const QString& text, bool align) {
    QTableWidgetItem* item = cellItem(grid, row, column);
    item->setText(text);
    if (align)
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QString headerWord(int id) {
    const QString word = GetText(id);
    return word.left(1).toUpper() + word.mid(1, 20) + QLatin1Char(' ');
}

// The text after a header's first blank.
QString headerLabel(const QString& header) {
    const int blank = header.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : header.mid(blank + 1);
}

void setMark(QTableWidgetItem* item, const QColor& colour, bool bold) {
    item->setForeground(colour);
    QFont font = item->font();
    font.setBold(bold);
    item->setFont(font);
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
    HiddenWhileWriting(const HiddenWhileWriting&) = delete;
    HiddenWhileWriting& operator=(const HiddenWhileWriting&) = delete;

private:
    QTableWidget* m_grid;
};

} // namespace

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

void ResultsMatrix::layout() {
    try {
        const int16_t orientation = GetResultMatrix();
        QString sql = QStringLiteral(
            R"(SELECT "Section"."Letter", "Tables".* FROM "Section" INNER JOIN "Tables" )"
            R"(ON "Section"."ID"="Tables"."Section")");
        db::Params params;
        if (GetProgramMode() != 0) {
            sql += QStringLiteral(R"( WHERE "Tables"."ComputerID"=?)");
            params << Session.ThisClientID;
        }
        sql += QStringLiteral(R"( ORDER BY "Tables"."Section", "Tables"."Table")");
        QStringList labels;
        {
            db::Recordset tables = Session.SessionDatabase.openForwardOnly(sql, params);
            for (; !tables.eof(); tables.moveNext())
                labels << tables["Letter"].toText() + tables["Table"].toText();
        }
        const int n = int(labels.size());
        const int16_t low = GetBoardLimit(true);
        const int16_t high = GetBoardLimit(false);
        const int boards = high - low + 1;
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
        const int16_t maxSection = GetMaxSectionID();
        const int16_t maxPair = GetPairNumberLimit(0, false);
        const int pairs = CountPairs();
        const int pairLines = orientation >= 2 ? pairs : n;
        if (orientation == 0 || orientation == 2) {
            m_grid->setColumnCount(boards + 1);
            m_grid->setRowCount(pairLines + 1);
        } else {
            m_grid->setColumnCount(pairLines + 1);
            m_grid->setRowCount(boards + 1);
        }
        m_positions = boards + 1;
        m_lines = n + 1;
        m_cellIds.assign(size_t(m_positions + 1) * size_t(m_lines + 1), 0);
        if (high < 1 || maxPair < 1 || maxSection < 1)
            throw TmError(ErrorNumber::SubscriptOutOfRange,
                          QStringLiteral("Subscript out of range"));

        const QString boardWord = headerWord(421);
        const QString tableWord = headerWord(418);
        QStringList pairHeaders;
        if (orientation >= 2) {
            db::Recordset sections = Session.SessionDatabase.openForwardOnly(
                QStringLiteral(R"(SELECT "ID", "Letter" FROM "Section" ORDER BY "ID")"));
            for (; !sections.eof(); sections.moveNext()) {
                const int16_t id = sections["ID"].toInt16();
                const QString letter = sections["Letter"].toText();
                const int16_t last = GetPairNumberLimit(id, false);
                for (int pair = GetPairNumberLimit(id, true); pair <= last; ++pair)
                    pairHeaders << GetText(444) + QLatin1Char(' ') + letter + QString::number(pair);
            }
        }
        auto boardHeader = [&](int k) { return boardWord + QString::number(low + k - 1); };
        // Header row.
        for (int j = 1; j < m_grid->columnCount(); ++j) {
            if (orientation == 3)
                writeHeader(m_grid, 0, j, pairHeaders.value(j - 1), false);
            else
                writeHeader(m_grid, 0, j,
                            orientation == 1 ? tableWord + labels.value(j - 1) : boardHeader(j),
                            true);
        }
        const int base = GetLanguage() == 1 ? 1100 : 960;
        const int width = base + (GetResultMatrixScorePoints() == 2 ? 550 : 0);
        m_grid->setColumnWidth(0, TwipsToPixels(base));
        for (int j = 1; j < m_grid->columnCount(); ++j)
            m_grid->setColumnWidth(j, TwipsToPixels(width));
        // Header column.
        for (int k = 1; k < m_grid->rowCount(); ++k) {
            if (orientation == 2)
                writeHeader(m_grid, k, 0, pairHeaders.value(k - 1), false);
            else
                writeHeader(m_grid, k, 0,
                            orientation == 0 ? tableWord + labels.value(k - 1) : boardHeader(k),
                            true);
        }
    } catch (const TmError& error) {
        WriteErrorLog(QStringLiteral("ETID=Init_MatrixResult;  ErrNr=%1; ErrDesc=%2")
                          .arg(error.number())
                          .arg(error.description()));
    }
}

ResultsMatrix::Lookup ResultsMatrix::readLookup(int orientation) const {
    Lookup lookup;
    const bool linesInColumn = orientation == 0 || orientation == 2;
    const int count = linesInColumn ? m_grid->rowCount() : m_grid->columnCount();
    for (int line = 1; line < count; ++line) {
        const QString label =
            headerLabel(linesInColumn ? cellText(m_grid, line, 0) : cellText(m_grid, 0, line))
                .left(6);
        const SectionCode code{
            static_cast<int16_t>(SectionNumberFromLetters(GetLabelLetters(label)))};
        const SectionId section = GetSectionIndex(code);
        const int number = GetLabelNumber(label);
        if (section.value >= 1 && number >= 1 && number <= 4095)
            lookup.lines.insert(section.value * 4096 + number, line);
    }
    const QString firstBoard = linesInColumn ? cellText(m_grid, 0, 1) : cellText(m_grid, 1, 0);
    lookup.firstBoard = int(Val(headerLabel(firstBoard)));
    return lookup;
}

ResultsMatrix::Cell ResultsMatrix::place(int orientation, const Lookup& lookup, int16_t section,
                                         int16_t table, int16_t pair, int16_t board, int32_t id) {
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
    const Cell cell =
        orientation == 0 || orientation == 2 ? Cell{line, position} : Cell{position, line};
    cellItem(m_grid, cell.row, cell.column); // refuses a cell outside the grid
    if (orientation <= 1) {
        if (position <= m_positions && line <= m_lines && !m_cellIds.empty())
            m_cellIds[size_t(position) * size_t(m_lines + 1) + size_t(line)] = id;
    } else {
        m_sectionCellIds.insert((qint64(section) * 4096 + pair) * 65536 + board, id);
    }
    return cell;
}

void ResultsMatrix::fillFromDB() {
    try {
        const int16_t orientation = GetResultMatrix();
        const int16_t content = GetResultMatrixScorePoints();
        QString sql = QStringLiteral(
            R"(SELECT "Tables"."ComputerID", "ScoreUpload".* FROM "ScoreUpload" INNER JOIN )"
            R"("Tables" ON "Tables"."Table"="ScoreUpload"."Table" AND )"
            R"("ScoreUpload"."Section"="Tables"."Section")");
        db::Params params;
        if (GetProgramMode() != 0) {
            sql += QStringLiteral(R"( WHERE "Tables"."ComputerID"=?)");
            params << Session.ThisClientID;
        }
        sql += QStringLiteral(R"( ORDER BY "ScoreUpload"."ID")");
        db::Recordset rows = Session.SessionDatabase.openForwardOnly(sql, params);
        if (rows.eof())
            return;
        const HiddenWhileWriting hidden(m_grid);
        const Lookup lookup = readLookup(orientation);
        for (; !rows.eof(); rows.moveNext()) {
            const int32_t id = rows["ID"].toInt32();
            try {
                const int16_t board = rows["Board"].toInt16();
                const Cell cell =
                    place(orientation, lookup, rows["Section"].toInt16(), rows["Table"].toInt16(),
                          rows["Declarer"].toInt16(), board, id);
                QTableWidgetItem* item = cellItem(m_grid, cell.row, cell.column);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                item->setText(MatrixCellText(rows["Contract"].toText(), rows["NS/EW"].toText(),
                                             rows["Result"].toText(), rows["Remarks"].toText(),
                                             board, content));
                const db::Value mark = rows["SuspiciousContract"];
                if (!mark.isNull() && mark.toInt16() != 0)
                    markCell(mark.toInt16(), cell.row, cell.column);
            } catch (const TmError& error) {
                if (error.number() != kRowOutsideGrid && error.number() != kColumnOutsideGrid)
                    throw;
                WriteErrorLog(QStringLiteral("ETID=MatrixResult_FillFromDB; ErrNr=%1; ErrDesc=%2")
                                  .arg(error.number())
                                  .arg(error.description()));
            }
        }
    } catch (const TmError& error) {
        WriteErrorLog(QStringLiteral("ETID=MatrixResult_FillFromDB; ErrNr=%1; ErrDesc=%2")
                          .arg(error.number())
                          .arg(error.description()));
    }
}

void ResultsMatrix::showResult(const QString& contract, const QString& direction,
                               const QString& result, const QString& remarks, int16_t section,
                               int16_t table, int16_t pair, int16_t board, int32_t id,
                               bool erased) {
    try {
        const int16_t orientation = GetResultMatrix();
        const int16_t content = GetResultMatrixScorePoints();
        const HiddenWhileWriting hidden(m_grid);
        const Lookup lookup = readLookup(orientation);
        const Cell cell = place(orientation, lookup, section, table, pair, board, id);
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

void ResultsMatrix::markCell(int16_t code, int row, int column) {
    QTableWidgetItem* item = cellItem(m_grid, row, column);
    const QColor colour = code == 0 ? kBlack : code == 1 ? kRed : kGreen;
    setMark(item, colour, code != 0);
    const int16_t orientation = GetResultMatrix();
    QTableWidgetItem* header = orientation == 0 || orientation == 2 ? cellItem(m_grid, 0, column)
                                                                    : cellItem(m_grid, row, 0);
    const QColor current = header->foreground().color();
    QColor headerColour = current;
    if (code == 0)
        headerColour = kBlack;
    else if (code == 1)
        headerColour = kRed;
    else if (code == 2 && current == kBlack)
        headerColour = kGreen;
    setMark(header, headerColour, code != 0);
}

namespace {

bool sameLayout(const QTableWidget& a, const QTableWidget& b) {
    if (a.rowCount() != b.rowCount() || a.columnCount() != b.columnCount())
        return false;
    for (int column = 0; column < a.columnCount(); ++column)
        if (cellText(&a, 0, column) != cellText(&b, 0, column) ||
            a.columnWidth(column) != b.columnWidth(column))
            return false;
    for (int row = 1; row < a.rowCount(); ++row)
        if (cellText(&a, row, 0) != cellText(&b, row, 0))
            return false;
    return true;
}

bool sameCell(const QTableWidgetItem* a, const QTableWidgetItem* b) {
    if (!a || !b)
        return a == b;
    return a->text() == b->text() && a->foreground() == b->foreground() &&
           a->font().bold() == b->font().bold() && a->textAlignment() == b->textAlignment();
}

} // namespace

void ResultsMatrix::refresh() {
    // The outcome of a new layout and filling, worked out on a grid nobody sees.
    QTableWidget scratch(m_grid->rowCount(), m_grid->columnCount());
    for (int column = 0; column < m_grid->columnCount(); ++column)
        scratch.setColumnWidth(column, m_grid->columnWidth(column));
    ResultsMatrix outcome(&scratch);
    outcome.layout();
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
            if (wanted)
                m_grid->setItem(row, column, wanted->clone());
            else
                delete m_grid->takeItem(row, column);
        }
    m_cellIds = std::move(outcome.m_cellIds);
    m_positions = outcome.m_positions;
    m_lines = outcome.m_lines;
    m_sectionCellIds = std::move(outcome.m_sectionCellIds);
}

int32_t ResultsMatrix::cellId(int position, int line) const {
    if (m_cellIds.empty() || position < 1 || line < 1 || position > m_positions || line > m_lines)
        return 0;
    return m_cellIds[size_t(position) * size_t(m_lines + 1) + size_t(line)];
}

int32_t ResultsMatrix::sectionCellId(int16_t section, int pair, int board) const {
    return m_sectionCellIds.value((qint64(section) * 4096 + pair) * 65536 + board, 0);
}

} // namespace tally
