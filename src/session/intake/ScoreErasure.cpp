#include "session/intake/ScoreErasure.h"

#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/ScoreNotation.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "platform/Clock.h"
#include "session/IntakeViews.h"
#include "session/LiveSessionState.h"
#include "session/OwedStationCommands.h"
#include "session/ProvisioningWindows.h"
#include "session/ReadPassServices.h"
#include "session/ReportLines.h"

#include <vector>

namespace tally {

namespace {

// The remark of an erasure entry: always the English text, whatever the user's language.
const QString kResultErased = QStringLiteral("Result erased");

const QString kRowColumns = QStringLiteral(
    R"("ID", "Section", "Table", "Round", "Board", "PairNS", "PairEW", "Declarer", "Contract",
       "Result", "LeadCard", "NS/EW", "Remarks", "Erased")");

// The first row of the query, or none.
std::optional<StoredResult> readRow(const QString& condition, const db::Params& params) {
    db::Recordset row = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT %1 FROM "ReceivedData" WHERE %2 ORDER BY "ID" DESC LIMIT 1)")
            .arg(kRowColumns, condition),
        params);
    if (row.eof())
        return std::nullopt;
    StoredResult stored;
    stored.id = row["ID"].toInt32();
    ReceivedResult& r = stored.result;
    r.Section = SectionId(row["Section"].toInt16());
    r.Table = row["Table"].toInt16();
    r.Round = row["Round"].toInt16();
    r.Board = row["Board"].toInt16();
    r.PairNS = row["PairNS"].toInt16();
    r.PairEW = row["PairEW"].toInt16();
    r.Declarer = row["Declarer"].toInt16();
    r.Contract = row["Contract"].toText();
    r.Result = row["Result"].toText();
    r.LeadCard = row["LeadCard"].toText();
    r.Direction = row["NS/EW"].toText();
    r.Remarks = row["Remarks"].toText();
    r.Erased = row["Erased"].toBool();
    return stored;
}

std::optional<StoredResult> readRowById(int32_t id) {
    return readRow(QStringLiteral(R"("ID" = ?)"), {id});
}

// "A5, 3-7, round 2, board 4, 3 NT = by pair 3 NS Result erased", in the user's notation.
QString logLine(const ScoreErasure& erasure) {
    const ReceivedResult& r = erasure.erased.result;
    QString line = ResultLogText(r);
    if (!r.Remarks.isEmpty())
        line += QStringLiteral(" (") + SpecialResultToLocal(r.Remarks) + u')';
    line += u' ' + GetText(441);
    if (erasure.deleted)
        line += QStringLiteral(" (") + GetText(735) + u')';
    return line;
}

// "Erasing score for section A, table 5, round 2, board 4: OK"
QString reportLine(const ReceivedResult& r, const QString& outcome) {
    return GetText(672) + u' ' + RunningSession.SectionTable[r.Section].Letter +
           QStringLiteral(", ") + GetText(418) + u' ' + QString::number(r.Table) +
           QStringLiteral(", ") + GetText(419) + u' ' + QString::number(r.Round) +
           QStringLiteral(", ") + GetText(421) + u' ' + QString::number(r.Board) +
           QStringLiteral(": ") + outcome + ReportLineEnd;
}

// What the base station made of an erasure the session holds already.
QString sentOutcome(const OwedSendResult& sent) {
    switch (sent.sent) {
    case OwedSent::Taken:
        return GetText(616);
    case OwedSent::Refused:
        // The session keeps its erasure: the two sides differ, and the director is told where.
        return QStringLiteral("refused by the base station (Error: %1): the score is erased in "
                              "the session file and stays in the base station")
            .arg(sent.reply.responseCode);
    case OwedSent::Waits:
        break;
    }
    return ReportFailedWithCode(sent.reply.responseCode) + ReportLineEnd +
           QStringLiteral("The score is erased in the session file; the base station has not "
                          "taken the erasure yet: it is sent again once the base station "
                          "answers.");
}

// A row erased in the session whose score the base station is still to erase.
struct ErasedRow {
    QString listed; // the row as the list shows it
    ScoreErasure erasure;
    std::optional<OwedScoreCommand> command; // none: no base station connected
};

} // namespace

std::optional<StoredResult> FindResultDeclarer(SectionId section, int16_t table, int16_t round,
                                               int16_t board) {
    return readRow(
        QStringLiteral(R"("Section" = ? AND "Table" = ? AND "Round" = ? AND "Board" = ?)"),
        {section.value, table, round, board});
}

ScoreErasure EraseScoreInDatabase(const StoredResult& row, bool deleteRow) {
    ScoreErasure erasure;
    erasure.erased = row;
    erasure.deleted = deleteRow;
    if (deleteRow) {
        OpenSession.SessionDatabase.execute(
            QStringLiteral(R"(DELETE FROM "ReceivedData" WHERE "ID" = ?)"), {row.id});
        return erasure;
    }
    const QDateTime now = Clock::current().now();
    erasure.entry = row.result;
    erasure.entry.Remarks = kResultErased;
    erasure.entry.Erased = true;
    erasure.entry.DateLog = now.date();
    erasure.entry.TimeLog = now.time();
    erasure.entryId = StoreReceivedResult(erasure.entry);
    return erasure;
}

void ListScoreErasure(const ScoreErasure& erasure) {
    ReceivedResultViews& views = ReceivedResultViews::current();
    if (erasure.deleted)
        views.removeListRow(erasure.erased.id);
    else
        views.addListRow(erasure.entryId, erasure.entry);
}

