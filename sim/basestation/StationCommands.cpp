// The station's answers to the command set, on its small state model: tables per section
// with their rounds and settings, the record queue, battery, channel and region. A command
// that is not here is answered kUnknownCommand; setCommand() adds more.

#include "basestation/BaseStation.h"

#include "link/Framing.h"

#include <iterator>

namespace tally::sim {

namespace {

using Table = BaseStation::Table;

Reply withData(Bytes data) {
    const auto code = static_cast<uint8_t>(kLengthOffset + data.size());
    return {code, std::move(data)};
}

// Runs `action` on the table addressed right after the command code; kNotFound without it.
template <typename Action>
Reply onTable(BaseStation& station, const Bytes& command, Action action) {
    const auto found = station.tables().find(station.tableAt(command, 1));
    if (found == station.tables().end())
        return {kNotFound, {}};
    return action(found->second, 1 + station.addressSize());
}

} // namespace

void BaseStation::registerStandardCommands() {
    setCommand(0, [](BaseStation& s, const Bytes&) { return withData(s.firmwareReply()); });
    setCommand(1, [](BaseStation&, const Bytes&) { return Reply{kDone, {}}; });
    setCommand(3, [](BaseStation& s, const Bytes&) {
        s.clearMemory();
        return Reply{kDone, {}};
    });
    // The read request peeks at the oldest record; the acknowledge removes it.
    setCommand(4, [](BaseStation& s, const Bytes&) {
        return s.records().empty() ? Reply{kDone, {}} : withData(s.records().front());
    });
    setCommand(22, [](BaseStation& s, const Bytes&) {
        if (!s.records().empty())
            s.records().pop_front();
        return Reply{kDone, {}};
    });
    setCommand(5, [](BaseStation& s, const Bytes& command) {
        const TableKey key = s.tableAt(command, 1);
        if (s.tables().count(key))
            return Reply{kTableExists, {}};
        if (static_cast<int>(s.tables().size()) >= s.options().tableCapacity)
            return Reply{kMemoryFull, {}};
        s.tables()[key] = Table{};
        return Reply{kDone, {}};
    });
    setCommand(6, [](BaseStation& s, const Bytes& command) {
        return Reply{s.tables().erase(s.tableAt(command, 1)) ? kDone : kNotFound, {}};
    });
    setCommand(7, [](BaseStation& s, const Bytes& command) {
        if (command.size() < 2)
            return Reply{kUnknownCommand, {}};
        if (command[1] >= s.tables().size())
            return Reply{kNotFound, {}};
        const TableKey key = std::next(s.tables().begin(), command[1])->first;
        return withData(EncodeTableAddress(key.first, key.second, s.protocol()));
    });
    for (const uint8_t code : {uint8_t(8), uint8_t(9)}) {
        setCommand(code, [code](BaseStation& s, const Bytes& command) {
            return onTable(s, command, [code](Table& table, size_t) {
                table.active = code == 8;
                return Reply{kDone, {}};
            });
        });
    }
    setCommand(10, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [](Table& table, size_t) { return withData({table.status}); });
    });
    setCommand(11, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [](Table& table, size_t) {
            if (!table.loggedOn)
                return Reply{kNotLoggedOn, {}};
            table.loggedOn = false;
            return Reply{kDone, {}};
        });
    });
    // Settings: the address, one byte 0, then the settings bytes.
    setCommand(12, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [&command](Table& table, size_t next) {
            if (command.size() < next + 1)
                return Reply{kUnknownCommand, {}};
            table.settings.assign(command.begin() + static_cast<long>(next) + 1, command.end());
            return Reply{kDone, {}};
        });
    });
    // Round data: the address, the round, the pair bytes, (packet protocol: one byte 0,) the
    // boards.
    setCommand(14, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [&](Table& table, size_t next) {
            const size_t boards = next + 4 + (s.options().packetProtocol ? 1 : 0);
            if (command.size() < boards)
                return Reply{kUnknownCommand, {}};
            Round& round = table.rounds[command[next]];
            round.pairs = JoinHighParts(command[next + 1], command[next + 2], command[next + 3],
                                        s.protocol());
            round.boards.assign(command.begin() + static_cast<long>(boards), command.end());
            return Reply{kDone, {}};
        });
    });
    // Deletes the rounds from the one given on.
    setCommand(15, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [&command](Table& table, size_t next) {
            if (command.size() < next + 1)
                return Reply{kUnknownCommand, {}};
            const auto first = table.rounds.lower_bound(command[next]);
            if (first == table.rounds.end())
                return Reply{kNoRoundData, {}};
            table.rounds.erase(first, table.rounds.end());
            return Reply{kDone, {}};
        });
    });
    setCommand(18,
               [](BaseStation& s, const Bytes&) { return withData({s.options().batteryLevel}); });
    setCommand(20, [](BaseStation& s, const Bytes& command) {
        if (command.size() == 1)
            return withData({s.m_options.channel, s.m_options.region});
        if (command.size() != 3)
            return Reply{kUnknownCommand, {}};
        s.m_options.channel = command[1];
        s.m_options.region = command[2];
        return Reply{kDone, {}};
    });
}

} // namespace tally::sim
