#pragma once

#include "link/CommandExchange.h"
#include "link/WireEncodings.h"
#include "platform/db/Database.h"

#include <QString>
#include <optional>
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

// The commands the base station is still owed, kept as a property of the session database of
// this computer and instance ("StationCommandsOwed.3"). An action that changes both the session
// and the base station writes its rows and the commands they owe in one transaction, then sends
// the commands: the base station never holds what the session does not, and a command that does
// not get through is sent again until the base station takes it.
class OwedStationCommands {
public:
    explicit OwedStationCommands(db::Database& database);

    const std::vector<OwedScoreCommand>& owed() const { return m_owed; }
    // Inside the caller's transaction, which makes it last with the rows that owe it.
    void add(const OwedScoreCommand& command);
    // The base station took the command, or it is no longer owed; committed at once.
    void done(const OwedScoreCommand& command);

    static QString propertyName();

private:
    void write();

    db::Database& m_database;
    std::vector<OwedScoreCommand> m_owed;
};

// What sending an owed command came to.
enum class OwedSent {
    Taken,   // the base station took it: struck off
    Refused, // the base station answered, and refused it: struck off, the caller tells it
    Waits,   // no answer (no connection, a lost exchange): owed still, sent again later
};

struct OwedSendResult {
    OwedSent sent = OwedSent::Waits;
    // The last exchange's reply: whether the connection was lost on the way.
    CommandReply reply;
};

// Sends one owed command and strikes it off unless it waits. Sent `again` (not right after the
// action that owes it), a "Not played" mark is not sent over a result the table entered
// meanwhile: it is struck off as taken.
OwedSendResult SendOwedScoreCommand(OwedStationCommands& owed, const OwedScoreCommand& command,
                                    bool again);

// Sends every command the open session still owes the base station, in order, while one is
// connected; stops at the first that waits. How many still wait. Failures of the session file to
// strike one off leave it owed; they reach the caller.
int SendOwedStationCommands();

} // namespace tally
