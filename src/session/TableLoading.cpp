#include "session/TableLoading.h"

#include "common/Log.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/SectionLinkNumbers.h"
#include "link/WireEncodings.h"
#include "platform/Error.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/ReportLines.h"
#include "session/RequiredValue.h"
#include "session/RoundBoards.h"
#include "session/StationSessionMark.h"
#include "session/StepPause.h"
#include "session/TableSettings.h"

#include <algorithm>

namespace tally {

namespace {

using namespace std::chrono_literals;

const QString& kLineEnd = ReportLineEnd;
const QString kRoundIndent = QString(18, QLatin1Char(' '));
constexpr auto kMovementWait = 4s;
// The pair numbers of a round without play whose pair is 0.
constexpr int16_t kNoPlayPair = 999;
// Requests of the scoring program that wait for this program's next steps and outlive an add.
constexpr int16_t kFirstKeptRequest = 900;
constexpr int16_t kLastKeptRequest = 999;
// What follows "OK" where the step had been done already: "(the base station held the table
// already: it is loaded again)", "(the table was not logged on)".
constexpr int kHeldAlreadyText = 2772;
constexpr int kNotLoggedOnText = 2773;
// Requests that carry the scoring program's flag of the terminal settings.
constexpr int16_t kFirstFlagRequest = 256;
constexpr int16_t kLastFlagRequest = 511;
constexpr int kLoggedOff = 2;

bool hasField(const db::Recordset& rows, const QString& name) {
    for (int i = 0; i < rows.fieldCount(); ++i) {
        if (rows.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The scoring program's request in the row, cleared unless it waits for later steps. The field
// is optional: without it there is no request.
int16_t takeUpdateRequest(db::Recordset& tablesRow) {
    const QString field = QStringLiteral("UpdateFromRound");
    if (!hasField(tablesRow, field))
        return 0;
    const int16_t request = tablesRow[field].toInt16();
    if (request < kFirstKeptRequest || request > kLastKeptRequest)
        SetFieldValue(tablesRow, field, 0);
    return request;
}

db::Recordset openRounds(SectionId section, int16_t table, int16_t fromRound) {
    return OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT s."MissingPair", r."NSPair", r."EWPair", r."Round", r."LowBoard",
                                 r."HighBoard", r."CustomBoards"
                          FROM "RoundData" r JOIN "Section" s ON s."ID" = r."Section"
                          WHERE r."Section" = ? AND r."Table" = ? AND r."Round" >= ?
                          ORDER BY r."Round")"),
        {section.value, table, fromRound});
}

// Command 30 with the pairs the table starts with.
MovementInfo startingPairsCommand(SectionId section, int16_t table) {
    const StartingPairs pairs = GetFirstPairsAtTable(section, table);
    MovementInfo movement;
    movement.sectionCode = RunningSession.SectionTable[section].SectionCode;
    movement.table = table;
    movement.nsPair = pairs.NSPair;
    movement.ewPair = pairs.EWPair;
    return movement;
}

void reportMissingMovement(const QString& letter, int16_t table, bool alarmMessage) {
    QString text = NoMovementText(letter, table);
    if (alarmMessage)
        text += QStringLiteral("\r\r") + GetText(1109);
    // Shown without holding the loading: the next tables and the read passes go on.
    Notice(text, alarmMessage ? PromptIcon::Critical : PromptIcon::Exclamation);
}

} // namespace

QString NoMovementText(const QString& letter, int16_t table) {
    return ReplaceAll(GetText(1108), QStringLiteral("%st"), letter + QString::number(table));
}

namespace {

// Where a round gives more boards than its command carries, and how many. English says it in a
// sentence; the texts table has no words for it, so the other languages name the place by the
// table's words and give the counts as "60 Boards > 53".
QString tooManyBoards(SectionId section, int16_t table, int16_t round, bool boardList, int boards,
                      int room) {
    if (GetLanguage() == English)
        return (boardList ? RoundDataPlace(section.value, table, round)
                          : QStringLiteral("RoundData, section %1, table %2, round %3, fields "
                                           "LowBoard and HighBoard")
                                .arg(section.value)
                                .arg(table)
                                .arg(round)) +
               QStringLiteral(" gives %1 boards, more than the %2 one round's command carries.")
                   .arg(boards)
                   .arg(room);
    const auto numbered = [](int textId, int number) {
        return WordAndNumber(textId, QString::number(number));
    };
    return QStringLiteral("RoundData, ") + numbered(417, section.value) + QStringLiteral(", ") +
           numbered(418, table) + QStringLiteral(", ") + numbered(419, round) +
           (boardList ? QStringLiteral(" (CustomBoards): ")
                      : QStringLiteral(" (LowBoard, HighBoard): ")) +
           QString::number(boards) + u' ' + GetText(443) + QStringLiteral(" > ") +
           QString::number(room);
}

// Command 5 and its report line. Done, and a table already there, let the load go on: a held
// table is what the add leads to, and it may be this add's own, run once already by a send whose
// answer was lost. The outcome says whether the caller stops.
TableCommandOutcome sendAdd(const SectionEntry& entry, int16_t table, QString& report, bool& goOn) {
    StationSessionMark::loading(OpenSession.SessionDatabase);
    TableCommandOutcome outcome =
        ResultFrom<TableCommandOutcome>(AddTableCommand(entry.SectionCode, table));
    report += GetText(664) + QLatin1Char(' ') + ReportTablePart(entry.Letter, table) +
              QStringLiteral(": ");
    goOn = false;
    switch (outcome.responseCode) {
    case ResponseCode::Done:
        report += GetText(616) + kLineEnd;
        goOn = true;
        break;
    case ResponseCode::MemoryFull:
        report += GetText(665) + kLineEnd;
        break;
    case ResponseCode::TableExists:
        report += GetText(616) + u' ' + GetText(kHeldAlreadyText) + kLineEnd;
        goOn = true;
        break;
    case kByteProtocolFailure:
        report += GetText(667) + kLineEnd;
        outcome.stop = true;
        break;
    default:
        report += GetText(668) + QLatin1Char(' ') + QString::number(outcome.responseCode) +
                  QLatin1Char(')') + kLineEnd;
        outcome.stop = true;
    }
    return outcome;
}

// What follows a taken add: in the packet protocol the group and the starting pairs (28, 30),
// the rounds, the table made active (8), the program-log line and the terminal settings (12).
void sendLoadRest(SectionId section, int16_t table, QString& report, const TableLoad& load,
                  TableCommandOutcome& outcome) {
    const SectionEntry& entry = RunningSession.SectionTable[section];
    const int code = entry.SectionCode;
    // Once the port has gone away nothing more can reach the base station.
    const auto portGone = [&outcome](const CommandReply& reply) {
        if (reply.failed())
            outcome.restLost = true;
        if (!reply.portDead)
            return false;
        outcome.reply() = reply;
        outcome.stop = true;
        return true;
    };
    bool gone = false;
    if (StationLink.PacketMode == 1)
        gone = portGone(TableGroupCommand(code, table, load.group)) ||
               portGone(SendMovementInfoCommand(startingPairsCommand(section, table)));
    // A table held already may hold rounds of another movement beyond this one's: they go
    // first (none held answers 13, which is as good).
    if (!gone && outcome.responseCode == ResponseCode::TableExists)
        gone = portGone(DeleteRoundsFromCommand(code, table, 1));
    RoundsSent rounds;
    if (!gone)
        rounds = SendTableRounds(section, table, report, 1, false, false, load.requestCode);
    gone = gone || portGone(rounds) || portGone(SetTableActiveCommand(code, table, true));
    WriteProgramLog(GetText(417) + QLatin1Char(' ') + ReportTablePart(entry.Letter, table) +
                    QLatin1Char(' ') + GetText(713) + QStringLiteral(" (") +
                    QString::number(rounds.rounds) + QLatin1Char(' ') + GetText(442) +
                    QStringLiteral(", ") + QString::number(rounds.boards) + QLatin1Char(' ') +
                    GetText(443) + QLatin1Char(')'));
    if (!gone)
        portGone(SendTableSettingsCommand(
            BuildTableSettings(section, load.resetTerminal, load.scoringProgramFlag), code, table));
    if (gone)
        outcome.restLost = true;
}

} // namespace

TableLoad WriteTableLoaded(db::Recordset& tablesRow, bool resetTerminal) {
    SetFieldValue(tablesRow, QStringLiteral("Status"), 1);
    SetFieldValue(tablesRow, QStringLiteral("LogOnOff"), kLoggedOff);
    TableLoad load;
    load.requestCode = takeUpdateRequest(tablesRow);
    load.scoringProgramFlag =
        load.requestCode >= kFirstFlagRequest && load.requestCode <= kLastFlagRequest;
    load.resetTerminal = resetTerminal;
    if (StationLink.PacketMode == 1)
        load.group = ToWireByte(tablesRow[QStringLiteral("Group")].toInt16());
    return load;
}

void WriteTableRemoved(db::Recordset& tablesRow) {
    SetFieldValue(tablesRow, QStringLiteral("Status"), 0);
    SetFieldValue(tablesRow, QStringLiteral("LogOnOff"), kLoggedOff);
}

TableCommandOutcome SendTableLoad(SectionId section, int16_t table, QString& report,
                                  const TableLoad& load) {
    bool goOn = false;
    TableCommandOutcome outcome =
        sendAdd(RunningSession.SectionTable[section], table, report, goOn);
    if (goOn)
        sendLoadRest(section, table, report, load, outcome);
    return outcome;
}

TableCommandOutcome AddTableToServer(SectionId section, int16_t table, QString& report,
                                     db::Recordset& tablesRow, bool resetTerminal,
                                     int16_t requestCode) {
    bool goOn = false;
    TableCommandOutcome outcome =
        sendAdd(RunningSession.SectionTable[section], table, report, goOn);
    if (!goOn)
        return outcome;
    TableLoad load = WriteTableLoaded(tablesRow, resetTerminal);
    load.requestCode = requestCode;
    sendLoadRest(section, table, report, load, outcome);
    return outcome;
}

TableCommandOutcome RemoveTableFromServer(SectionCode section, int16_t table, QString& report,
                                          bool updateRow, db::Recordset& tablesRow) {
    const QString letters = SectionLetters(section.value);
    TableCommandOutcome outcome =
        ResultFrom<TableCommandOutcome>(DeleteTableCommand(section.value, table));
    report +=
        GetText(669) + QLatin1Char(' ') + ReportTablePart(letters, table) + QStringLiteral(": ");
    switch (outcome.responseCode) {
    case ResponseCode::Done:
        report += GetText(616) + kLineEnd;
        if (updateRow)
            WriteTableRemoved(tablesRow);
        WriteProgramLog(GetText(417) + QLatin1Char(' ') + ReportTablePart(letters, table) +
                        QLatin1Char(' ') + GetText(714));
        break;
    case ResponseCode::NotFound:
        // What the delete leads to: it may have run already, its answer lost.
        report += GetText(670) + kLineEnd;
        if (updateRow)
            WriteTableRemoved(tablesRow);
        break;
    default:
        report += ReportFailedWithCode(outcome.responseCode) + kLineEnd;
        outcome.stop = true;
    }
    return outcome;
}

CommandReply LogOffTableInServer(SectionCode section, int16_t table, QString& report) {
    const QString tablePart = ReportTablePart(SectionLetters(section.value), table);
    const CommandReply reply = LogOffTableCommand(section.value, table);
    report += GetText(680) + QLatin1Char(' ') + tablePart + QStringLiteral(": ");
    switch (reply.failed() ? -1 : reply.responseCode) {
    case ResponseCode::Done:
        report += GetText(616) + kLineEnd;
        WriteProgramLog(GetText(417) + QLatin1Char(' ') + tablePart + QLatin1Char(' ') +
                        GetText(683));
        break;
    case ResponseCode::NotFound:
        report += GetText(681) + kLineEnd;
        break;
    case ResponseCode::NotLoggedOn:
        // What the log-off leads to: it may have run already, its answer lost.
        report += GetText(616) + u' ' + GetText(kNotLoggedOnText) + kLineEnd;
        break;
    default:
        report += GetText(663) + QStringLiteral("( ") + GetText(1044) +
                  QString::number(reply.responseCode) + QLatin1Char(')') + kLineEnd;
    }
    return reply;
}

bool RefuseSectionWithoutLinkNumber(int captionText, SectionId section, int16_t table,
                                    QString& report) {
    const SectionEntry& entry = RunningSession.SectionTable[section];
    if (entry.SectionCode != 0)
        return false;
    report += GetText(captionText) + QLatin1Char(' ') + ReportTablePart(entry.Letter, table) +
              QStringLiteral(": ") +
              WithoutLinkNumberRefusal(entry.Letter, LinkNumberHolder(section).value) + kLineEnd;
    return true;
}

void ReportMissingTablesRow(bool add, SectionId section, int16_t table, QString& report) {
    const SectionEntry& entry = RunningSession.SectionTable[section];
    const QString letters = add ? entry.Letter : SectionLetters(entry.SectionCode);
    report += GetText(add ? 664 : 669) + QLatin1Char(' ') + ReportTablePart(letters, table) +
              QStringLiteral(": ") + ReportFailedWithCode(int(ErrorNumber::NoCurrentRecord)) +
              kLineEnd;
}

RoundsSent SendTableRounds(SectionId section, int16_t table, QString& report, int16_t firstRound,
                           bool alarmMessage, bool resetEarlierRounds, int16_t requestCode) {
    RoundsSent sent;
    const SectionEntry& entry = RunningSession.SectionTable[section];
    const int16_t fromRound = resetEarlierRounds ? int16_t(1) : firstRound;
    db::Recordset rows = openRounds(section, table, fromRound);
    if (rows.eof()) {
        sent.movementMissing = true;
        if (requestCode == QuietMovementRequest)
            return sent;
        // The scoring program may be writing the movement right now.
        StepPause::current().pause(kMovementWait);
        rows = openRounds(section, table, fromRound);
        if (rows.eof()) {
            reportMissingMovement(entry.Letter, table, alarmMessage);
            return sent;
        }
        sent.movementMissing = false;
    }

    for (; !rows.eof(); rows.moveNext()) {
        const int16_t missingPair = Required(rows[0], QStringLiteral("MissingPair")).toInt16();
        int16_t nsPair = Required(rows[1], QStringLiteral("NSPair")).toInt16();
        int16_t ewPair = Required(rows[2], QStringLiteral("EWPair")).toInt16();
        const int16_t round = Required(rows[3], QStringLiteral("Round")).toInt16();
        if (resetEarlierRounds && round < firstRound)
            nsPair = ewPair = 0;

        RoundDataCommand command;
        command.sectionCode = entry.SectionCode;
        command.table = table;
        command.round = round;
        const bool playing =
            nsPair != 0 && ewPair != 0 && nsPair != missingPair && ewPair != missingPair;
        RoundDataReply reply;
        if (playing) {
            command.boardList =
                NormaliseBoardList(rows[6].toText(), RoundDataPlace(section.value, table, round));
            // The range counts only where the round has no list of its own.
            if (command.boardList.isEmpty()) {
                Required(rows[4], QStringLiteral("LowBoard"));
                Required(rows[5], QStringLiteral("HighBoard"));
            }
            command.firstBoard = rows[4].toInt16();
            command.lastBoard = rows[5].toInt16();
            command.nsPair = nsPair;
            command.ewPair = ewPair;
            // A round with more boards than one command carries fails alone, named: the other
            // tables are loaded.
            const int boards = command.boardList.isEmpty()
                                   ? std::max(0, command.lastBoard - command.firstBoard + 1)
                                   : int(command.boardList.count(QLatin1Char(',')) + 1);
            const int room = RoundDataBoardRoom(command);
            if (boards > room) {
                report += kRoundIndent + GetText(662) + QLatin1Char(' ') + QString::number(round) +
                          QStringLiteral(": ") + ReportFailedWithCode(int(ErrorNumber::Overflow)) +
                          QStringLiteral(", ") +
                          tooManyBoards(section, table, round, !command.boardList.isEmpty(), boards,
                                        room) +
                          kLineEnd;
                sent.responseCode = int(ErrorNumber::Overflow);
                return sent;
            }
            reply = SendRoundDataCommand(command);
        } else {
            if (nsPair == 0 || ewPair == 0)
                nsPair = ewPair = kNoPlayPair;
            command.nsPair = nsPair;
            command.ewPair = ewPair;
            command.withoutBoards = true;
            // The packet protocol has no rounds without play: the round is done as it is.
            if (StationLink.PacketMode == 1)
                reply.responseCode = ResponseCode::Done;
            else
                reply = SendRoundDataCommand(command);
        }

        const QString head = kRoundIndent + GetText(662) + QLatin1Char(' ') +
                             QString::number(round) + QStringLiteral(": ");
        if (reply.responseCode != ResponseCode::Done) {
            report += head + ReportFailedWithCode(reply.responseCode) + kLineEnd;
            sent.reply() = reply;
            return sent;
        }
        report += head + GetText(616) + kLineEnd;
        ++sent.rounds;
        sent.boards = int16_t(sent.boards + reply.boardCount);
        sent.summary += QLatin1Char(';') + QString::number(round) + QLatin1Char(':') +
                        QString::number(nsPair) + QLatin1Char('-') + QString::number(ewPair) +
                        QLatin1Char(',') + QString::number(rows[4].toInt16()) + QLatin1Char('-') +
                        QString::number(rows[5].toInt16());
    }
    return sent;
}

} // namespace tally
