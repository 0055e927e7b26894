#include "session/OwedStationCommands.h"

#include "common/ProgramState.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "session/InstanceProperties.h"

#include <QStringList>
#include <algorithm>

namespace tally {

namespace {
// Between two owed commands in the property.
constexpr char16_t kSeparator = u'|';
} // namespace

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
    const QStringList fields = text.mid(2).split(QLatin1Char(','));
    if (fields.size() != (command.withScore ? 7 : 4))
        return std::nullopt;
    std::vector<int> numbers;
    for (const QString& field : fields) {
        bool ok = false;
        const int number = field.toInt(&ok);
        if (!ok || number < 0)
            return std::nullopt;
        numbers.push_back(number);
    }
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
    for (const QString& part : stored->value.toString().split(kSeparator, Qt::SkipEmptyParts))
        if (const std::optional<OwedScoreCommand> command = OwedScoreCommand::decode(part))
            m_owed.push_back(*command);
}

void OwedStationCommands::add(const OwedScoreCommand& command) {
    m_owed.push_back(command);
    write();
}

void OwedStationCommands::done(const OwedScoreCommand& command) {
    const auto found = std::find(m_owed.begin(), m_owed.end(), command);
    if (found == m_owed.end())
        return;
    std::vector<OwedScoreCommand> kept = m_owed;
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
    for (const OwedScoreCommand& command : m_owed)
        parts << command.encode();
    WriteMemoProperty(m_database, propertyName(), parts.join(kSeparator));
}

OwedSendResult SendOwedScoreCommand(OwedStationCommands& owed, const OwedScoreCommand& command,
                                    bool again) {
    OwedSendResult result;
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

int SendOwedStationCommands() {
    if (!OpenSession.SessionDatabase.isOpen())
        return 0;
    OwedStationCommands owed(OpenSession.SessionDatabase);
    if (owed.owed().empty() || !ProgramStatus.ServerConnected)
        return int(owed.owed().size());
    const std::vector<OwedScoreCommand> commands = owed.owed();
    for (const OwedScoreCommand& command : commands)
        if (SendOwedScoreCommand(owed, command, true).sent == OwedSent::Waits)
            break;
    return int(owed.owed().size());
}

} // namespace tally
