/*
 * Reads the results held in the base station table by table and round by round, and turns them
 * into a text listing. ShowServerScores takes the list of tables and collects one report without
 * storing anything, while a caller that passes save also has each played board logged, stored and
 * added to the views. The helpers build the text from the outside in: a round header, then one
 * line per board, then the contract in seat or pair form. A read failure is thrown as a TmError
 * and caught within the same table's read, so callers see only a message box and false.
 */
#include "admin/ScoreReadout.h"

#include "admin/ServerServiceWindows.h"
#include "common/Log.h"
#include "common/ScoreNotation.h"
#include "common/Texts.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "session/IntakeViews.h"
#include "session/ProvisioningWindows.h"
#include "session/ReadPassServices.h"
#include "session/ReceivedResults.h"
#include "session/ReportLines.h"
#include "session/ResultsStamp.h"
#include "session/SectionTable.h"
#include "session/intake/SeatLetters.h"

namespace tally {

namespace {

// The highest round asked for under each protocol. A read normally stops sooner, at the first
// round reported as not found.
constexpr int kByteProtocolRounds = 63;
constexpr int kPacketProtocolRounds = 255;

// Leaves the line open; the caller ends it with the pair numbers or with the text for no results.
QString roundHeader(const QString& letters, int16_t table, int round) {
    return GetText(417) + u' ' + letters + QStringLiteral(", ") + GetText(418) + u' ' +
           QString::number(table) + QStringLiteral(", ") + GetText(419) + u' ' +
           QString::number(round);
}

// These remarks replace the contract instead of following it. "60%-40%" matches through its "%-",
// while "Not played" must match the whole remark.
bool isSpecialResult(const QString& remarks) {
    return remarks.contains(QStringLiteral("%-")) || remarks == QStringLiteral("Not played");
}

// The seat form names the declarer's seat and the lead; the pair form the declaring pair and
// its side. Types 3 and 4 give a seat only when the terminal recorded a lead.
bool seatForm(int serverType, const TableResultRecord& record) {
    switch (serverType) {
    case 1:
    case 2:
        return true;
    case 3:
    case 4:
        return record.pairMarker == 0;
    // An unlisted server type gets the pair form, which needs no seat.
    default:
        return false;
    }
}

// In seat form the line names the seat, the contract and any lead. In pair form it begins with the
// pair number and its side, as in "5 NS, 3 NT =", and leaves out the lead.
QString contractPart(int serverType, const TableResultRecord& record) {
    const ScoreTexts& score = record.score;
    const QString contract = ContractToLocal(score.contract) + u' ' +
                             ResultToDisplayNotation(score.result, score.contract);
    if (!seatForm(serverType, record))
        return QString::number(record.declaringPair) + u' ' + DirectionToLocal(score.direction) +
               QStringLiteral(", ") + contract;
    // A passed-out board has no declarer or lead to name, so in seat form one text stands for the
    // whole part.
    if (score.contract == QStringLiteral("PASS"))
        return GetText(400);
    QString part = GetDirectionName(score.direction) + QStringLiteral(", ") + contract;
    if (!score.leadCard.isEmpty())
        part += QStringLiteral(", ") + GetText(413) + u'=' + CardToLocal(score.leadCard);
    return part;
}

QString boardLine(int serverType, const TableResultRecord& record) {
    QString line =
        u'\t' + GetText(414) + u' ' + QString::number(record.board) + QStringLiteral(": ");
    const QString& remarks = record.score.remarks;
    // A board that was not played keeps its number in the listing with nothing after the colon.
    if (record.played) {
        if (isSpecialResult(remarks)) {
            line += SpecialResultToLocal(remarks);
        } else {
            line += contractPart(serverType, record);
            if (!remarks.isEmpty())
                line += QStringLiteral(", ") + SpecialResultToLocal(remarks);
        }
    }
    return line + ReportLineEnd;
}

// "A3, 5-12, round 1, board 1, 3 NT = by pair 5 NS", with the lead and the remark when given.
QString storedResultLogLine(const QString& letters, const ReceivedResult& result) {
    QString line = letters + QString::number(result.Table) + QStringLiteral(", ") +
                   QString::number(result.PairNS) + u'-' + QString::number(result.PairEW) +
                   QStringLiteral(", ") + GetText(419) + u' ' + QString::number(result.Round) +
                   QStringLiteral(", ") + GetText(421) + u' ' + QString::number(result.Board) +
                   QStringLiteral(", ") + ContractToLocal(result.Contract) + u' ' + result.Result +
                   u' ' + GetText(422) + u' ' + QString::number(result.Declarer) + u' ' +
                   DirectionToLocal(result.Direction);
    if (!result.LeadCard.isEmpty())
        line += QStringLiteral(", ") + GetText(413) + u'=' + CardToLocal(result.LeadCard);
    if (!result.Remarks.isEmpty())
        line += QStringLiteral(" (") + SpecialResultToLocal(result.Remarks) + u')';
    return line;
}

// Copies the record into a ReceivedResult, logs it, stores it and then adds the row. The storing
// comes before the view because the row needs the id it returns.
void storeResult(SectionCode sectionCode, int16_t table, int round,
                 const TableResultRecord& record) {
    // The clock is read once so that date and time belong to the same moment. Two reads around
    // midnight could join the old date to the new time.
    const QDateTime now = Clock::current().now();
    ReceivedResult result;
    result.Section = GetSectionIndex(sectionCode);
    result.Table = table;
    result.Round = int16_t(round);
    result.Board = int16_t(record.board);
    result.PairNS = int16_t(record.nsPair);
    result.PairEW = int16_t(record.ewPair);
    result.Contract = record.score.contract;
    result.Result = record.score.result;
    result.LeadCard = record.score.leadCard;
    // Declarer takes the number of the declaring pair, not a seat, which is why the log line can
    // say "by pair 5".
    result.Declarer = int16_t(record.declaringPair);
    result.Direction = record.score.direction;
    result.Remarks = record.score.remarks;
    result.DateLog = now.date();
    result.TimeLog = now.time();
    WriteProgramLog(storedResultLogLine(SectionLetters(sectionCode.value), result));
    const int32_t id = StoreReceivedResult(result);
    ReceivedResultViews::current().addListRow(id, result);
}

// Why a round could not be read. English says it in a sentence; the texts table has no words for
// that sentence, so the other languages give the table's own words for what failed and the round.
TmError readError(const TableResults& results, int round) {
    const bool english = GetLanguage() == English;
    const QString roundPart =
        QStringLiteral(" (") + WordAndNumber(419, QString::number(round)) + u')';
    // A dead port is tested first and gets its own error number; otherwise the base station's
    // response code becomes the number. A code 9 in round 4 reads in English "The base station
    // gave no readable answer for round 4 (code 9)".
    if (results.portDead)
        return TmError(ErrorNumber::PortDeviceGone,
                       english ? QStringLiteral("The base station's port went away while round %1 "
                                                "was read")
                                     .arg(round)
                               : GetText(755) + roundPart);
    return TmError(results.responseCode,
                   english ? QStringLiteral("The base station gave no readable answer for round %1 "
                                            "(code %2)")
                                 .arg(round)
                                 .arg(results.responseCode)
                           : GetText(715) + roundPart);
}

void showReadError(const TmError& error) {
    MsgBox(GetText(1067) + u'\r' + GetText(1044) + u' ' + QString::number(error.number()) + u'\r' +
               GetText(1045) + u' ' + error.description(),
           PromptButtons::Ok, PromptIcon::Critical);
}

} // namespace

// Appends to the listing without clearing it, so one string can collect many tables. On false it
// still holds the rounds read before the failure.
bool ReadTableScoresFromServer(SectionCode sectionCode, int16_t table, QString& listing,
                               bool save) {
    try {
        const int serverType = GetServerType();
        const QString letters = SectionLetters(sectionCode.value);
        const int lastRound =
            StationLink.PacketMode == 1 ? kPacketProtocolRounds : kByteProtocolRounds;
        for (int round = 1; round <= lastRound; ++round) {
            const TableResults results = GetTableResults(sectionCode.value, table, round);
            // Not found marks the end of the table's rounds and is a normal finish, so it is
            // tested before failure.
            if (results.notFound)
                break;
            if (results.failed())
                throw readError(results, round);
            listing += roundHeader(letters, table, round);
            // An empty round is listed and the reading goes on, because later rounds may still
            // hold results.
            if (results.noResults) {
                listing += QStringLiteral("  ") + GetText(416) + ReportLineEnd;
                continue;
            }
            // The pair numbers in the header come from the round's first board. This relies on at
            // least one record being there whenever noResults is false, as front() on an empty
            // list is undefined.
            const TableResultRecord& first = results.records.front();
            listing += QStringLiteral(", ") + QString::number(first.nsPair) + u' ' + GetText(401) +
                       QStringLiteral(" - ") + QString::number(first.ewPair) + u' ' + GetText(402) +
                       ReportLineEnd;
            for (const TableResultRecord& record : results.records) {
                listing += boardLine(serverType, record);
                if (save && record.played)
                    storeResult(sectionCode, table, round, record);
            }
        }
        // Done once after the last round, so the grids and the stamp are not renewed for every
        // stored board.
        if (save) {
            ReadPassViews::current().formatMonitorGrids();
            UpdateResultsStamp();
        }
        return true;
    } catch (const TmError& error) {
        showReadError(error);
        return false;
    }
}

void ShowServerScores() {
    ProvisioningWindows& windows = ProvisioningWindows::current();
    QString listing;
    {
        // The inner block limits the life of the wait window, which is gone before the report
        // opens.
        const WaitWindowShown wait(GetText(1492));
        const ServerTableList held = GetServerTablesCounted();
        for (const ServerTableEntry& entry : held.tables) {
            windows.showWait(GetText(1493) + u' ' + SectionLetters(entry.sectionCode) +
                             QString::number(entry.table));
            // The result is not needed here: a table that fails has already shown its message, and
            // the loop goes on to the next with the text collected so far.
            ReadTableScoresFromServer(SectionCode(int16_t(entry.sectionCode)), int16_t(entry.table),
                                      listing, false);
        }
    }
    windows.showReport(listing);
}

} // namespace tally