void LogScoreErasure(const ScoreErasure& erasure) {
    WriteProgramLog(logLine(erasure));
}

void ShowScoreErasure(const ScoreErasure& erasure) {
    ListScoreErasure(erasure);
    LogScoreErasure(erasure);
}

void EraseScore(const StoredResult& row, bool deleteRow) {
    ShowScoreErasure(EraseScoreInDatabase(row, deleteRow));
}

RecordOutcome HandleResultErasedRecord(const IntakeRecord& record) {
    return HandleRecord(
        QStringLiteral("HandleResultErasedRecord"), kResultErasedStep, false,
        [&](RecordOutcome& outcome) {
            const SectionId section = RequireSection(record);
            const bool packet = record.protocol == WireProtocol::Packet;
            const int16_t round = int16_t(packet ? record.b(4) : record.b(3) & 63);
            const int16_t board = int16_t(packet ? record.b(5) : record.b(4) & 63);
            const std::optional<StoredResult> newest =
                FindResultDeclarer(section, record.table, round, board);
            // A board whose result was already taken back keeps its erasure entry: another
            // erasure would only add a copy, or, deleting the entry, bring the result back.
            if (newest && !newest->result.Erased) {
                const ScoreErasure erasure = EraseScoreInDatabase(*newest, GetEraseRecords());
                outcome.disposition = RecordDisposition::Stored;
                // The log line is owed: nothing writes it again. The list shows the stored rows
                // at the next open.
                outcome.owe(QStringLiteral("program log"),
                            [erasure](ReadPassState&) { LogScoreErasure(erasure); });
                outcome.defer(QStringLiteral("result list"), ShownAgainBy::ResultViewsAtOpen,
                              [erasure](ReadPassState&) { ListScoreErasure(erasure); });
                outcome.defer(QStringLiteral("results matrix"), ShownAgainBy::ResultViewsAtOpen,
                              [section, table = record.table, board,
                               declarer = newest->result.Declarer](ReadPassState& pass) {
                                  pass.ResultsChanged = true;
                                  ReceivedResultViews::current().clearMatrixCell(section, table,
                                                                                 declarer, board);
                              });
            } else if (newest && record.readAgain) {
                // This record's erasure, stored before a kill: its log line may still be owed.
                // The result it took back is the newest one not taken back.
                if (const std::optional<StoredResult> erased =
                        readRow(QStringLiteral(R"("Section" = ? AND "Table" = ? AND "Round" = ? AND
                                          "Board" = ? AND "Erased" = 0)"),
                                {section.value, record.table, round, board})) {
                    ScoreErasure erasure;
                    erasure.erased = *erased;
                    outcome.owe(QStringLiteral("program log"),
                                [erasure](ReadPassState&) { LogScoreErasure(erasure); });
                }
            }
            RenewResultsStampWith(outcome);
            // Owed: the app's percentages of the board and its contract check follow only a
            // change seen in this run.
            outcome.owe(QStringLiteral("changed boards"),
                        [board](ReadPassState& pass) { pass.addChangedBoard(board); });
        });
}

void DeleteSelectedScores(bool deleteRows) {
    QString report;
    std::vector<ErasedRow> erased;
    {
        const WaitWindowShown wait{QString()};
        ProvisioningWindows& windows = ProvisioningWindows::current();
        const QStringList selected = ReceivedResultViews::current().selectedListRows();
        // The session first, whole: every erasure and the command it owes the base station, in
        // one transaction. Another program's lock refuses it before the base station is told
        // anything, and nothing has changed.
        db::Database& database = OpenSession.SessionDatabase;
        OwedStationCommands owed(database);
        {
            db::Transaction transaction(database);
            for (const QString& text : selected) {
                bool isNumber = false;
                const int32_t id = text.toInt(&isNumber);
                const std::optional<StoredResult> row =
                    isNumber ? readRowById(id) : std::optional<StoredResult>();
                if (!row) {
                    // Taken away meanwhile (by the other instance, or an erasure at the table):
                    // erasing whatever row the look-up happened to stand on would hit the wrong
                    // board.
                    report += GetText(671) + u' ' + text + QStringLiteral(": ") + GetText(663) +
                              QStringLiteral(" (no such record)") + ReportLineEnd;
                    continue;
                }
                ErasedRow done{text, EraseScoreInDatabase(*row, deleteRows || GetEraseRecords()),
                               std::nullopt};
                if (ProgramStatus.ServerConnected) {
                    const ReceivedResult& r = row->result;
                    done.command = OwedScoreCommand{
                        false,   RunningSession.SectionTable[r.Section].SectionCode,
                        r.Table, r.Round,
                        r.Board, {}};
                    owed.add(*done.command);
                }
                erased.push_back(std::move(done));
            }
            transaction.commit();
        }
        // Then the base station, row by row.
        for (const ErasedRow& row : erased) {
            windows.showWait(GetText(671) + u' ' + row.listed);
            const ReceivedResult& r = row.erasure.erased.result;
            report += reportLine(
                r, row.command ? sentOutcome(SendOwedScoreCommand(owed, *row.command, false))
                               : GetText(673));
            ShowScoreErasure(row.erasure);
        }
        if (!erased.empty())
            ReadPassViews::current().formatMonitorGrids();
    }
    ProvisioningWindows::current().showReport(report);
}

} // namespace tally
