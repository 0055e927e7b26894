// The station's answers to the command set, on its small state model: tables per section
// with their rounds, results, groups, players and settings, the record queue, deals, score
// settings, battery, channel and region. A command that is not here is answered
// kUnknownCommand; setCommand() adds more or replaces one.

#include "basestation/BaseStation.h"

#include "link/Framing.h"
#include "platform/Cp1252.h"

#include <iterator>

namespace tally::sim {

namespace {

using Table = BaseStation::Table;
using TableKey = BaseStation::TableKey;

constexpr size_t kPlayerNumberBytes = 8;
constexpr size_t kHandRecordBoardBytes = 16;

Reply withData(Bytes data) {
    const auto code = static_cast<uint8_t>(kLengthOffset + data.size());
    return {code, std::move(data)};
}

Reply done() {
    return {kDone, {}};
}

void requireSize(const Bytes& command, size_t minimum) {
    if (command.size() < minimum)
        throw MalformedCommand{};
}

// Runs `action` on the table addressed right after the command code; kNotFound without it.
template <typename Action>
Reply onTable(BaseStation& station, const Bytes& command, Action action) {
    const auto found = station.tables().find(station.tableAt(command, 1));
    if (found == station.tables().end())
        return {kNotFound, {}};
    return action(found->second, 1 + station.addressSize());
}

// The same for the commands that always carry the three-byte packet address.
template <typename Action>
Reply onPacketTable(BaseStation& station, const Bytes& command, Action action) {
    const auto found = station.tables().find(station.tableAt(command, 1, WireProtocol::Packet));
    if (found == station.tables().end())
        return {kNotFound, {}};
    return action(found->second, size_t{4});
}

bool holdsResults(BaseStation& station) {
    for (const auto& [key, table] : station.tables()) {
        for (const auto& [number, round] : table.rounds) {
            if (!round.scores.empty())
                return true;
        }
    }
    return false;
}

// Results of a round in blocks: the pairs (and, in the packet protocol, one byte 0), then one
// byte per board not played, or the board with bit 7, the contract and result bytes and, for
// every server type but 0, the lead byte.
Reply resultBlock(BaseStation& s, const Table& table, int roundNumber, int block) {
    const auto round = table.rounds.find(roundNumber);
    if (round == table.rounds.end())
        return {kNoRoundData, {}};
    const bool packet = s.options().packetProtocol;
    if (packet && round->second.scores.empty())
        return done();
    const PairBytes pairs =
        SplitHighParts(round->second.pairs.ns, round->second.pairs.ew, s.protocol());
    Bytes data{pairs.nsLow, pairs.ewLow, pairs.shared};
    if (packet)
        data.push_back(0);
    const size_t blockSize = !packet && s.serverType() == 0 ? 16 : 8;
    const Bytes& boards = round->second.boards;
    const uint8_t boardMask = packet ? 127 : 63;
    for (size_t i = block * blockSize; i < boards.size() && i < (block + 1) * blockSize; ++i) {
        const uint8_t board = boards[i];
        const auto score = round->second.scores.find(board);
        if (score == round->second.scores.end()) {
            data.push_back(board & boardMask);
            continue;
        }
        data.insert(data.end(), {static_cast<uint8_t>((board & boardMask) | 128),
                                 score->second.contract, score->second.result});
        if (s.serverType() != 0)
            data.push_back(score->second.lead);
    }
    return withData(std::move(data));
}

// Eight number bytes (two digits a byte, the first in the low half, each as its value plus 1;
// 0 ends the number), then the name in the Windows character set.
BaseStation::Player decodePlayer(const Bytes& command) {
    BaseStation::Player player;
    const auto nameStart = command.begin() + 4 + kPlayerNumberBytes;
    player.numberBytes.assign(command.begin() + 4, nameStart);
    bool ended = false;
    for (const uint8_t byte : player.numberBytes) {
        for (const int half : {byte & 15, byte >> 4}) {
            ended = ended || half == 0;
            if (!ended)
                player.number += QChar('0' + half - 1);
        }
    }
    player.name = FromCp1252(reinterpret_cast<const char*>(command.data()) + 4 + kPlayerNumberBytes,
                             static_cast<qsizetype>(command.end() - nameStart));
    return player;
}

} // namespace

void BaseStation::registerStandardCommands() {
    setCommand(0, [](BaseStation& s, const Bytes&) { return withData(s.firmwareReply()); });
    setCommand(1, [](BaseStation&, const Bytes&) { return done(); });
    setCommand(3, [](BaseStation& s, const Bytes&) {
        s.clearMemory();
        return done();
    });
    // The read request peeks at the oldest record; the acknowledge removes it.
    setCommand(4, [](BaseStation& s, const Bytes&) {
        if (!s.records().empty())
            return withData(s.records().front());
        if (s.playing())
            s.playNextStep();
        return done();
    });
    setCommand(22, [](BaseStation& s, const Bytes&) {
        if (!s.records().empty())
            s.records().pop_front();
        return done();
    });
    setCommand(5, [](BaseStation& s, const Bytes& command) {
        const TableKey key = s.tableAt(command, 1);
        if (s.tables().count(key))
            return Reply{kTableExists, {}};
        if (static_cast<int>(s.tables().size()) >= s.options().tableCapacity)
            return Reply{kMemoryFull, {}};
        s.tables()[key] = Table{};
        return done();
    });
    setCommand(6, [](BaseStation& s, const Bytes& command) {
        return Reply{s.tables().erase(s.tableAt(command, 1)) ? kDone : kNotFound, {}};
    });
    setCommand(7, [](BaseStation& s, const Bytes& command) {
        requireSize(command, 2);
        if (command[1] >= s.tables().size())
            return Reply{kNotFound, {}};
        const TableKey key = std::next(s.tables().begin(), command[1])->first;
        return withData(EncodeTableAddress(key.first, key.second, s.protocol()));
    });
    for (const uint8_t code : {uint8_t(8), uint8_t(9)}) {
        setCommand(code, [code](BaseStation& s, const Bytes& command) {
            return onTable(s, command, [code](Table& table, size_t) {
                table.active = code == 8;
                return done();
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
            return done();
        });
    });
    // Settings: the address, one byte 0, then the settings bytes.
    setCommand(12, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [&command](Table& table, size_t next) {
            requireSize(command, next + 5);
            table.settings.assign(command.begin() + static_cast<long>(next) + 1, command.end());
            return done();
        });
    });
    // Table data: the settings as they stand, ten bytes.
    setCommand(13, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [](Table& table, size_t) {
            Bytes data = table.settings;
            data.resize(10, 0);
            return withData(std::move(data));
        });
    });
    // Round data: the address, the round, the pair bytes, (packet protocol: one byte 0,) the
    // boards.
    setCommand(14, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [&](Table& table, size_t next) {
            const size_t boards = next + 4 + (s.options().packetProtocol ? 1 : 0);
            requireSize(command, boards);
            Round& round = table.rounds[command[next]];
            round.pairs = JoinHighParts(command[next + 1], command[next + 2], command[next + 3],
                                        s.protocol());
            round.boards.assign(command.begin() + static_cast<long>(boards), command.end());
            return done();
        });
    });
    // Deletes the rounds from the one given on.
    setCommand(15, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [&command](Table& table, size_t next) {
            requireSize(command, next + 1);
            const auto first = table.rounds.lower_bound(command[next]);
            if (first == table.rounds.end())
                return Reply{kNoRoundData, {}};
            table.rounds.erase(first, table.rounds.end());
            return done();
        });
    });
    // Results of a round, by block: the block is added to the table high byte in steps of 16
    // (packet protocol) or to the round in steps of 64 (byte protocol).
    setCommand(16, [](BaseStation& s, const Bytes& command) {
        const bool packet = s.options().packetProtocol;
        requireSize(command, packet ? 5 : 4);
        const int block = packet ? command[2] / 16 : command[3] / 64;
        const int round = packet ? command[4] : command[3] % 64;
        return onTable(s, command,
                       [&](Table& table, size_t) { return resultBlock(s, table, round, block); });
    });
    // A board's score: the round, the board, then the contract, result and (every server type
    // but 0) lead bytes; without them the score is erased.
    setCommand(17, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [&](Table& table, size_t next) {
            requireSize(command, next + 2);
            const auto round = table.rounds.find(command[next]);
            if (round == table.rounds.end())
                return Reply{kNoRoundData, {}};
            const int board = command[next + 1];
            const size_t scoreSize = s.serverType() == 0 ? 2 : 3;
            if (command.size() == next + 2) {
                round->second.scores.erase(board);
                return done();
            }
            if (command.size() != next + 2 + scoreSize)
                return Reply{kUnknownCommand, {}};
            round->second.scores[board] = {command[next + 2], command[next + 3],
                                           scoreSize == 3 ? command[next + 4] : uint8_t(0)};
            return done();
        });
    });
    setCommand(18,
               [](BaseStation& s, const Bytes&) { return withData({s.options().batteryLevel}); });
    setCommand(19, [](BaseStation& s, const Bytes& command) {
        return onTable(s, command, [](Table& table, size_t) {
            table.resetPending = true;
            return Reply{table.loggedOn ? kResetPending : kDone, {}};
        });
    });
    setCommand(20, [](BaseStation& s, const Bytes& command) {
        if (command.size() == 1)
            return withData({s.m_options.channel, s.m_options.region});
        if (command.size() != 3)
            return Reply{kUnknownCommand, {}};
        s.m_options.channel = command[1];
        s.m_options.region = command[2];
        return done();
    });
    // Score settings: byte protocol the maximum results plus 128 for grouped sections; packet
    // protocol per group the maximum results and the method byte. A change is refused while
    // the station holds results.
    setCommand(21, [](BaseStation& s, const Bytes& command) {
        const bool packet = s.options().packetProtocol;
        requireSize(command, packet ? 3 : 2);
        const int group = packet ? command[1] : 0;
        const Bytes values(command.begin() + (packet ? 2 : 1), command.end());
        auto& stored = s.memory().scoreSettings;
        const auto current = stored.find(group);
        if (holdsResults(s) && (current == stored.end() || current->second != values))
            return Reply{kHoldsResults, {}};
        stored[group] = values;
        return done();
    });
    // A deal by group (times 4 in the byte protocol) and board: 13 bytes, or 21 with the trick
    // table; without one the deal is erased.
    setCommand(23, [](BaseStation& s, const Bytes& command) {
        requireSize(command, 3);
        const int group = s.options().packetProtocol ? command[1] : command[1] / 4;
        const std::pair key{group, int(command[2])};
        if (command.size() == 3) {
            s.memory().deals.erase(key);
            return done();
        }
        if (command.size() != 16 && command.size() != 24)
            return Reply{kUnknownCommand, {}};
        s.memory().deals[key] = Bytes(command.begin() + 3, command.end());
        return done();
    });
    // A recorder gives its deals by index (group times 4, board, deal); a packet-protocol
    // station gives a group's boards as bits, or one deal.
    setCommand(24, [](BaseStation& s, const Bytes& command) {
        auto& deals = s.memory().deals;
        if (s.serverType() == 2) {
            requireSize(command, 3);
            const size_t index = command[1] * 256u + command[2];
            if (index >= deals.size())
                return Reply{kNotFound, {}};
            const auto& [key, deal] = *std::next(deals.begin(), static_cast<long>(index));
            Bytes data{static_cast<uint8_t>(key.first * 4), static_cast<uint8_t>(key.second)};
            data.insert(data.end(), deal.begin(), deal.begin() + 13);
            return withData(std::move(data));
        }
        if (!s.options().packetProtocol)
            return Reply{kUnknownCommand, {}};
        requireSize(command, 2);
        if (command.size() == 2) {
            Bytes bits(kHandRecordBoardBytes, 0);
            for (const auto& [key, deal] : deals) {
                if (key.first == command[1] && key.second < 128)
                    bits[key.second / 8] |= static_cast<uint8_t>(1 << (key.second % 8));
            }
            return withData(std::move(bits));
        }
        const auto deal = deals.find({command[1], command[2]});
        return deal == deals.end() ? Reply{kNotFound, {}} : withData(deal->second);
    });
    setCommand(25, [](BaseStation& s, const Bytes& command) {
        if (command.size() != 51)
            return Reply{kUnknownCommand, {}};
        s.firmwareChunks()[{command[1], command[2]}] = Bytes(command.begin() + 3, command.end());
        return done();
    });
    setCommand(26, [](BaseStation& s, const Bytes& command) {
        auto& state = s.broadcast;
        if (command.size() == 1) {
            const Bytes answer{static_cast<uint8_t>(state.cyclesLeft),
                               static_cast<uint8_t>(state.position)};
            if (state.cyclesLeft > 0) {
                state.position += state.step;
                if (state.position > 255) {
                    state.position = 0;
                    --state.cyclesLeft;
                }
            }
            return withData(answer);
        }
        state.cyclesLeft = command[1];
        state.position = 0;
        return done();
    });
    // The winners of a section, by the section byte as sent.
    setCommand(27, [](BaseStation& s, const Bytes& command) {
        requireSize(command, 2);
        auto& winners = s.memory().sectionWinners;
        if (command.size() == 2) {
            const auto found = winners.find(command[1]);
            return found == winners.end() ? Reply{kNotFound, {}} : withData({found->second});
        }
        winners[command[1]] = command[2];
        return done();
    });
    setCommand(28, [](BaseStation& s, const Bytes& command) {
        return onPacketTable(s, command, [&command](Table& table, size_t next) {
            if (command.size() == next)
                return withData({static_cast<uint8_t>(table.group)});
            table.group = command[next];
            return done();
        });
    });
    // A player: table low, seat x 16 + table high, section; then eight number bytes and the
    // name, or nothing, which erases the seat.
    setCommand(29, [](BaseStation& s, const Bytes& command) {
        requireSize(command, 4);
        const Bytes address{command[1], static_cast<uint8_t>(command[2] & 15), command[3]};
        const TableAddress table = DecodeTableAddress(address, WireProtocol::Packet);
        const auto found = s.tables().find({table.sectionCode, table.table});
        if (found == s.tables().end())
            return Reply{kNotFound, {}};
        const int seat = command[2] >> 4;
        if (command.size() == 4) {
            found->second.players.erase(seat);
            return done();
        }
        requireSize(command, 12);
        found->second.players[seat] = decodePlayer(command);
        return done();
    });
    setCommand(30, [](BaseStation& s, const Bytes& command) {
        return onPacketTable(s, command, [&command](Table& table, size_t next) {
            if (command.size() == next) {
                Bytes data = table.movementInfo;
                data.resize(4, 0);
                return withData(std::move(data));
            }
            table.movementInfo.assign(command.begin() + static_cast<long>(next), command.end());
            return done();
        });
    });
    setCommand(31, [](BaseStation& s, const Bytes& command) {
        if (command.size() == 1)
            return withData({s.autoPowerOff});
        s.autoPowerOff = command[1];
        return done();
    });
    setCommand(32, [](BaseStation& s, const Bytes& command) {
        requireSize(command, 2);
        s.memory().movementFlags = command[1];
        return done();
    });
}

} // namespace tally::sim
