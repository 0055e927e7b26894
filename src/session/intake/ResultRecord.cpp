/*
 * Decodes a confirmed result from either protocol into one set of fields, stores it as a final or
 * an intermediate row, and queues the follow-up work on the outcome. That work runs later, so its
 * closures hold copies of what they need. What nothing could rebuild is queued with owe, what is
 * shown again in another way with defer. Section, table and record length are checked before the
 * first write.
 */
#include "session/intake/ResultRecord.h"

#include "common/Log.h"
#include "common/ScoreNotation.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/ServerServices.h"
#include "platform/Clock.h"
#include "session/IntakeViews.h"
#include "session/LiveSessionState.h"
#include "session/ReceivedResults.h"

namespace tally {

namespace {

// What the record says, before it is stored.
struct ResultFields {
    ReceivedResult result;
    bool intermediate = false;
    bool restore = false;
};

ResultFields decodeResult(const IntakeRecord& record, int serverType, bool autoRestoreScores) {
    const bool packet = record.protocol == WireProtocol::Packet;
    // The length settles which bytes may be read. Bytes count from 1, so a 9-byte record ends with
    // its result byte b(9), and a tenth byte is the lead.
    const bool fullRecord =
        packet ? record.size() == 12 : record.size() == 9 || record.size() == 10;
    if (!fullRecord)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("A result record of %1 bytes").arg(record.size()));
    // The byte protocol's fields start one byte earlier and have no b9.
    const int shift = packet ? 1 : 0;
    const uint8_t boardByte = record.b(4 + shift);
    const PairNumbers pairs = JoinHighParts(record.b(5 + shift), record.b(6 + shift),
                                            record.b(7 + shift), record.protocol);
    // From here the protocols lie two bytes apart, because the packet's b9 is skipped: contract
    // and result are b10 and b11 there, b8 and b9 in the byte protocol.
    const uint8_t contractByte = record.b(packet ? 10 : 8);
    const uint8_t resultByte = record.b(packet ? 11 : 9);
    // A 9-byte record has no lead byte; the decoder gets 0 in its place.
    const uint8_t leadByte = packet || record.size() == 10 ? record.b(packet ? 12 : 10) : 0;

    ResultFields fields;
    ReceivedResult& result = fields.result;
    result.Section = record.section;
    result.Table = record.table;
    // The byte protocol's round and board are the low six bits of their bytes: 66 gives round 2.
    // In a packet the board byte's top bit is the restore mark, so 135 is board 7 with the mark
    // set.
    result.Round = int16_t(packet ? record.b(4) : record.b(3) & 63);
    result.Board = int16_t(packet ? boardByte & 127 : boardByte & 63);
    result.PairNS = int16_t(pairs.ns);
    result.PairEW = int16_t(pairs.ew);
    const DecodedScore decoded =
        DecodeResultBytes(pairs.ns, pairs.ew, contractByte, resultByte, leadByte, serverType);
    result.Contract = decoded.texts.contract;
    result.Result = decoded.texts.result;
    result.LeadCard = decoded.texts.leadCard;
    // 0 stands for no declaring pair.
    result.Declarer = int16_t(decoded.declaringPair.value_or(0));
    result.Direction = decoded.texts.direction;
    result.Remarks = decoded.texts.remarks;

