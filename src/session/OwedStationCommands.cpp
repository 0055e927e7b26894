#include "session/OwedStationCommands.h"

#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/WireEncodings.h"
#include "platform/PostedMessages.h"
#include "session/InstanceProperties.h"
#include "session/LiveSessionState.h"
#include "session/SectionTable.h"
#include "session/StationSessionMark.h"
#include "session/TableLoading.h"

#include <QStringList>
#include <algorithm>

namespace tally {

namespace {
// Between two owed commands in the property.
constexpr char16_t kSeparator = u'|';
// Before the holder of the base station the commands were made for, a part of its own.
const QString kMadeForPrefix = QStringLiteral("H:");
constexpr int kLoggedOff = 2;
// "The base station holds the tables of another session, ... %1." and "Tables %1 of this session
// were not updated ...": in the director's language on the screen, in English in the error log.
constexpr int kOtherSessionHeldText = 2768;
constexpr int kTablesWaitText = 2774;

// The numbers after a command's two-character kind ("L:1,2,0,1"): `count` of them, none
// negative; empty when the text holds anything else.
std::optional<std::vector<int>> numbersAfterKind(const QString& text, qsizetype count) {
    const QStringList fields = text.mid(2).split(QLatin1Char(','));
    if (fields.size() != count)
        return std::nullopt;
    std::vector<int> numbers;
    for (const QString& field : fields) {
        bool ok = false;
        const int number = field.toInt(&ok);
        if (!ok || number < 0)
            return std::nullopt;
        numbers.push_back(number);
    }
    return numbers;
}

std::optional<OwedStationCommand> decodeCommand(const QString& text) {
    if (const std::optional<OwedScoreCommand> score = OwedScoreCommand::decode(text))
        return *score;
    if (const std::optional<OwedTableCommand> table = OwedTableCommand::decode(text))
        return *table;
    return std::nullopt;
}

QString encodeCommand(const OwedStationCommand& command) {
    return std::visit([](const auto& owed) { return owed.encode(); }, command);
}

// The table's Tables row: its Status and LogOnOff; empty when it has none.
std::optional<std::pair<int, int>> tableState(SectionId section, int table) {
    db::Recordset row = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "Status", "LogOnOff" FROM "Tables"
                          WHERE "Section" = ? AND "Table" = ?)"),
        {section.value, table});
    if (row.eof())
        return std::nullopt;
    return std::pair{int(row[0].toInt16()), int(row[1].toInt16())};
}

// Whether the session still holds what the command brings the base station to.
bool stillWanted(const OwedTableCommand& command, SectionId section) {
    const std::optional<std::pair<int, int>> state = tableState(section, command.table);
    switch (command.kind) {
    case OwedTableCommand::Kind::Load:
        return state && state->first != 0;
    case OwedTableCommand::Kind::Remove:
        return !state || state->first == 0;
    case OwedTableCommand::Kind::LogOff:
        return !state || state->second == kLoggedOff;
    }
    return false;
}

// The answers besides done that say the base station already is where the command leads.
bool alreadyThere(OwedTableCommand::Kind kind, int code) {
    switch (kind) {
    case OwedTableCommand::Kind::Load:
        return code == ResponseCode::TableExists;
    case OwedTableCommand::Kind::Remove:
        return code == ResponseCode::NotFound;
    case OwedTableCommand::Kind::LogOff:
        return code == ResponseCode::NotFound || code == ResponseCode::NotLoggedOn;
    }
    return false;
}

int sectionCodeOf(const OwedStationCommand& command) {
    return std::visit([](const auto& owed) { return owed.sectionCode; }, command);
}
int tableOf(const OwedStationCommand& command) {
    return std::visit([](const auto& owed) { return owed.table; }, command);
}

