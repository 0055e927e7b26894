#include "review/ReceivedDataList.h"

#include "common/ScoreNotation.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "platform/LocaleFormats.h"
#include "review/ResultsFilter.h"
#include "session/LiveSessionState.h"
#include "session/ReceivedResults.h"
#include "session/SectionTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

namespace tally {

namespace {

const QString kFilterColumns[] = {{},
                                  QStringLiteral(R"("Section"."Letter")"),
                                  QStringLiteral(R"("ReceivedData"."Table")"),
                                  QStringLiteral(R"("ReceivedData"."Round")"),
                                  QStringLiteral(R"("ReceivedData"."Board")"),
                                  QStringLiteral(R"("ReceivedData"."PairNS")"),
                                  QStringLiteral(R"("ReceivedData"."PairEW")")};

const QString kSortColumns[] = {{},
                                QStringLiteral(R"("ReceivedData"."ID")"),
                                QStringLiteral(R"("ReceivedData"."Section")"),
                                QStringLiteral(R"("ReceivedData"."Table")"),
                                QStringLiteral(R"("ReceivedData"."Round")"),
                                QStringLiteral(R"("ReceivedData"."Board")"),
                                QStringLiteral(R"("ReceivedData"."PairNS")"),
                                QStringLiteral(R"("ReceivedData"."PairEW")"),
                                QStringLiteral(R"("ReceivedData"."Declarer")"),
                                QStringLiteral(R"("ReceivedData"."NS/EW")"),
                                QStringLiteral(R"("ReceivedData"."DateLog")")};

QString yesNo(bool value) {
    return GetText(value ? 2420 : 2421);
}

QString numberText(const db::Value& value) {
    return value.isNull() ? QString() : QString::number(value.toInt16());
}

QTreeWidgetItem* addRow(QTreeWidget* list, const QStringList& texts) {
    auto* item = new QTreeWidgetItem(texts);
    list->addTopLevelItem(item);
    return item;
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
    const QString& column = kFilterColumns[field];
    static const char* const operators[] = {"=", "<>", "<=", ">="};
    if (op == 4) {
        query.sql += QStringLiteral(" AND %1>=? AND %1<=?").arg(column);
        query.params << first << second;
    } else if (op >= 0 && op < 4) {
        query.sql += QStringLiteral(" AND %1%2?").arg(column, QLatin1String(operators[op]));
        query.params << first;
    }
}

} // namespace

ResultListQuery BuildReceivedDataQuery(const ResultListControls& c) {
    ResultListQuery query;
    query.sql = QStringLiteral(
        R"(SELECT "ReceivedData"."ID", "ReceivedData"."Section", "ReceivedData"."Table", )"
        R"("ReceivedData"."Round", "ReceivedData"."Board", "ReceivedData"."PairNS", )"
        R"("ReceivedData"."PairEW", "ReceivedData"."Contract", "ReceivedData"."Result", )"
        R"("ReceivedData"."LeadCard", "ReceivedData"."Declarer", "ReceivedData"."NS/EW", )"
        R"("ReceivedData"."Remarks", "ReceivedData"."DateLog", "ReceivedData"."TimeLog", )"
        R"("ReceivedData"."Processed", "ReceivedData"."Erased", )"
        R"("ReceivedData"."SuspiciousContract", "Section"."Letter" )"
        R"(FROM ("Tables" INNER JOIN "ReceivedData" ON "Tables"."Table"="ReceivedData"."Table" )"
        R"(AND "Tables"."Section"="ReceivedData"."Section") )"
        R"(INNER JOIN "Section" ON "Section"."ID"="ReceivedData"."Section" )"
        R"(WHERE "Tables"."ComputerID")");
    if (GetProgramMode() == 0) {
        query.sql += QStringLiteral(">=0");
    } else {
        query.sql += QStringLiteral("=?");
        query.params << Session.ThisClientID;
    }
    for (int k = 0; k < 4; ++k)
        appendCondition(c, k, query);
    if (c.chkFilterSuspiciousContractsOnly->isChecked())
        query.sql += QStringLiteral(R"( AND "ReceivedData"."SuspiciousContract"=1)");
    QStringList order;
    for (int k = 0; k < 4; ++k) {
        const int field = c.cboSort[k]->currentIndex();
        if (field <= 0 || field > 10)
            continue;
        const QString direction =
            c.cboAscDesc[k]->currentIndex() == 0 ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
        order << kSortColumns[field] + direction;
        if (field == 10)
            order << QStringLiteral(R"("ReceivedData"."TimeLog")") + direction;
    }
    if (order.isEmpty())
        order << QStringLiteral(R"("ReceivedData"."ID" ASC)");
    query.sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return query;
}

namespace {

// One row of the list as a rebuild shows it.
struct ListRow {
    int32_t id = 0;
    QStringList texts;
    int16_t mark = 0;
};

std::vector<ListRow> readRows(const ResultListControls& c, ReceivedDataListCache* cache) {
    const ResultListQuery query = BuildReceivedDataQuery(c);
    db::Recordset rows = Session.SessionDatabase.openForwardOnly(query.sql, query.params);
    std::vector<ListRow> result;
    QHash<int32_t, ReceivedDataListCache::Entry> seen;
    const int fields = rows.fieldCount();
    for (; !rows.eof(); rows.moveNext()) {
        const int32_t id = rows["ID"].toInt32();
        QVariantList stored;
        if (cache) {
            stored.reserve(fields);
            for (int field = 0; field < fields; ++field)
                stored << rows[field].variant();
            const auto known = cache->rows.constFind(id);
            if (known != cache->rows.cend() && known->stored == stored) {
                result.push_back({id, known->texts, known->mark});
                seen.insert(id, *known);
                continue;
            }
        }
        const SectionEntry& section = Live.SectionTable[rows["Section"].toInt16()];
        const QString contract = rows["Contract"].toText();
        const db::Value date = rows["DateLog"];
        const db::Value time = rows["TimeLog"];
        const db::Value mark = rows["SuspiciousContract"];
        result.push_back(
            {id,
             {QString::number(id), section.Letter, numberText(rows["Table"]),
              numberText(rows["Round"]), numberText(rows["Board"]), numberText(rows["PairNS"]),
              numberText(rows["PairEW"]), numberText(rows["Declarer"]),
              DirectionToLocal(rows["NS/EW"].toText()), ContractToLocal(contract),
              ResultToDisplayNotation(rows["Result"].toText(), contract),
              CardToLocal(rows["LeadCard"].toText()),
              SpecialResultToLocal(rows["Remarks"].toText()),
              date.isNull() ? QString() : ShortDateText(date.toDateTime().date()),
              time.isNull() ? QString() : TimeText(time.toDateTime().time()),
              yesNo(rows["Processed"].toBool()), yesNo(rows["Erased"].toBool())},
             mark.isNull() ? int16_t(0) : mark.toInt16()});
        if (cache)
            seen.insert(id, {stored, result.back().texts, result.back().mark});
    }
    if (cache)
        cache->rows = std::move(seen);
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
    if (cache)
        cache->rows.clear(); // a rebuild formats every row anew (notation, language)
    const std::vector<ListRow> rows = readRows(c, cache);
    c.list->clear();
    for (const ListRow& row : rows) {
        QTreeWidgetItem* item = addRow(c.list, row.texts);
        if (row.mark != 0)
            markItem(item, c.list->columnCount(), row.mark);
    }
    showFlagged(c, rows);
}

void UpdateReceivedDataList(const ResultListControls& c, ReceivedDataListCache* cache) {
    const std::vector<ListRow> rows = readRows(c, cache);
    QTreeWidget* list = c.list;
    QHash<QString, int> wanted;
    for (const ListRow& row : rows)
        wanted.insert(row.texts[0], 0);
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
        if (!wanted.contains(list->topLevelItem(i)->text(0)))
            delete list->takeTopLevelItem(i);
    QHash<QString, QTreeWidgetItem*> shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        shown.insert(list->topLevelItem(i)->text(0), list->topLevelItem(i));
    for (int i = 0; i < int(rows.size()); ++i) {
        const ListRow& row = rows[size_t(i)];
        QTreeWidgetItem* item = shown.value(row.texts[0], nullptr);
        if (!item) {
            item = new QTreeWidgetItem(row.texts);
            list->insertTopLevelItem(i, item);
            if (row.mark != 0)
                markItem(item, list->columnCount(), row.mark);
            continue;
        }
        if (list->topLevelItem(i) != item) { // moved: taken out and put back in its place
            const bool selected = item->isSelected();
            list->insertTopLevelItem(i, list->takeTopLevelItem(list->indexOfTopLevelItem(item)));
            item->setSelected(selected);
        }
        if (!showsRow(item, row)) {
            for (int column = 0; column < row.texts.size(); ++column)
                item->setText(column, row.texts[column]);
            markItem(item, list->columnCount(), row.mark);
        }
    }
    showFlagged(c, rows);
}

void AddReceivedDataListItem(QTreeWidget* list, int32_t id, const SectionEntry& section,
                             const ReceivedResult& r, bool processed, bool erased) {
    addRow(list,
           {QString::number(id), section.Letter, QString::number(r.Table), QString::number(r.Round),
            QString::number(r.Board), QString::number(r.PairNS), QString::number(r.PairEW),
            QString::number(r.Declarer), DirectionToLocal(r.Direction), ContractToLocal(r.Contract),
            ResultToDisplayNotation(r.Result, r.Contract), CardToLocal(r.LeadCard),
            SpecialResultToLocal(r.Remarks),
            r.DateLog.isValid() ? ShortDateText(r.DateLog) : QString(),
            r.TimeLog.isValid() ? TimeText(r.TimeLog) : QString(), yesNo(processed),
            yesNo(erased)});
}

void MarkScoreListRow(QTreeWidget* list, int32_t id, int16_t code) {
    const QList<QTreeWidgetItem*> found = list->findItems(QString::number(id), Qt::MatchExactly, 0);
    if (found.isEmpty())
        return;
    QTreeWidgetItem* item = found.first();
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
