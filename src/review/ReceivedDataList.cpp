#include "review/ReceivedDataList.h"

#include "common/ResultColumns.h"
#include "common/Settings.h"
#include "common/TextFit.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "review/ResultsFilter.h"
#include "review/StoredResultRow.h"
#include "session/LiveSessionState.h"
#include "session/ReceivedResults.h"
#include "session/SectionTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <vector>

namespace tally {

namespace {

// The list's sort fields 1 to 10 by their columns; the filter fields 2 to 6 (table to East-West
// pair) are the same columns.
const std::array<const char*, 10> kSortColumns = {
    "ID", "Section", "Table", "Round", "Board", "PairNS", "PairEW", "Declarer", "NS/EW", "DateLog"};

QString receivedColumn(const char* name) {
    return QStringLiteral(R"("ReceivedData"."%1")").arg(QLatin1String(name));
}

// The column of a filter field 1 to 6. The section letter is compared exactly, as the live
// results filter compares it, not by the column's case-blind collation; upper case as the section
// table holds it.
QString filterColumn(int field) {
    return field == 1 ? QStringLiteral(R"(upper("Section"."Letter") COLLATE BINARY)")
                      : receivedColumn(kSortColumns[size_t(field)]);
}

// One filter row's condition, or nothing when the row does not qualify.
void appendCondition(const ResultListControls& c, int k, ResultListQuery& query) {
    const int field = c.cboFilter[k]->currentIndex();
    const int op = c.cboCompare[k]->currentIndex();
    const QString value1 = c.txtValue1[k]->text();
    const QString value2 = c.txtValue2[k]->text();
    if (field <= 0 || field > 6 || value1.isEmpty() || (op == 4 && value2.isEmpty()))
        return;
    QVariant first = value1;
    QVariant second = value2;
    if (field != 1) {
        const std::optional<int16_t> number1 = FilterWholeNumber(value1);
        const std::optional<int16_t> number2 =
            op == 4 ? FilterWholeNumber(value2) : std::optional<int16_t>(0);
        if (!number1 || !number2) {
            query.sql += QStringLiteral(" AND 0"); // no number: the row lets nothing pass
            return;
        }
        first = *number1;
        second = *number2;
    }
    const QString column = filterColumn(field);
    static const char* const operators[] = {"=", "<>", "<=", ">="};
    if (op == 4) {
        query.sql += QStringLiteral(" AND %1>=? AND %1<=?").arg(column);
        query.params << first << second;
    } else if (op >= 0 && op < 4) {
        query.sql += QStringLiteral(" AND %1%2?").arg(column, QLatin1String(operators[op]));
        query.params << first;
    }
}

const QString kListColumns = QStringLiteral(
    R"("ReceivedData"."ID", "ReceivedData"."Section", "ReceivedData"."Table", )"
    R"("ReceivedData"."Round", "ReceivedData"."Board", "ReceivedData"."PairNS", )"
    R"("ReceivedData"."PairEW", "ReceivedData"."Contract", "ReceivedData"."Result", )"
    R"("ReceivedData"."LeadCard", "ReceivedData"."Declarer", "ReceivedData"."NS/EW", )"
    R"("ReceivedData"."Remarks", "ReceivedData"."DateLog", "ReceivedData"."TimeLog", )"
    R"("ReceivedData"."Processed", "ReceivedData"."Erased", )"
    R"("ReceivedData"."SuspiciousContract", "Section"."Letter")");

// A digest of every listed value of a row: a row whose digest did not change since the last read
// is not read in full again.
const QString kRowKey = QStringLiteral(
    R"(row_digest("ReceivedData"."Section", "ReceivedData"."Table", "ReceivedData"."Round", )"
    R"("ReceivedData"."Board", "ReceivedData"."PairNS", "ReceivedData"."PairEW", )"
    R"("ReceivedData"."Contract", "ReceivedData"."Result", "ReceivedData"."LeadCard", )"
    R"("ReceivedData"."Declarer", "ReceivedData"."NS/EW", "ReceivedData"."Remarks", )"
    R"("ReceivedData"."DateLog", "ReceivedData"."TimeLog", "ReceivedData"."Processed", )"
    R"("ReceivedData"."Erased", "ReceivedData"."SuspiciousContract", "Section"."Letter"))");

const QString kFullColumns =
    kListColumns + QStringLiteral(", ") + kRowKey + QStringLiteral(R"( AS "RowKey")");

// The list's query with the given columns; `only`, when not empty, restricts it further.
ResultListQuery receivedDataQuery(const ResultListControls& c, const QString& columns,
                                  const QString& only = {}) {
    ResultListQuery query;
    query.sql =
        QStringLiteral("SELECT ") + columns +
        QStringLiteral(
            R"( FROM ("Tables" INNER JOIN "ReceivedData" ON "Tables"."Table"="ReceivedData"."Table" )"
            R"(AND "Tables"."Section"="ReceivedData"."Section") )"
            R"(INNER JOIN "Section" ON "Section"."ID"="ReceivedData"."Section")") +
        ConditionClause(QStringLiteral("WHERE"),
                        ServedTablesCondition(QStringLiteral(R"("Tables"."ComputerID")")),
                        query.params);
    for (int k = 0; k < 4; ++k)
        appendCondition(c, k, query);
    if (c.chkFilterSuspiciousContractsOnly->isChecked())
        query.sql += QStringLiteral(R"( AND "ReceivedData"."SuspiciousContract"=1)");
    query.sql += only;
    QStringList order;
    for (int k = 0; k < 4; ++k) {
        const int field = c.cboSort[k]->currentIndex();
        if (field <= 0 || field > 10)
            continue;
        const QString direction =
            c.cboAscDesc[k]->currentIndex() == 0 ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
        order << receivedColumn(kSortColumns[size_t(field - 1)]) + direction;
        if (field == 10)
            order << QStringLiteral(R"("ReceivedData"."TimeLog")") + direction;
    }
    if (order.isEmpty())
        order << QStringLiteral(R"("ReceivedData"."ID" ASC)");
    query.sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return query;
}

} // namespace

ResultListQuery BuildReceivedDataQuery(const ResultListControls& c) {
    return receivedDataQuery(c, kListColumns);
}

namespace {

// One row of the list as a rebuild shows it.
struct ListRow {
    int32_t id = 0;
    QStringList texts;
    int16_t mark = 0;
    bool unchanged = false; // its stored values are those it was last shown with
};

// Set on an item while it shows its row as a rebuild would; anything else that marks the row
// clears it.
constexpr int kShowsStoredRole = Qt::UserRole + 1;

// More rows than this to read in full are read by the list's own query, not by ID.
constexpr int kRowsReadById = 200;

ListRow formatRow(const db::Recordset& rows) {
    const ResultRowValues values =
        StoredResultValues(rows, RunningSession.SectionTable[rows["Section"].toInt16()].Letter);
    const db::Value mark = rows["SuspiciousContract"];
    return {values.id, ResultRowTexts(values), mark.isNull() ? int16_t(0) : mark.toInt16()};
}

// Every row read in full and formatted; the cache, when given, holds them all afterwards.
std::vector<ListRow> readAllRows(const ResultListControls& c, ReceivedDataListCache* cache) {
    const ResultListQuery query = receivedDataQuery(c, kFullColumns);
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(query.sql, query.params);
    std::vector<ListRow> result;
    QHash<int32_t, ReceivedDataListCache::Entry> seen;
    for (; !rows.eof(); rows.moveNext()) {
        result.push_back(formatRow(rows));
        if (cache)
            seen.insert(result.back().id, {rows["RowKey"].variant().toLongLong(),
                                           result.back().texts, result.back().mark});
    }
    if (cache) {
        cache->rows = std::move(seen);
        cache->notation = GetResultTPC();
    }
    return result;
}

// The rows in list order. Each row's values are first read as one text; only the rows whose
// text differs from the cached one are read in full and formatted.
std::vector<ListRow> readRows(const ResultListControls& c, ReceivedDataListCache& cache) {
    // Texts written in another notation are of no use: every row is formatted anew, in place.
    const int16_t notation = GetResultTPC();
    if (cache.notation != notation) {
        cache.rows.clear();
        cache.notation = notation;
    }
    const ResultListQuery keys =
        receivedDataQuery(c, QStringLiteral(R"("ReceivedData"."ID", )") + kRowKey +
                                 QStringLiteral(R"( AS "RowKey")"));
    std::vector<ListRow> result;
    QHash<int32_t, size_t> missing; // ID -> place in the result
    {
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(keys.sql, keys.params);
        for (; !rows.eof(); rows.moveNext()) {
            const int32_t id = rows[0].toInt32();
            const auto known = cache.rows.constFind(id);
            if (known != cache.rows.cend() && known->stored == rows[1].variant().toLongLong()) {
                result.push_back({id, known->texts, known->mark, true});
            } else {
                missing.insert(id, result.size());
                result.push_back({id, {}, 0, false});
            }
        }
    }
    QHash<int32_t, ReceivedDataListCache::Entry> seen;
    seen.reserve(qsizetype(result.size()));
    for (const ListRow& row : result)
        if (row.unchanged)
            seen.insert(row.id, cache.rows.value(row.id));
    if (!missing.isEmpty()) {
        QString only;
        QList<QVariant> ids;
        if (missing.size() <= kRowsReadById) {
            only = QStringLiteral(R"( AND "ReceivedData"."ID" IN ()") +
                   QStringList(missing.size(), QStringLiteral("?")).join(u',') + u')';
            for (auto it = missing.cbegin(); it != missing.cend(); ++it)
                ids << it.key();
        }
        ResultListQuery full = receivedDataQuery(c, kFullColumns, only);
        const int orderAt = int(full.sql.lastIndexOf(QStringLiteral(" ORDER BY ")));
        full.sql.truncate(orderAt); // the order is the one read above
        full.params << ids;
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(full.sql, full.params);
        QSet<int32_t> read;
        for (; !rows.eof(); rows.moveNext()) {
            const auto at = missing.constFind(rows["ID"].toInt32());
            if (at == missing.cend())
                continue;
            ListRow& row = result[*at];
            row = formatRow(rows);
            seen.insert(row.id, {rows["RowKey"].variant().toLongLong(), row.texts, row.mark});
            read.insert(row.id);
        }
        // A row deleted between the two reads is gone.
        std::erase_if(result,
                      [&](const ListRow& row) { return !row.unchanged && !read.contains(row.id); });
    }
    cache.rows = std::move(seen);
    return result;
}

QColor markColour(int16_t code) {
    return code == 0 ? QColor(0, 0, 0) : code == 1 ? QColor(255, 0, 0) : QColor(0, 128, 0);
}

void markItem(QTreeWidgetItem* item, int columns, int16_t code) {
    for (int column = 0; column < columns; ++column) {
        QFont font = item->font(column);
        font.setBold(code != 0);
        item->setFont(column, font);
        item->setForeground(column, markColour(code));
    }
}

// Whether the item shows the row as a rebuild would: texts, colour and weight.
bool showsRow(const QTreeWidgetItem* item, const ListRow& row) {
    for (int column = 0; column < row.texts.size(); ++column)
        if (item->text(column) != row.texts[column])
            return false;
    return item->foreground(0).color() == markColour(row.mark) &&
           item->font(0).bold() == (row.mark != 0);
}

void showFlagged(const ResultListControls& c, const std::vector<ListRow>& rows) {
    c.fraLabelSuspiciousContract->setVisible(
        std::any_of(rows.begin(), rows.end(), [](const ListRow& row) { return row.mark == 1; }));
}

} // namespace

void FillReceivedDataList(const ResultListControls& c, ReceivedDataListCache* cache) {
    // A rebuild formats every row anew (notation, language).
    const std::vector<ListRow> rows = readAllRows(c, cache);
    c.list->clear();
    for (const ListRow& row : rows) {
        auto* item = new QTreeWidgetItem(row.texts);
        item->setData(0, kShowsStoredRole, true);
        if (row.mark != 0)
            markItem(item, c.list->columnCount(), row.mark);
        c.list->addTopLevelItem(item);
    }
    WidenFollowingColumns(c.list);
    showFlagged(c, rows);
}

namespace {

// Whether the list shows exactly the rows' IDs in the rows' order (nothing added, removed or
// moved since the last refresh but through the rows themselves).
bool inRowOrder(const QTreeWidget* list, const std::vector<ListRow>& rows) {
    if (list->topLevelItemCount() != int(rows.size()))
        return false;
    for (int i = 0; i < int(rows.size()); ++i)
        if (list->topLevelItem(i)->text(0) != rows[size_t(i)].texts[0])
            return false;
    return true;
}

// Puts each row's item at the row's place: unlisted items removed, missing ones added, others
// moved with their selection.
void arrangeItems(QTreeWidget* list, const std::vector<ListRow>& rows) {
    QSet<QString> wanted;
    wanted.reserve(qsizetype(rows.size()));
    for (const ListRow& row : rows)
        wanted.insert(row.texts[0]);
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
        if (!wanted.contains(list->topLevelItem(i)->text(0)))
            delete list->takeTopLevelItem(i);
    QHash<QString, QTreeWidgetItem*> shown;
    shown.reserve(list->topLevelItemCount());
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        shown.insert(list->topLevelItem(i)->text(0), list->topLevelItem(i));
    for (int i = 0; i < int(rows.size()); ++i) {
        const ListRow& row = rows[size_t(i)];
        QTreeWidgetItem* item = shown.value(row.texts[0], nullptr);
        if (!item) {
            item = new QTreeWidgetItem(row.texts);
            if (row.mark != 0)
                markItem(item, list->columnCount(), row.mark);
            // Not yet shown as stored: the refresh goes over it, and fits the columns to it.
            list->insertTopLevelItem(i, item);
        } else if (list->topLevelItem(i) != item) { // moved: taken out and put back in its place
            const bool selected = item->isSelected();
            list->insertTopLevelItem(i, list->takeTopLevelItem(list->indexOfTopLevelItem(item)));
            item->setSelected(selected);
        }
    }
}

} // namespace

void UpdateReceivedDataList(const ResultListControls& c, ReceivedDataListCache* cache) {
    ReceivedDataListCache ownCache;
    const std::vector<ListRow> rows = readRows(c, cache ? *cache : ownCache);
    QTreeWidget* list = c.list;
    if (!inRowOrder(list, rows))
        arrangeItems(list, rows);
    for (int i = 0; i < int(rows.size()); ++i) {
        const ListRow& row = rows[size_t(i)];
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (row.unchanged && item->data(0, kShowsStoredRole).toBool())
            continue;
        if (!showsRow(item, row)) {
            for (int column = 0; column < row.texts.size(); ++column)
                item->setText(column, row.texts[column]);
            markItem(item, list->columnCount(), row.mark);
        }
        item->setData(0, kShowsStoredRole, true);
        // Only the rows added or shown anew are measured; the others were when they were.
        WidenFollowingColumns(list, item);
    }
    showFlagged(c, rows);
}

void AddReceivedDataListItem(QTreeWidget* list, int32_t id, const SectionEntry& section,
                             const ReceivedResult& r, bool processed, bool erased) {
    const ResultRowValues values{
        .id = id,
        .section = section.Letter,
        .table = r.Table,
        .round = r.Round,
        .board = r.Board,
        .pairNS = r.PairNS,
        .pairEW = r.PairEW,
        .declarer = r.Declarer,
        .direction = r.Direction,
        .contract = r.Contract,
        .result = r.Result,
        .leadCard = r.LeadCard,
        .remarks = r.Remarks,
        .date = r.DateLog.isValid() ? std::optional(r.DateLog) : std::nullopt,
        .time = r.TimeLog.isValid() ? std::optional(r.TimeLog) : std::nullopt,
        .processed = processed,
        .erased = erased};
    auto* item = new QTreeWidgetItem(ResultRowTexts(values));
    list->addTopLevelItem(item);
    WidenFollowingColumns(list, item);
}

void MarkScoreListRow(QTreeWidget* list, int32_t id, int16_t code) {
    const QList<QTreeWidgetItem*> found = list->findItems(QString::number(id), Qt::MatchExactly, 0);
    if (found.isEmpty())
        return;
    QTreeWidgetItem* item = found.first();
    item->setData(0, kShowsStoredRole, QVariant());
    const QColor colour = code == 0   ? QColor(0, 0, 0)
                          : code == 1 ? QColor(255, 0, 0)
                                      : QColor(0, 128, 0);
    for (int column = 0; column < list->columnCount(); ++column) {
        QFont font = item->font(column);
        font.setBold(code != 0);
        item->setFont(column, font);
        item->setForeground(column, colour);
    }
}

void SelectAllListItems(QTreeWidget* list) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setSelected(true);
}

} // namespace tally