// Whether the board holds a result stored after the erasure the command owes: the board's newest
// row at the table and round is a live result, not the erasure's entry (or nothing, when the
// erasure deleted the row).
bool resultStoredSince(const OwedScoreCommand& erasure) {
    const SectionId section = GetSectionIndex(SectionCode(int16_t(erasure.sectionCode)));
    db::Recordset newest = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "Erased" FROM "ReceivedData"
                          WHERE "Section" = ? AND "Table" = ? AND "Round" = ? AND "Board" = ?
                          ORDER BY "ID" DESC LIMIT 1)"),
        {section.value, erasure.table, erasure.round, erasure.board});
    return !newest.eof() && !newest[0].toBool();
}

// Says once, for the session, which of its tables the base station was not brought to: it holds
// another session's tables, loaded since, and the commands wait for this session's next load.
void tellKeptOnce(db::Database& session, const std::vector<OwedStationCommand>& commands) {
    const QString identity = StationSessionMark::identityOf(session);
    if (RunningSession.OwedCommandsKeptToldFor == identity)
        return;
    QStringList tables;
    for (const OwedStationCommand& command : commands) {
        const SectionId section = GetSectionIndex(SectionCode(int16_t(sectionCodeOf(command))));
        const QString letters = section.value != 0 ? RunningSession.SectionTable[section].Letter
                                                   : QString::number(sectionCodeOf(command));
        const QString table = letters + QString::number(tableOf(command));
        if (!tables.contains(table))
            tables << table;
    }
    const QString name = session.name().section(QLatin1Char('/'), -1);
    const QString listed = tables.join(QStringLiteral(", "));
    const auto text = [&](QString (*read)(int)) {
        return read(kOtherSessionHeldText).arg(name) + u' ' + read(kTablesWaitText).arg(listed);
    };
    WriteErrorLog(QStringLiteral("module=SendOwedStationCommands; ") + text(EnglishText));
    Notice(text(GetText), PromptIcon::Exclamation);
    RunningSession.OwedCommandsKeptToldFor = identity;
}

QChar kindLetter(OwedTableCommand::Kind kind) {
    switch (kind) {
    case OwedTableCommand::Kind::Load:
        return QLatin1Char('L');
    case OwedTableCommand::Kind::Remove:
        return QLatin1Char('D');
    case OwedTableCommand::Kind::LogOff:
        return QLatin1Char('O');
    }
    return QLatin1Char('?');
}

} // namespace

OwedSent TableCommandSent(OwedTableCommand::Kind kind, const CommandReply& reply, bool restLost) {
    if (reply.failed() || reply.portDead || restLost)
        return OwedSent::Waits;
    return reply.responseCode == ResponseCode::Done || alreadyThere(kind, reply.responseCode)
               ? OwedSent::Taken
               : OwedSent::Refused;
}

// "L:code,table,reset,flag" for a load, "D:code,table" for a delete, "O:code,table" for a
// log-off.
QString OwedTableCommand::encode() const {
    QString text = kindLetter(kind) + QStringLiteral(":") + QString::number(sectionCode) +
                   QLatin1Char(',') + QString::number(table);
    if (kind == Kind::Load)
        text += QLatin1Char(',') + QString::number(int(resetTerminal)) + QLatin1Char(',') +
                QString::number(int(scoringProgramFlag));
    return text;
}

std::optional<OwedTableCommand> OwedTableCommand::decode(const QString& text) {
    OwedTableCommand command;
    if (text.startsWith(QLatin1String("L:")))
        command.kind = Kind::Load;
    else if (text.startsWith(QLatin1String("D:")))
        command.kind = Kind::Remove;
    else if (text.startsWith(QLatin1String("O:")))
        command.kind = Kind::LogOff;
    else
        return std::nullopt;
    const std::optional<std::vector<int>> numbers =
        numbersAfterKind(text, command.kind == Kind::Load ? 4 : 2);
    if (!numbers)
        return std::nullopt;
    command.sectionCode = (*numbers)[0];
    command.table = (*numbers)[1];
    if (command.kind == Kind::Load) {
        if ((*numbers)[2] > 1 || (*numbers)[3] > 1)
            return std::nullopt;
        command.resetTerminal = (*numbers)[2] == 1;
        command.scoringProgramFlag = (*numbers)[3] == 1;
    }
    return command;
}

