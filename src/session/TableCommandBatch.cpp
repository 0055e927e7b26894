/*
 * Carries an action on several tables through steps that share the list m_staged. stage() copies a
 * row's old values, lets the caller's function change the row and records the owed command.
 * settle() notes the answer in memory only, and finish() uses it to keep or undo each row, strike
 * off commands and write the report. stage() runs inside the caller's transaction, the commands
 * are sent after its commit, and finish() opens a transaction of its own.
 */
#include "session/TableCommandBatch.h"

#include "common/Texts.h"
#include "link/CommandSet.h"
#include "platform/Error.h"
#include "session/LiveSessionState.h"
#include "session/ReportLines.h"

#include <algorithm>

namespace tally {

namespace {

// The report's lines on commands that stay owed: the batch's write-back failed ("... (error %1:
// %2) ..."); a table's command was not sent ("not sent, ..."), or waits for the base station
// ("stored; ...").
constexpr int kNotTakenBackText = 2771;
constexpr int kNotSentText = 2769;
constexpr int kWaitsText = 2770;

// The fields a table's action writes: put back as they were when the base station refuses it.
const QStringList& writtenFields() {
    // A field that the caller's function writes but this list lacks would keep its new value after
    // a refusal.
    static const QStringList fields{QStringLiteral("Status"), QStringLiteral("LogOnOff"),
                                    QStringLiteral("UpdateFromRound")};
    return fields;
}

db::Recordset openRow(db::Database& database, const TableKey<SectionId>& key) {
    return database.openDynaset(db::TableRows{QStringLiteral("Tables"),
                                              QStringLiteral(R"("Section" = ? AND "Table" = ?)"),
                                              {key.section.value, key.table}});
}

} // namespace

TableCommandBatch::TableCommandBatch(db::Database& database)
    : m_database(database), m_owed(database) {}

bool TableCommandBatch::stage(const TableKey<SectionId>& key, OwedTableCommand command,
                              const WriteRow& write) {
    db::Recordset row = openRow(m_database, key);
    if (row.eof())
        return false;
    Staged staged{key, command, {}};
    for (int i = 0; i < row.fieldCount(); ++i) {
        const QString name = row.fieldName(i);
        // Only fields the row really has are copied, so the UPDATE in finish() names no missing
        // column where UpdateFromRound, which is optional, is absent.
        if (writtenFields().contains(name, Qt::CaseInsensitive))
            staged.before.emplace_back(name, row[i].variant());
    }
    // Runs after the old values are copied, and before the command is recorded, because it may
    // still fill in the command.
    write(row, staged.command);
    m_owed.add(staged.command);
    m_staged.push_back(std::move(staged));
    return true;
}

void TableCommandBatch::settle(const TableKey<SectionId>& key, OwedSent sent) {
    const auto found = std::find_if(m_staged.begin(), m_staged.end(),
                                    [&key](const Staged& staged) { return staged.key == key; });
    if (found == m_staged.end())
        return;
    // Tells a refused table from one never sent, since outcome starts as Refused for both.
    found->sent = true;
    found->outcome = sent;
}

bool TableCommandBatch::finish(int captionText, QString& report) {
    if (m_staged.empty())
        return true;
    try {
        db::Transaction transaction(m_database);
        for (const Staged& staged : m_staged) {
            if (staged.sent && staged.outcome == OwedSent::Waits)
                continue;
            // A load that changed Status from 0 to 1 and was refused gets 0 back here; a taken
            // table skips this and only has its command struck off.
            if (!staged.sent || staged.outcome == OwedSent::Refused) {
                QString sql = QStringLiteral(R"(UPDATE "Tables" SET )");
                db::Params params;
                for (const auto& [name, value] : staged.before) {
                    if (!params.isEmpty())
                        sql += QStringLiteral(", ");
                    sql += QLatin1Char('"') + name + QStringLiteral(R"(" = ?)");
                    params << value;
                }
                sql += QStringLiteral(R"( WHERE "Section" = ? AND "Table" = ?)");
                // The placeholders are filled by position, so the key's two values must follow the
                // field values.
                params << staged.key.section.value << staged.key.table;
                if (!staged.before.empty())
                    m_database.execute(sql, params);
            }
            m_owed.done(staged.command);
        }
        transaction.commit();
    } catch (const TmError& error) {
        report +=
            GetText(kNotTakenBackText).arg(QString::number(error.number()), error.description()) +
            ReportLineEnd;
    }
    bool allTaken = true;
    for (const Staged& staged : m_staged) {
        // Counts the base station's answers only: a refused table makes the result false but gets
        // no line below, and a failed write-back shows in the report alone.
        allTaken = allTaken && staged.sent && staged.outcome == OwedSent::Taken;
        const QString head = GetText(captionText) + QLatin1Char(' ') +
                             ReportTablePart(RunningSession.SectionTable[staged.key.section].Letter,
                                             staged.key.table) +
                             QStringLiteral(": ");
        if (!staged.sent)
            report += head + GetText(kNotSentText) + ReportLineEnd;
        else if (staged.outcome == OwedSent::Waits)
            report += head + GetText(kWaitsText) + ReportLineEnd;
    }
    return allTaken;
}

} // namespace tally
