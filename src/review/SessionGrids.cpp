#include "review/SessionGrids.h"

#include "common/MonitorGrids.h"
#include "common/Settings.h"
#include "common/ValueCrypto.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "session/EffectiveSettings.h"
#include "session/LiveSessionState.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QTableWidget>
#include <optional>

namespace tally {

namespace {

// " WHERE <column> = ?" outside program mode 0.
QString tableFilter(const QString& column, db::Params& params) {
    return ConditionClause(QStringLiteral("WHERE"), OwnTablesCondition(column), params);
}

// The grid as the query gives it: row 0 the field names, column 0 left for row headers.
void loadGrid(QTableWidget* grid, const QString& query) {
    db::Params params;
    const QString sql = QStringLiteral(R"(SELECT * FROM "%1")").arg(query) +
                        tableFilter(QStringLiteral(R"("ComputerID")"), params) +
                        QStringLiteral(R"( ORDER BY "Section", "Table" ASC)");
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(sql, params);
    grid->clear();
    grid->setColumnCount(rows.fieldCount() + 1);
    grid->setRowCount(1);
    for (int field = 0; field < rows.fieldCount(); ++field)
        GridCell(grid, 0, field + 1)->setText(rows.fieldName(field));
    for (; !rows.eof(); rows.moveNext()) {
        const int row = grid->rowCount();
        grid->setRowCount(row + 1);
        for (int field = 0; field < rows.fieldCount(); ++field)
            GridCell(grid, row, field + 1)->setText(rows[field].toText());
    }
}

// The boards the section's table plays in the round; none for a table or round outside the
// movement.
int roundBoards(int section, int table, int round) {
    try {
        return RunningSession.RoundBoardCount(section, table, round);
    } catch (const TmError&) {
        return 0;
    }
}

} // namespace

void RefreshMonitorViews(const std::array<QTableWidget*, 2>& grids) {
    MonitorGridSet set;
    set.grids[0] = grids[0];
    set.grids[1] = grids[1];
    set.refresh = [&grids](int grid) {
        loadGrid(grids[grid], grid == 0 ? QStringLiteral("ResultCountRound")
                                        : QStringLiteral("ResultCountBoard"));
    };
    set.roundBoardCount = roundBoards;
    FormatMonitorGrids(set);
}

// What the count grids show, as counts: the grids' rows are the tables shown that have a counted
// result, their count columns the rounds (grid 0) or boards (grid 1) that have one at any table.
// A result counts when it is the latest entry of its table, round and board and is no erasure.
struct ShownCounts {
    qint64 dataVersion = 0;
    int16_t mode = 0;
    int32_t client = 0;
    qint64 lastId = 0;                            // the highest ReceivedData ID counted in
    qint64 rows = 0;                              // ReceivedData rows then
    QHash<quint64, bool> latestCounts;            // by group (table, round, board)
    QHash<quint32, int> tableTotals;              // counted groups by table
    std::array<QHash<quint64, int>, 2> cells;     // counted groups by table and round or board
    std::array<QMap<int, int>, 2> columns;        // counted groups by round or board, every table
    QHash<quint32, std::array<QString, 2>> heads; // the tables shown: ComputerID and letter
    int shownRows = 0;                            // tables shown with a counted group
    std::array<int, 2> gridRows{};                // the grids' sizes as last left
    std::array<int, 2> gridColumns{};
};

namespace {

quint32 tableKey(int section, int table) {
    return quint32(uint16_t(section)) << 16 | uint16_t(table);
}

quint64 cellKey(int section, int table, int pivot) {
    return quint64(tableKey(section, table)) << 16 | uint16_t(pivot);
}

// One result as the counts see it.
struct CountedResult {
    int16_t section = 0;
    int16_t table = 0;
    std::array<int16_t, 2> pivots{}; // round, board
    bool counted = false;
    quint64 group() const { return cellKey(section, table, pivots[0]) << 16 | uint16_t(pivots[1]); }
};

std::optional<int16_t> wholeNumber(const db::Value& value) {
    const QVariant& stored = value.variant();
    if (stored.typeId() != QMetaType::LongLong && stored.typeId() != QMetaType::Int)
        return std::nullopt;
    const qint64 number = stored.toLongLong();
    if (number < INT16_MIN || number > INT16_MAX)
        return std::nullopt;
    return int16_t(number);
}

// Section, table, round, board and whether it counts, from the first five fields; none when a
// key is not a whole number, which the counts here do not follow (the grids are rebuilt then).
std::optional<CountedResult> countedResult(const db::Recordset& row, int first) {
    CountedResult result;
    const auto section = wholeNumber(row[first]);
    const auto table = wholeNumber(row[first + 1]);
    const auto round = wholeNumber(row[first + 2]);
    const auto board = wholeNumber(row[first + 3]);
    if (!section || !table || !round || !board)
        return std::nullopt;
    result.section = *section;
    result.table = *table;
    result.pivots = {*round, *board};
    result.counted = row[first + 4].variant().toLongLong() == 1;
    return result;
}

// Section, table, round, board, and 1 for a result that is no erasure.
const QString kCountedColumns =
    QStringLiteral(R"("Section", "Table", "Round", "Board", "Erased"=0)");

qint64 dataVersion() {
    // Changes when another connection (another program) commits to the file.
    return OpenSession.SessionDatabase.lookup(QStringLiteral("PRAGMA data_version"))
        .variant()
        .toLongLong();
}

qint64 storedRows() {
    return OpenSession.SessionDatabase
        .lookup(QStringLiteral(R"(SELECT count(*) FROM "ReceivedData")"))
        .variant()
        .toLongLong();
}

// The counts before a pass of the tables, columns and cells it changed.
struct CountChanges {
    QHash<quint32, int> tables;
    std::array<QHash<int, int>, 2> columns;
    std::array<QHash<quint64, int>, 2> cells;
};

// Adds or takes away one counted group.
void count(ShownCounts& counts, const CountedResult& result, int step, CountChanges* changes) {
    const quint32 table = tableKey(result.section, result.table);
    if (changes && !changes->tables.contains(table))
        changes->tables.insert(table, counts.tableTotals.value(table));
    const int total = counts.tableTotals[table] += step;
    if (counts.heads.contains(table) && (total == 0 || total == step))
        counts.shownRows += step;
    if (total == 0)
        counts.tableTotals.remove(table);
    for (int grid = 0; grid < 2; ++grid) {
        const int pivot = result.pivots[size_t(grid)];
        const quint64 cell = cellKey(result.section, result.table, pivot);
        if (changes) {
            if (!changes->columns[size_t(grid)].contains(pivot))
                changes->columns[size_t(grid)].insert(pivot,
                                                      counts.columns[size_t(grid)].value(pivot));
            if (!changes->cells[size_t(grid)].contains(cell))
                changes->cells[size_t(grid)].insert(cell, counts.cells[size_t(grid)].value(cell));
        }
        if ((counts.columns[size_t(grid)][pivot] += step) == 0)
            counts.columns[size_t(grid)].remove(pivot);
        if ((counts.cells[size_t(grid)][cell] += step) == 0)
            counts.cells[size_t(grid)].remove(cell);
    }
}

// The result as the latest entry of its group.
void countLatest(ShownCounts& counts, const CountedResult& result, CountChanges* changes) {
    bool& counted = counts.latestCounts[result.group()];
    if (counted == result.counted)
        return;
    counted = result.counted;
    count(counts, result, counted ? 1 : -1, changes);
}

// The counts the grids show now; none when they cannot be followed result by result.
std::unique_ptr<ShownCounts> readCounts(qint64 version) {
    auto counts = std::make_unique<ShownCounts>();
    counts->dataVersion = version;
    counts->mode = GetProgramMode();
    counts->client = OpenSession.ThisClientID;
    db::Database& database = OpenSession.SessionDatabase;
    {
        db::Params params;
        const QString sql =
            QStringLiteral(
                R"(SELECT "Tables"."ComputerID", "Section"."Letter", "Tables"."Section", )"
                R"("Tables"."Table" FROM "Tables" INNER JOIN "Section" ON )"
                R"("Section"."ID"="Tables"."Section")") +
            tableFilter(QStringLiteral(R"("Tables"."ComputerID")"), params);
        db::Recordset tables = database.openForwardOnly(sql, params);
        for (; !tables.eof(); tables.moveNext()) {
            const auto section = wholeNumber(tables[2]);
            const auto table = wholeNumber(tables[3]);
            if (!section || !table)
                continue; // no result can join it
            const quint32 key = tableKey(*section, *table);
            if (counts->heads.contains(key))
                return nullptr; // a table listed twice shows twice
            counts->heads.insert(key, {tables[0].toText(), tables[1].toText()});
        }
    }
    {
        db::Recordset totals = database.openForwardOnly(
            QStringLiteral(R"(SELECT max("ID"), count(*) FROM "ReceivedData")"));
        counts->lastId = totals[0].variant().toLongLong();
        counts->rows = totals[1].variant().toLongLong();
    }
    db::Recordset latest = database.openForwardOnly(
        QStringLiteral("SELECT ") + kCountedColumns +
        QStringLiteral(R"( FROM "ReceivedData" WHERE "ID" IN (SELECT max("ID") FROM )"
                       R"("ReceivedData" GROUP BY "Section", "Table", "Round", "Board"))"));
    for (; !latest.eof(); latest.moveNext()) {
        const std::optional<CountedResult> result = countedResult(latest, 0);
        if (!result)
            return nullptr;
        countLatest(*counts, *result, nullptr);
    }
    return counts;
}

// The place in [low, high) whose key is the wanted one, the keys rising with the place; where it
// goes (-1 - place) when none has it.
template <typename Key, typename KeyAt>
int sortedPlace(int low, int high, const Key& wanted, const KeyAt& keyAt) {
    while (low < high) {
        const int middle = (low + high) / 2;
        const Key shown = keyAt(middle);
        if (shown == wanted)
            return middle;
        if (shown < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    return -1 - low;
}

// The row of the table, or where it goes (-1 - place) when the grid has none.
int tableRow(const QTableWidget* grid, int section, int table) {
    return sortedPlace(1, grid->rowCount(), std::pair<int, int>{section, table}, [grid](int row) {
        return std::pair<int, int>{GridCellText(grid, row, kMonitorSectionNumberColumn).toInt(),
                                   GridCellText(grid, row, kMonitorTableColumn).toInt()};
    });
}

// The column of the round or board, or where it goes (-1 - place) when the grid has none.
int pivotColumn(const QTableWidget* grid, int pivot) {
    return sortedPlace(kMonitorFirstCountColumn, grid->columnCount(), pivot,
                       [grid](int column) { return GridCellText(grid, 0, column).toInt(); });
}

// One count cell as a rebuild shows it: the count, or nothing; in grid 0 its colour.
void showCell(const ShownCounts& counts, QTableWidget* grid, int index, int row, int column) {
    const int section = GridCellText(grid, row, kMonitorSectionNumberColumn).toInt();
    const int table = GridCellText(grid, row, kMonitorTableColumn).toInt();
    const int pivot = GridCellText(grid, 0, column).toInt();
    const int shown = counts.cells[size_t(index)].value(cellKey(section, table, pivot));
    QTableWidgetItem* item = GridCell(grid, row, column);
    item->setText(shown > 0 ? QString::number(shown) : QString());
    if (index != 0)
        return;
    item->setData(Qt::BackgroundRole, QVariant());
    MarkMonitorGridCell(grid, row, column, roundBoards(section, table, pivot));
}

// The changes of a pass in one grid: columns and rows that came or went, then the cells.
void showChanges(const ShownCounts& counts, const CountChanges& changes, QTableWidget* grid,
                 int index) {
    for (auto it = changes.columns[size_t(index)].cbegin();
         it != changes.columns[size_t(index)].cend(); ++it) {
        const bool shown = counts.columns[size_t(index)].contains(it.key());
        const int column = pivotColumn(grid, it.key());
        if (shown && column < 0) {
            const int place = -1 - column;
            grid->insertColumn(place);
            GridCell(grid, 0, place)->setText(QString::number(it.key()));
            FormatMonitorGridColumn(grid, place);
            for (int row = 1; row < grid->rowCount(); ++row)
                showCell(counts, grid, index, row, place);
        } else if (!shown && column >= 0) {
            grid->removeColumn(column);
        }
    }
    for (auto it = changes.tables.cbegin(); it != changes.tables.cend(); ++it) {
        const auto head = counts.heads.constFind(it.key());
        if (head == counts.heads.cend())
            continue;
        const int section = int16_t(it.key() >> 16);
        const int table = int16_t(it.key() & 0xffff);
        const int row = tableRow(grid, section, table);
        const bool shown = counts.tableTotals.contains(it.key());
        if (shown && row < 0) {
            const int place = -1 - row;
            grid->insertRow(place);
            const QString texts[] = {(*head)[0], (*head)[1], QString::number(section),
                                     QString::number(table)};
            for (int column = 1; column <= kMonitorTableColumn; ++column)
                GridCell(grid, place, column)->setText(texts[column - 1]);
            FormatMonitorGridRow(grid, place);
            for (int column = kMonitorFirstCountColumn; column < grid->columnCount(); ++column)
                showCell(counts, grid, index, place, column);
        } else if (!shown && row >= 0) {
            grid->removeRow(row);
        }
    }
    for (auto it = changes.cells[size_t(index)].cbegin(); it != changes.cells[size_t(index)].cend();
         ++it) {
        const int section = int16_t(it.key() >> 32);
        const int table = int16_t((it.key() >> 16) & 0xffff);
        const int pivot = int16_t(it.key() & 0xffff);
        if (!counts.heads.contains(tableKey(section, table)))
            continue;
        const int row = tableRow(grid, section, table);
        const int column = pivotColumn(grid, pivot);
        if (row > 0 && column > 0)
            showCell(counts, grid, index, row, column);
    }
}

// Whether the grids have the size the counts give them.
bool fitsCounts(const ShownCounts& counts, const std::array<QTableWidget*, 2>& grids) {
    for (size_t index = 0; index < 2; ++index)
        if (grids[index]->rowCount() != 1 + counts.shownRows ||
            grids[index]->columnCount() !=
                kMonitorFirstCountColumn + int(counts.columns[index].size()))
            return false;
    return true;
}

void noteSizes(ShownCounts& counts, const std::array<QTableWidget*, 2>& grids) {
    for (size_t index = 0; index < 2; ++index) {
        counts.gridRows[index] = grids[index]->rowCount();
        counts.gridColumns[index] = grids[index]->columnCount();
    }
}

// Whether the grids are as the counts left them and the counts still stand for the file but for
// results added since.
bool stillFollowed(const ShownCounts& counts, const std::array<QTableWidget*, 2>& grids) {
    for (size_t index = 0; index < 2; ++index)
        if (grids[index]->rowCount() != counts.gridRows[index] ||
            grids[index]->columnCount() != counts.gridColumns[index])
            return false;
    return counts.mode == GetProgramMode() && counts.client == OpenSession.ThisClientID &&
           counts.dataVersion == dataVersion();
}

} // namespace

MonitorCountGrids::MonitorCountGrids(const std::array<QTableWidget*, 2>& grids) : m_grids(grids) {}

MonitorCountGrids::~MonitorCountGrids() = default;

void MonitorCountGrids::refresh() {
    m_counts.reset();
    const qint64 version = dataVersion();
    RefreshMonitorViews(m_grids);
    std::unique_ptr<ShownCounts> counts = readCounts(version);
    // Someone else's results stored between the two reads show at the next update.
    if (!counts || !fitsCounts(*counts, m_grids))
        return;
    noteSizes(*counts, m_grids);
    m_counts = std::move(counts);
}

void MonitorCountGrids::update() {
    if (!m_counts || !stillFollowed(*m_counts, m_grids)) {
        refresh();
        return;
    }
    // Counts half brought up to date stand for nothing.
    std::unique_ptr<ShownCounts> counts = std::move(m_counts);
    CountChanges changes;
    qint64 added = 0;
    {
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT "ID", )") + kCountedColumns +
                QStringLiteral(R"( FROM "ReceivedData" WHERE "ID">? ORDER BY "ID")"),
            {counts->lastId});
        for (; !rows.eof(); rows.moveNext()) {
            const std::optional<CountedResult> result = countedResult(rows, 1);
            if (!result) {
                refresh();
                return;
            }
            countLatest(*counts, *result, &changes);
            counts->lastId = rows[0].variant().toLongLong();
            ++added;
        }
    }
    counts->rows += added;
    // Fewer rows than that: some were deleted, and a group may count an older entry again.
    if (storedRows() != counts->rows) {
        refresh();
        return;
    }
    for (int index = 0; index < 2; ++index)
        showChanges(*counts, changes, m_grids[size_t(index)], index);
    if (!fitsCounts(*counts, m_grids)) {
        refresh();
        return;
    }
    noteSizes(*counts, m_grids);
    m_counts = std::move(counts);
}

void MonitorCountGrids::resultRemoved() {
    m_counts.reset();
}

void RefreshPlayerNamesView(QTableWidget* grid) {
    db::Params params;
    const QString sql =
        QStringLiteral(
            R"(SELECT "Section"."Letter" || "PlayerNumbers"."Table" || '-' || )"
            R"("PlayerNumbers"."Direction" AS "Label", "PlayerNumbers"."Number", )"
            R"("PlayerNumbers"."Name", "PlayerNumbers"."Round", "PlayerNumbers"."Section", )"
            R"("PlayerNumbers"."Table" )"
            R"(FROM "Tables" INNER JOIN ("PlayerNumbers" INNER JOIN "Section" ON )"
            R"("PlayerNumbers"."Section"="Section"."ID") ON "Tables"."Table"="PlayerNumbers"."Table" )"
            R"(AND "Tables"."Section"="PlayerNumbers"."Section")") +
        tableFilter(QStringLiteral(R"("Tables"."ComputerID")"), params) +
        QStringLiteral(
            R"( ORDER BY "PlayerNumbers"."Round", "PlayerNumbers"."Section" ASC, )"
            R"("PlayerNumbers"."Table" ASC, CASE "PlayerNumbers"."Direction" WHEN 'N' THEN 0 )"
            R"(WHEN 'S' THEN 1 WHEN 'E' THEN 2 WHEN 'W' THEN 3 ELSE 0 END)");
    struct Row {
        QString label, number, name, round;
        GridLineKey seat; // the section, table and round of the row's seat
    };
    std::vector<Row> rows;
    {
        db::Recordset records = OpenSession.SessionDatabase.openForwardOnly(sql, params);
        for (; !records.eof(); records.moveNext()) {
            const SectionId section{records["Section"].toInt16()};
            // The round is kept with the row even where it is not shown: the row's seat is
            // stored under it.
            // Every stored name goes through the decipher: a plain name comes back unchanged.
            rows.push_back({records["Label"].toText(), records["Number"].toText(),
                            DecryptText(records["Name"].toText()),
                            GetEffectiveNumberEntryEachRound(section) ? records["Round"].toText()
                                                                      : QString(),
                            {section.value, records["Table"].toInt16(),
                             records["Round"].toInt16()}});
        }
    }
    if (rows.empty())
        return;
    if (rows.size() >= 32767)
        throw TmError(ErrorNumber::Overflow, QStringLiteral("Overflow"),
                      QStringLiteral("FillPlayersGrid"));
    FormatPlayersGrid(grid, int(rows.size()) + 1);
    const QColor labelColour(170, 192, 225);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = int(i) + 1;
        GridCell(grid, row, 1)->setText(rows[i].label);
        SetGridLineKey(grid, row, 1, rows[i].seat);
        GridCell(grid, row, 2)->setText(rows[i].number);
        GridCell(grid, row, 3)->setText(rows[i].name);
        GridCell(grid, row, 4)->setText(rows[i].round);
        grid->setCurrentCell(row, 1);
        GridCell(grid, row, 1)->setBackground(labelColour);
    }
}

} // namespace tally
