#pragma once

#include "link/CommandExchange.h"
#include "link/WireEncodings.h"
#include "platform/db/Database.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace tally {

// A score command (17) a director's action owes the base station after it wrote the session:
// "Not played" for a board of a closed round, or the erasure of a board's score.
struct OwedScoreCommand {
    bool withScore = false; // false: the board's score is erased
    int sectionCode = 0;
    int table = 0;
    int round = 0;
    int board = 0;
    ScoreBytes score;

    bool operator==(const OwedScoreCommand&) const = default;
    QString encode() const;
    static std::optional<OwedScoreCommand> decode(const QString& text);
};

// A table command a director's action owes the base station after it wrote the table's row:
// the whole table loaded (5 and what follows it: a reload, sent again as a whole), the table
// deleted (6), or logged off (7).
struct OwedTableCommand {
    enum class Kind { Load, Remove, LogOff };
    Kind kind = Kind::Load;
    int sectionCode = 0;
    int table = 0;
    // A load's terminal settings: the terminal reset, and the scoring program's flag.
    bool resetTerminal = false;
    bool scoringProgramFlag = false;

    bool operator==(const OwedTableCommand&) const = default;
    QString encode() const;
    static std::optional<OwedTableCommand> decode(const QString& text);
};

using OwedStationCommand = std::variant<OwedScoreCommand, OwedTableCommand>;

// The commands the base station is still owed, kept as a property of the session database of
// this computer and instance ("StationCommandsOwed.3"). An action that changes both the session
// and the base station writes its rows and the commands they owe in one transaction, then sends
// the commands: the base station never holds what the session does not, and a command that does
// not get through is sent again until the base station takes it.
class OwedStationCommands {
public:
    explicit OwedStationCommands(db::Database& database);

    const std::vector<OwedStationCommand>& owed() const { return m_owed; }
    // Whose tables the base station held when the oldest command still owed was made
    // (StationSessionMark): the commands were made for those tables.
    const QString& madeFor() const { return m_madeFor; }
    // Inside the caller's transaction, which makes it last with the rows that owe it.
    void add(const OwedStationCommand& command);
    // The base station took the command, or it is no longer owed; committed at once unless the
    // caller holds a transaction.
    void done(const OwedStationCommand& command);

    static QString propertyName();

private:
    void write();

    db::Database& m_database;
    std::vector<OwedStationCommand> m_owed;
    QString m_madeFor;
};

// What sending an owed command came to.
enum class OwedSent {
    Taken,   // the base station took it: struck off
    Refused, // the base station answered, and refused it: struck off, the caller tells it
    Waits,   // no answer (no connection, a lost exchange): owed still, sent again later
};

// What a table command's answer came to, whichever send of it the answer is to. The link sends a
// command again when its answer was lost, and the base station then answers the second run: an
// answer that the base station already is where the command leads (the table held after an add,
// not held after a delete, not logged on or not held after a log-off) is the command done. No
// answer (or a load whose later commands lost theirs) waits; any other answer is a refusal.
OwedSent TableCommandSent(OwedTableCommand::Kind kind, const CommandReply& reply,
                          bool restLost = false);

struct OwedSendResult {
    OwedSent sent = OwedSent::Waits;
    // The last exchange's reply: whether the connection was lost on the way.
    CommandReply reply;
};

// Sends one owed command and strikes it off unless it waits. Sent `again` (not right after the
// action that owes it), a command is not sent over a result entered meanwhile: a "Not played"
// mark whose board the table played at the base station, and an erasure whose board holds a
// result stored in the session since, are struck off as taken.
OwedSendResult SendOwedScoreCommand(OwedStationCommands& owed, const OwedScoreCommand& command,
                                    bool again);

// Sends one owed table command and strikes it off unless it waits; `report` gets its line. Sent
// `again`, a command the table's row no longer asks for (a load of a table the session holds as
// not loaded, a delete of one it holds as loaded, a log-off of one it holds as logged on) is
// struck off unsent, and a load refused leaves the row not loaded.
OwedSendResult SendOwedTableCommand(OwedStationCommands& owed, const OwedTableCommand& command,
                                    bool again, QString& report);

// Sends every command the open session still owes the base station, in order, while one is
// connected; stops at the first that waits. How many still wait. Failures of the session file to
// strike one off leave it owed; they reach the caller.
int SendOwedStationCommands();

} // namespace tally
