#include "session/movement/RoundClosing.h"

#include "common/Log.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "platform/Clock.h"
#include "session/FirstFailure.h"
#include "session/IntakeViews.h"
#include "session/LiveSessionState.h"
#include "session/ReceivedResults.h"
#include "session/ReportLines.h"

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
    ReceivedResultViews& views = ReceivedResultViews::current();
    for (int16_t round = 1; round <= lastRound && !noted.lost(); ++round) {
        const TableResults results = noted(GetTableResults(code, table, round));
        if (results.failed() || results.notFound || results.noResults)
            continue;
        for (const TableResultRecord& record : results.records) {
            if (record.played)
                continue;
            const CommandReply marked =
                noted(UpdateScoreCommand(true, code, table, round, record.board, kNotPlayedScore));
            if (marked.responseCode != ResponseCode::Done) {
                // The base station does not hold "Not played" for the board: storing it would
                // make the session database disagree with what the terminals show.
                report += ReportTablePart(entry.Letter, table) + QStringLiteral(", ") +
                          boardPart(round, record.board) + QStringLiteral(": ") + kNotPlayed +
                          QLatin1Char(' ') + ReportFailedWithCode(marked.responseCode) +
                          ReportLineEnd;
                if (noted.lost())
                    break;
                continue;
            }
            ++closed.boards;
            const RoundPairs pairs = pairsOfRound(section, table, round);
            WriteProgramLog(entry.Letter + QString::number(table) + QStringLiteral(", ") +
                            QString::number(pairs.ns) + QLatin1Char('-') +
                            QString::number(pairs.ew) + QStringLiteral(", ") +
                            boardPart(round, record.board) + QStringLiteral(", ") + GetText(420));
            const QDateTime now = Clock::current().now();
            ReceivedResult result;
            result.Section = section;
            result.Table = table;
            result.Round = round;
            result.Board = int16_t(record.board);
            result.PairNS = pairs.ns;
            result.PairEW = pairs.ew;
            result.Declarer = pairs.ns;
            result.Direction = QStringLiteral("N");
            result.Remarks = kNotPlayed;
            result.DateLog = now.date();
            result.TimeLog = now.time();
            const int32_t id = StoreReceivedResult(result);
            views.addListRow(id, result);
            views.showInMatrix(id, result);
        }
    }
    report += QString(GetText(736))
                  .replace(QStringLiteral("%st"), entry.Letter + QString::number(table)) +
              QStringLiteral(": ") + QString::number(closed.boards) + ReportLineEnd;
    return closed;
}

} // namespace tally
