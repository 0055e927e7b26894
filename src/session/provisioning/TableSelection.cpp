#include "session/provisioning/TableSelection.h"

#include "common/Settings.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "platform/Error.h"
#include "platform/LongStep.h"
#include "platform/PromptService.h"
#include "platform/WindowWait.h"
#include "platform/db/Database.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/ProvisioningWindows.h"
#include "session/SectionTable.h"
#include "session/TableCommandBatch.h"
#include "session/TableLoading.h"
#include "session/provisioning/TableGroups.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace tally {

namespace {

db::Recordset openTablesRow(const TableKey<SectionId>& key) {
    return OpenSession.SessionDatabase.openDynaset(
        db::TableRows{QStringLiteral("Tables"),
                      QStringLiteral(R"("Section" = ? AND "Table" = ?)"),
                      {key.section.value, key.table}});
}

void updateScoreSettings() {
    UpdateScoreCalculationSetting(OpenSessionScoringGroups);
}

int tablesLimit(size_t sections) {
    if (sections <= 2)
        return 128;
    if (sections <= 4)
        return 64;
    if (sections <= 8)
        return 32;
    if (sections <= 16)
        return 16;
    return 8;
}

} // namespace

CommandReply UpdateSelectedTablesInServer(bool add, bool showReport, bool resetTerminal,
                                          QString& report) {
    ProvisioningWindows& windows = ProvisioningWindows::current();
    const bool packet = StationLink.PacketMode == 1;
    // Said before the load begins, and the report shown after it has ended: the results are
    // read while either stands.
    if (!packet && add && TooManyTablesForServer()) {
        MsgBox(GetText(1063), PromptButtons::Ok, PromptIcon::Critical);
        return {};
    }
    CommandReply stopped;
    bool allTaken = true;
    {
        const LongStep step(StepKind::StationLoad);
        if (packet)
            PrepareTableGroupsForPacketProtocol();
        const WaitWindowShown wait{QString()};
        db::Database& database = OpenSession.SessionDatabase;
        // The session's writes do not wait for the disk one by one on the window's thread: they
        // are made durable on the sync thread, the rows and the commands they owe before the
        // base station hears the first of them (a power cut must not leave it loaded with
        // tables the session does not hold, nor without the loads owed), and the corrections
        // once the tables are loaded.
        std::optional<db::UnsyncedCommits> batched(std::in_place, database);

        // The session first, whole: every selected table's row and the command it owes the base
        // station, in one transaction. Another program's lock refuses the action before the base
        // station hears anything. A table that cannot be sent gets its line in its turn.
        struct Selected {
            QString key;
            TableKey<SectionId> table;
            QString refusal;
            TableLoad load;
        };
        std::vector<Selected> selected;
        TableCommandBatch batch(database);
        {
            db::Transaction transaction(database);
            for (const QString& key : windows.selectedTableKeys()) {
                Selected table{key, ParseTableKey<SectionId>(key), QString(), TableLoad()};
                if (!RefuseSectionWithoutLinkNumber(add ? 664 : 669, table.table.section,
                                                    table.table.table, table.refusal)) {
                    const OwedTableCommand command{
                        add ? OwedTableCommand::Kind::Load : OwedTableCommand::Kind::Remove,
                        RunningSession.SectionTable[table.table.section].SectionCode,
                        table.table.table};
                    const bool staged = batch.stage(
                        table.table, command, [&](db::Recordset& row, OwedTableCommand& owed) {
                            if (!add) {
                                WriteTableRemoved(row);
                                return;
                            }
                            table.load = WriteTableLoaded(row, resetTerminal);
                            table.load.requestCode = 0;
                            owed.resetTerminal = resetTerminal;
                            owed.scoringProgramFlag = table.load.scoringProgramFlag;
                        });
                    // A row the scoring program deleted meanwhile: nothing may be sent or
                    // written for it, least of all into another table's row.
                    if (!staged)
                        ReportMissingTablesRow(add, table.table.section, table.table.table,
                                               table.refusal);
                }
                selected.push_back(std::move(table));
            }
            transaction.commit();
        }
        WindowWait::runElsewhere(WaitKind::TableLoading, db::DiskSync(database));

        if (!packet && add) {
            const ServerTableList held = GetServerTables(true);
            if (!held.failed() && held.empty)
                updateScoreSettings();
        }
        // Then the base station, table by table. A database error on the way (a movement row
        // the load cannot read) ends the action: the tables not taken get their rows back first.
        // A table without an answer does not stop the rest: its command is owed, and the next
        // table's may well get through. Only an answer the load does not know, or a port gone,
        // stops it; the tables after that are named in the report by the batch.
        std::set<SectionId> touched;
        bool stop = false;
        try {
            for (const Selected& table : selected) {
                const SectionEntry& section = RunningSession.SectionTable[table.table.section];
                if (!table.refusal.isEmpty()) {
                    report += table.refusal;
                    windows.deselectTable(table.key);
                    continue;
                }
                if (stop)
                    continue;
                windows.showWait(GetText(add ? 660 : 661) + QLatin1Char(' ') + GetText(418) +
                                 QLatin1Char(' ') + section.Letter + QLatin1Char(' ') +
                                 QString::number(table.table.table));
                db::Recordset noRow;
                const TableCommandOutcome outcome =
                    add ? SendTableLoad(table.table.section, table.table.table, report, table.load)
                        : RemoveTableFromServer(SectionCode(section.SectionCode), table.table.table,
                                                report, false, noRow);
                const OwedSent sent = TableCommandSent(add ? OwedTableCommand::Kind::Load
                                                           : OwedTableCommand::Kind::Remove,
                                                       outcome, outcome.restLost);
                batch.settle(table.table, sent);
                if (!stopped.failed() && (outcome.failed() || outcome.stop))
                    stopped = outcome;
                if (outcome.stop && (sent != OwedSent::Waits || outcome.portDead)) {
                    stop = true;
                    continue;
                }
                touched.insert(table.table.section);
                windows.deselectTable(table.key);
            }
            if (packet) {
                updateScoreSettings();
                for (const SectionId section : touched)
                    SectionWinnersCommand(RunningSession.SectionTable[section].SectionCode,
                                          IsOneWinnerSection(section.value), false);
            }
        } catch (const TmError&) {
            batch.finish(add ? 664 : 669, report);
            throw;
        }
        allTaken = batch.finish(add ? 664 : 669, report);
        batched.reset();
        WindowWait::runElsewhere(WaitKind::TableLoading, db::DiskSync(database));
    }
    windows.refillTables(false);
    // What the base station did not take is told even where the report is not asked for.
    if (showReport || !allTaken)
        windows.showReport(report);
    return stopped;
}