// "S:code,table,round,board,contract,result,lead" for a score, "E:code,table,round,board" for
// an erasure.
QString OwedScoreCommand::encode() const {
    QStringList fields{QString::number(sectionCode), QString::number(table), QString::number(round),
                       QString::number(board)};
    if (withScore)
        fields << QString::number(score.contract) << QString::number(score.result)
               << QString::number(score.lead);
    return (withScore ? QStringLiteral("S:") : QStringLiteral("E:")) +
           fields.join(QLatin1Char(','));
}

std::optional<OwedScoreCommand> OwedScoreCommand::decode(const QString& text) {
    OwedScoreCommand command;
    command.withScore = text.startsWith(QLatin1String("S:"));
    if (!command.withScore && !text.startsWith(QLatin1String("E:")))
        return std::nullopt;
    const std::optional<std::vector<int>> found = numbersAfterKind(text, command.withScore ? 7 : 4);
    if (!found)
        return std::nullopt;
    const std::vector<int>& numbers = *found;
    command.sectionCode = numbers[0];
    command.table = numbers[1];
    command.round = numbers[2];
    command.board = numbers[3];
    if (command.withScore) {
        if (numbers[4] > 255 || numbers[5] > 255 || numbers[6] > 255)
            return std::nullopt;
        command.score = {uint8_t(numbers[4]), uint8_t(numbers[5]), uint8_t(numbers[6])};
    }
    return command;
}

OwedStationCommands::OwedStationCommands(db::Database& database) : m_database(database) {
    const std::optional<db::Property> stored = m_database.property(propertyName());
    if (!stored)
        return;
    for (const QString& part : stored->value.toString().split(kSeparator, Qt::SkipEmptyParts)) {
        if (part.startsWith(kMadeForPrefix))
            m_madeFor = part.mid(kMadeForPrefix.size());
        else if (const std::optional<OwedStationCommand> command = decodeCommand(part))
            m_owed.push_back(*command);
    }
}

void OwedStationCommands::add(const OwedStationCommand& command) {
    if (m_owed.empty())
        m_madeFor = StationSessionMark::holder();
    m_owed.push_back(command);
    write();
}

void OwedStationCommands::done(const OwedStationCommand& command) {
    const auto found = std::find(m_owed.begin(), m_owed.end(), command);
    if (found == m_owed.end())
        return;
    std::vector<OwedStationCommand> kept = m_owed;
    kept.erase(kept.begin() + (found - m_owed.begin()));
    std::swap(kept, m_owed);
    try {
        write();
    } catch (...) {
        // Still owed in the file: sent again, which the base station takes alike.
        std::swap(kept, m_owed);
        throw;
    }
}

QString OwedStationCommands::propertyName() {
    return InstancePropertyName(QStringLiteral("StationCommandsOwed"));
}

void OwedStationCommands::write() {
    QStringList parts;
    // A part no command reads as: a reader that does not know it passes it over.
    if (!m_owed.empty() && !m_madeFor.isEmpty())
        parts << kMadeForPrefix + m_madeFor;
    for (const OwedStationCommand& command : m_owed)
        parts << encodeCommand(command);
    WriteMemoProperty(m_database, propertyName(), parts.join(kSeparator));
}

OwedSendResult SendOwedScoreCommand(OwedStationCommands& owed, const OwedScoreCommand& command,
                                    bool again) {
    OwedSendResult result;
    if (!command.withScore && again && resultStoredSince(command)) {
        // The table entered the board again (or a result was read for it) after the director
        // erased it: the erasure would take that result away at the base station, which the
        // session holds as live.
        owed.done(command);
        result.sent = OwedSent::Taken;
        return result;
    }
    if (command.withScore && again) {
        // A board the table has played since the round was closed keeps its result.
        const TableResults results =
            GetTableResults(command.sectionCode, command.table, command.round);
        result.reply = results;
        if (results.failed())
            return result;
        const bool played = std::any_of(results.records.begin(), results.records.end(),
                                        [&command](const TableResultRecord& r) {
                                            return r.board == command.board && r.played;
                                        });
        if (played) {
            owed.done(command);
            result.sent = OwedSent::Taken;
            return result;
        }
    }
    result.reply = UpdateScoreCommand(command.withScore, command.sectionCode, command.table,
                                      command.round, command.board, command.score);
    if (result.reply.failed())
        return result;
    owed.done(command);
    result.sent =
        result.reply.responseCode == ResponseCode::Done ? OwedSent::Taken : OwedSent::Refused;
    return result;
}