    // The result byte's upper two bits are ignored here, so 79 counts as 15 too. With a zero
    // contract byte, or remarks the decoder set to the invalid value, the record stays a final
    // result.
    const bool contractOnly =
        (resultByte & 63) == 15 && contractByte != 0 && decoded.texts.remarks != kInvalidValue;
    fields.intermediate =
        contractOnly && (packet || serverType == 1 || serverType == 3 || serverType == 4);
    fields.restore = packet && (boardByte & 128) && autoRestoreScores;
    return fields;
}

// "A5, 3-12, round 2, board 7, 4 S = by pair 3 NS, lead=H5", in the user's notation.
QString logLine(const ResultFields& fields) {
    const ReceivedResult& r = fields.result;
    QString line = ResultLogText(r);
    if (!r.LeadCard.isEmpty())
        line += QStringLiteral(", ") + GetText(413) + u'=' + CardToLocal(r.LeadCard);
    if (fields.intermediate)
        line += QStringLiteral(", ") + GetText(423);
    if (!r.Remarks.isEmpty())
        line += QStringLiteral(" (") + SpecialResultToLocal(r.Remarks) + u')';
    if (fields.restore)
        line += QStringLiteral(" (") + GetText(775) + u')';
    return line;
}

// The table's next bidding-and-play record starts a new board.
void startNewBoard(RecordOutcome& outcome, SectionId section, int16_t table) {
    // Run later, the step finds the play state again by section and table instead of holding a
    // reference to it.
    outcome.defer(QStringLiteral("play state"), ShownAgainBy::FreshPlayState,
                  [section, table](ReadPassState&) {
        RunningSession.TablePlayState(section, table).NextItem = 0;
    });
}

void storeResult(RecordOutcome& outcome, const ResultFields& fields) {
    const ReceivedResult& result = fields.result;
    // The ID of the new row goes into the list, matrix and app steps below, so that all three
    // refer to this row.
    const int32_t id = StoreReceivedResult(result, fields.restore);
    RenewResultsStampWith(outcome);
    outcome.disposition = RecordDisposition::Stored;

    // The log line is owed: nothing rebuilds it, nor the board's changed percentages for the
    // app and its contract check. The list row, the matrix cell and the app item are not: the
    // next open fills the list and the matrix from the stored rows, and catches the app's
    // scores up from the upload store's result mark.
    outcome.owe(QStringLiteral("program log"),
                [fields](ReadPassState&) { WriteProgramLog(logLine(fields)); });
    outcome.defer(QStringLiteral("result list"), ShownAgainBy::ResultViewsAtOpen,
                  [id, result](ReadPassState&) {
        // The filter is read when the step runs, so the one in force at that moment decides. An
        // inactive filter lets every row through.
        const ResultsListFilter& filter = ResultsListFilter::current();
        if (!filter.active() ||
            filter.compare(RunningSession.SectionTable[result.Section].Letter, result.Table,
                           result.Round, result.Board, result.PairNS, result.PairEW))
            ReceivedResultViews::current().addListRow(id, result);
    });
    outcome.defer(QStringLiteral("results matrix"), ShownAgainBy::ResultViewsAtOpen,
                  [id, result](ReadPassState&) {
        ReceivedResultViews::current().showInMatrix(id, result);
    });
    outcome.owe(QStringLiteral("changed boards"),
                  [section = result.Section, board = result.Board](ReadPassState& pass) {
                      pass.ResultsChanged = true;
                      pass.addChangedBoard(board);
                      // The session's set of changed boards may be absent; the pass's own set is
                      // filled either way.
                      if (OpenSession.UpdatedBoards)
                          OpenSession.UpdatedBoards->AddBoardNumber(section.value, board);
                  });
    startNewBoard(outcome, result.Section, result.Table);
    outcome.defer(QStringLiteral("app item"), ShownAgainBy::AppScoresAtOpen,
                  [id, section = result.Section](ReadPassState& pass) {
        // An unpublished section adds no item and requests no upload. Otherwise the item is the
        // row ID and the section's GUID, joined by a semicolon.
        if (!IsSectionPublishedToApp(section.value))
            return;
        pass.AppItems.PassScores.append(QString::number(id) + u';' +
                                        RunningSession.SectionTable[section].GUID);
        pass.AppUploadDue = true;
    });
}

void storeIntermediateResult(RecordOutcome& outcome, const ResultFields& fields) {
    // Only this copy loses its result and remarks before storing; the log line below is built from
    // the untouched fields and still shows remarks.
    ReceivedResult result = fields.result;
    result.Result.clear();
    result.Remarks.clear();
    // Without an IntermediateData table the result is not kept; the table's stream still
    // starts a new board.
    outcome.disposition = StoreIntermediateResult(result) ? RecordDisposition::Stored
                                                          : RecordDisposition::NotForStoring;
    outcome.owe(QStringLiteral("program log"),
                [fields](ReadPassState&) { WriteProgramLog(logLine(fields)); });
    startNewBoard(outcome, result.Section, result.Table);
    // Unlike a final result, this one adds the board to the pass's set alone: ResultsChanged, the
    // session's set and the results stamp are left as they are.
    outcome.owe(QStringLiteral("changed boards"),
                  [board = result.Board](ReadPassState& pass) { pass.addChangedBoard(board); });
}

} // namespace

RecordOutcome HandleResultRecord(const IntakeRecord& record) {
    return HandleRecord(
        QStringLiteral("HandleResultRecord"), kResultStep, false, [&](RecordOutcome& outcome) {
            const SectionId section = RequireSection(record);
            // Checked before anything is stored: the play state is cleared after the commit.
            RunningSession.TablePlayState(section, record.table);
            ResultFields fields = decodeResult(record, GetServerType(), GetAutoRestoreScores());
            // Date and time come from one reading of the clock, so midnight cannot fall between
            // them.
            const QDateTime now = Clock::current().now();
            fields.result.DateLog = now.date();
            fields.result.TimeLog = now.time();
            if (fields.intermediate)
                storeIntermediateResult(outcome, fields);
            else
                storeResult(outcome, fields);
        });
}

} // namespace tally