void SetTablesClient(bool assign) {
    ProvisioningWindows& windows = ProvisioningWindows::current();
    const int16_t thisClient = OpenSession.ThisClientID;
    const QStringList keys = windows.selectedTableKeys();
    // Asked before anything is written: the session's write lock is not held while the director
    // thinks it over.
    bool takeOver = false;
    if (assign)
        for (const QString& key : keys) {
            db::Recordset row = openTablesRow(ParseTableKey<SectionId>(key));
            if (row.eof())
                continue;
            const int16_t client = row[QStringLiteral("ComputerID")].toInt16();
            if (client > 0 && client != thisClient) {
                takeOver = MsgBox(GetText(1062), PromptButtons::YesNo, PromptIcon::Question) ==
                           PromptResult::Yes;
                break;
            }
        }
    {
        // Every row or none: another program's lock leaves them all as they were.
        db::Transaction transaction(OpenSession.SessionDatabase);
        for (const QString& key : keys) {
            db::Recordset row = openTablesRow(ParseTableKey<SectionId>(key));
            if (row.eof())
                continue; // deleted meanwhile: there is nothing to assign
            if (!assign) {
                SetFieldValue(row, QStringLiteral("ComputerID"), 0);
                SetFieldValue(row, QStringLiteral("Status"), 0);
                continue;
            }
            const int16_t client = row[QStringLiteral("ComputerID")].toInt16();
            if (client == 0 || (client != thisClient && takeOver))
                SetFieldValue(row, QStringLiteral("ComputerID"), thisClient);
        }
        transaction.commit();
    }
    windows.refillTables(assign);
    windows.refreshSessionViews();
}

bool TooManyTablesForServer() {
    const SqlCondition assigned = AssignedTablesCondition(QStringLiteral(R"("ComputerID")"));
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT Count(*) AS "AantalTafels" FROM "Tables" WHERE )") + assigned.sql +
            QStringLiteral(R"( GROUP BY "Section")"),
        assigned.params);
    std::vector<int> counts;
    for (; !rows.eof(); rows.moveNext())
        counts.push_back(rows[0].toInt32());
    const int limit = tablesLimit(counts.size());
    return std::any_of(counts.begin(), counts.end(), [limit](int count) { return count > limit; });
}

} // namespace tally