OwedSendResult SendOwedTableCommand(OwedStationCommands& owed, const OwedTableCommand& command,
                                    bool again, QString& report) {
    OwedSendResult result;
    const SectionCode code(int16_t(command.sectionCode));
    const SectionId section = GetSectionIndex(code);
    const int16_t table = int16_t(command.table);
    if (again && !stillWanted(command, section)) {
        owed.done(command);
        result.sent = OwedSent::Taken;
        return result;
    }
    bool restLost = false;
    switch (command.kind) {
    case OwedTableCommand::Kind::Load: {
        TableLoad load;
        load.resetTerminal = command.resetTerminal;
        load.scoringProgramFlag = command.scoringProgramFlag;
        if (StationLink.PacketMode == 1)
            load.group = ToWireByte(
                OpenSession.SessionDatabase
                    .lookup(
                        QStringLiteral(
                            R"(SELECT "Group" FROM "Tables" WHERE "Section" = ? AND "Table" = ?)"),
                        {section.value, table})
                    .toInt16());
        const TableCommandOutcome outcome = SendTableLoad(section, table, report, load);
        result.reply = outcome;
        restLost = outcome.restLost;
        break;
    }
    case OwedTableCommand::Kind::Remove: {
        db::Recordset noRow;
        result.reply = RemoveTableFromServer(code, table, report, false, noRow);
        break;
    }
    case OwedTableCommand::Kind::LogOff:
        result.reply = LogOffTableInServer(code, table, report);
        break;
    }
    result.sent = TableCommandSent(command.kind, result.reply, restLost);
    if (result.sent == OwedSent::Waits)
        return result;
    if (result.sent == OwedSent::Refused && again && command.kind == OwedTableCommand::Kind::Load) {
        // The base station will not hold the table: nor does the session, with the strike-off.
        db::Transaction transaction(OpenSession.SessionDatabase);
        OpenSession.SessionDatabase.execute(
            QStringLiteral(
                R"(UPDATE "Tables" SET "Status" = 0 WHERE "Section" = ? AND "Table" = ?)"),
            {section.value, table});
        owed.done(command);
        transaction.commit();
        return result;
    }
    owed.done(command);
    return result;
}

int SendOwedStationCommands() {
    db::Database& session = OpenSession.SessionDatabase;
    if (!session.isOpen())
        return 0;
    OwedStationCommands owed(session);
    if (owed.owed().empty() || !ProgramStatus.ServerConnected)
        return int(owed.owed().size());
    if (StationSessionMark::loadedSince(session, owed.madeFor())) {
        tellKeptOnce(session, owed.owed());
        return int(owed.owed().size());
    }
    RunningSession.OwedCommandsKeptToldFor.clear();
    const std::vector<OwedStationCommand> commands = owed.owed();
    for (const OwedStationCommand& command : commands) {
        OwedSendResult sent;
        if (const auto* score = std::get_if<OwedScoreCommand>(&command)) {
            sent = SendOwedScoreCommand(owed, *score, true);
        } else {
            QString report;
            sent = SendOwedTableCommand(owed, std::get<OwedTableCommand>(command), true, report);
            // Nobody reads a report here: a refusal goes to the error log.
            if (sent.sent == OwedSent::Refused)
                WriteErrorLog(QStringLiteral("module=SendOwedStationCommands; the base station "
                                             "refused a command the session owed it: ") +
                              QString(report).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        }
        if (sent.sent == OwedSent::Waits)
            break;
    }
    return int(owed.owed().size());
}

} // namespace tally
