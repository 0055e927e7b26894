#include "review/SessionGrids.h"

#include "common/MonitorGrids.h"
#include "common/Settings.h"
#include "common/ValueCrypto.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "session/EffectiveSettings.h"
#include "session/LiveSessionState.h"

#include <QTableWidget>

namespace tally {

namespace {

// " WHERE <column> = ?" outside program mode 0.
QString tableFilter(const QString& column, db::Params& params) {
    return ConditionClause(QStringLiteral("WHERE"), OwnTablesCondition(column), params);
}

QTableWidgetItem* cell(QTableWidget* grid, int row, int column) {
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    return item;
}

// The grid as the query gives it: row 0 the field names, column 0 left for row headers.
void loadGrid(QTableWidget* grid, const QString& query) {
    db::Params params;
    const QString sql = QStringLiteral(R"(SELECT * FROM "%1")").arg(query) +
                        tableFilter(QStringLiteral(R"("ComputerID")"), params) +
                        QStringLiteral(R"( ORDER BY "Section", "Table" ASC)");
    db::Recordset rows = Session.SessionDatabase.openForwardOnly(sql, params);
    grid->clear();
    grid->setColumnCount(rows.fieldCount() + 1);
    grid->setRowCount(1);
    for (int field = 0; field < rows.fieldCount(); ++field)
        cell(grid, 0, field + 1)->setText(rows.fieldName(field));
    for (; !rows.eof(); rows.moveNext()) {
        const int row = grid->rowCount();
        grid->setRowCount(row + 1);
        for (int field = 0; field < rows.fieldCount(); ++field)
            cell(grid, row, field + 1)->setText(rows[field].toText());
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
    set.roundBoardCount = [](int section, int table, int round) -> int {
        try {
            return Live.RoundBoardCount(section, table, round);
        } catch (const TmError&) {
            return 0; // a table or round outside the movement plays no board
        }
    };
    FormatMonitorGrids(set);
}

void RefreshPlayerNamesView(QTableWidget* grid) {
    db::Params params;
    const QString sql =
        QStringLiteral(
            R"(SELECT "Section"."Letter" || "PlayerNumbers"."Table" || '-' || )"
            R"("PlayerNumbers"."Direction" AS "Label", "PlayerNumbers"."Number", )"
            R"("PlayerNumbers"."Name", "PlayerNumbers"."Round", "PlayerNumbers"."Section" )"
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
    };
    std::vector<Row> rows;
    {
        db::Recordset records = Session.SessionDatabase.openForwardOnly(sql, params);
        for (; !records.eof(); records.moveNext()) {
            const SectionId section{records["Section"].toInt16()};
            // Every stored name goes through the decipher: a plain name comes back unchanged.
            rows.push_back({records["Label"].toText(), records["Number"].toText(),
                            DecryptText(records["Name"].toText()),
                            GetEffectiveNumberEntryEachRound(section) ? records["Round"].toText()
                                                                      : QString()});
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
        cell(grid, row, 1)->setText(rows[i].label);
        cell(grid, row, 2)->setText(rows[i].number);
        cell(grid, row, 3)->setText(rows[i].name);
        cell(grid, row, 4)->setText(rows[i].round);
        grid->setCurrentCell(row, 1);
        cell(grid, row, 1)->setBackground(labelColour);
    }
}

} // namespace tally
