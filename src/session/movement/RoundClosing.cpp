#include "session/movement/RoundClosing.h"

#include "common/Log.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "platform/Clock.h"
#include "session/FirstFailure.h"
#include "session/IntakeViews.h"
#include "session/LiveSessionState.h"
#include "session/OwedStationCommands.h"
#include "session/ReceivedResults.h"
#include "session/ReportLines.h"

#include <utility>
#include <vector>

namespace tally {

namespace {

// The score that says "Not played": no contract, no result, and the lead byte's marker.
constexpr ScoreBytes kNotPlayedScore{0, 0, 64};

struct RoundPairs {
    int16_t ns = 0;
    int16_t ew = 0;
};

// The pairs of the table's first RoundData row of the round; 0 and 0 without one.
RoundPairs pairsOfRound(SectionId section, int16_t table, int16_t round) {
    db::Recordset row = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "NSPair", "EWPair" FROM "RoundData"
                          WHERE "Section" = ? AND "Table" = ? AND "Round" = ?
                          ORDER BY rowid LIMIT 1)"),
        {section.value, table, round});
    if (row.eof())
        return {};
    return {row[0].toInt16(), row[1].toInt16()};
}

QString boardPart(int16_t round, int board) {
    return GetText(419) + QLatin1Char(' ') + QString::number(round) + QStringLiteral(", ") +
           GetText(421) + QLatin1Char(' ') + QString::number(board);
}

} // namespace

ClosedRounds CloseTableRounds(SectionId section, int16_t table, int16_t lastRound,
                              QString& report) {
    FirstFailure noted;
    ClosedRounds closed;
    const SectionEntry& entry = RunningSession.SectionTable[section];
    const int code = entry.SectionCode;
    closed.held = noted(GetTableStatusCommand(code, table)).status.has_value();
    if (!closed.held)
        return closed;
    // What the base station holds without a result: read only, nothing changed yet.
    std::vector<OwedScoreCommand> marks;
    for (int16_t round = 1; round <= lastRound && !noted.lost(); ++round) {
        const TableResults results = noted(GetTableResults(code, table, round));
        if (results.failed() || results.notFound || results.noResults)
            continue;
        for (const TableResultRecord& record : results.records)
            if (!record.played)
                marks.push_back({true, code, table, round, record.board, kNotPlayedScore});
    }
    // The session first, whole: every "Not played" row and the mark it owes the base station, in
    // one transaction. Another program's lock refuses it before the base station is told
    // anything, and nothing has changed.
    db::Database& database = OpenSession.SessionDatabase;
    OwedStationCommands owed(database);
    std::vector<std::pair<int32_t, ReceivedResult>> rows;
    {
        db::Transaction transaction(database);
        for (const OwedScoreCommand& mark : marks) {
            const RoundPairs pairs = pairsOfRound(section, table, int16_t(mark.round));
            const QDateTime now = Clock::current().now();
            ReceivedResult result;
            result.Section = section;
            result.Table = table;
            result.Round = int16_t(mark.round);
            result.Board = int16_t(mark.board);
            result.PairNS = pairs.ns;
            result.PairEW = pairs.ew;
            result.Declarer = pairs.ns;
            result.Direction = QStringLiteral("N");
            result.Remarks = kNotPlayed;
            result.DateLog = now.date();
            result.TimeLog = now.time();
            rows.emplace_back(StoreReceivedResult(result), result);
            owed.add(mark);
        }
        transaction.commit();
    }
    // Then the base station, board by board.
    ReceivedResultViews& views = ReceivedResultViews::current();
    for (size_t i = 0; i < marks.size(); ++i) {
        const OwedScoreCommand& mark = marks[i];
        const auto& [id, result] = rows[i];
        const QString board = ReportTablePart(entry.Letter, table) + QStringLiteral(", ") +
                              boardPart(result.Round, mark.board) + QStringLiteral(": ") +
                              GetText(420) + QLatin1Char(' ');
        // After a lost connection the marks left wait without being tried.
        const OwedSendResult sent = noted.lost() ? OwedSendResult{}
                                                 : SendOwedScoreCommand(owed, mark, false);
        noted(sent.reply);
        if (sent.sent == OwedSent::Refused) {
            // The base station does not hold "Not played" for the board: the session must not
            // either, or it would disagree with what the terminals show.
            database.execute(QStringLiteral(R"(DELETE FROM "ReceivedData" WHERE "ID" = ?)"),
                             {id});
            report += board + ReportFailedWithCode(sent.reply.responseCode) + ReportLineEnd;
            continue;
        }
        if (sent.sent == OwedSent::Waits)
            report += board + QStringLiteral("stored; the base station has not taken it yet: it "
                                             "is sent again once the base station answers.") +
                      ReportLineEnd;
        ++closed.boards;
        WriteProgramLog(entry.Letter + QString::number(table) + QStringLiteral(", ") +
                        QString::number(result.PairNS) + QLatin1Char('-') +
                        QString::number(result.PairEW) + QStringLiteral(", ") +
                        boardPart(result.Round, mark.board) + QStringLiteral(", ") +
                        GetText(420));
        views.addListRow(id, result);
        views.showInMatrix(id, result);
    }
    report += QString(GetText(736))
                  .replace(QStringLiteral("%st"), entry.Letter + QString::number(table)) +
              QStringLiteral(": ") + QString::number(closed.boards) + ReportLineEnd;
    return closed;
}

} // namespace tally
