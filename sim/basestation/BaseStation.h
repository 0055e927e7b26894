#pragma once

#include "basestation/PtyStation.h"
#include "link/Bytes.h"
#include "link/WireEncodings.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tally::sim {

// What can go wrong on the base station's side of the line. Each fault starts at the k-th
// byte the station receives after it was injected.
enum class FaultKind {
    DropByte,        // the byte is lost on the way in: not seen, not answered
    MuteAnswer,      // the byte is handled but its answer is lost
    ReplaceAnswer,   // the byte is answered by `value` instead
    ExtraAnswer,     // the answer is followed by one more byte
    CorruptChecksum, // the next response checksum sent is wrong
    ForceResponse,   // the next command is answered by the code `value` (with zero data bytes
                     // when the code announces data) instead of being executed
    Reset,           // the station restarts: the byte is lost and its memory cleared
    PortGone,        // the port goes away: nothing is answered any more
};

struct Fault {
    FaultKind kind = FaultKind::DropByte;
    int atByte = 1;    // 1: the next byte received
    int count = 1;     // bytes, checksums or responses affected
    uint8_t value = 0; // the answer or response code that ReplaceAnswer or ForceResponse give
};

struct StationOptions {
    bool packetProtocol = true;
    // Firmware text: an optional type letter, major.minor and an optional build ("1.2.7").
    QString firmware = QStringLiteral("1.2.7");
    int protocolLevel = 5; // third byte of the firmware reply; -1 sends none
    uint8_t versionByte = 0x11;
    uint8_t communicationVersion = 0x11;
    QString deviceName = QStringLiteral("RFTMSERVER000001");
    int tableCapacity = 512;
    uint8_t batteryLevel = 8;
    uint8_t channel = 5;
    uint8_t region = 1;
};

// Thrown by a command handler for a command its layout does not fit; the station answers it
// kUnknownCommand.
struct MalformedCommand {};

struct Reply {
    uint8_t code = 7;
    Bytes data;
};

// Response codes of the station's own commands.
constexpr uint8_t kDone = 7;
constexpr uint8_t kMemoryFull = 8;
constexpr uint8_t kTableExists = 9;
constexpr uint8_t kNotFound = 10;
constexpr uint8_t kNoRoundData = 13;
constexpr uint8_t kNotLoggedOn = 15;
constexpr uint8_t kResetPending = 16;
constexpr uint8_t kHoldsResults = 19;
constexpr uint8_t kBadCheckByte = 4;   // asks for the command again
constexpr uint8_t kUnknownCommand = 6; // a code or a layout the station does not know

// The base station as the program sees it through the line: every byte it receives is
// answered by one byte (a frame's length byte by 1, its middle bytes by 2, its last by 3, the
// check byte by the response code, 0xC0 by the last code, 0xC1 by its checksum, 0xC2 on by
// the data bytes, 0 by 0), which serves the byte and the packet framing alike. After the
// version request 0x80 the station answers up to 16 name requests (85) with its device name
// and then ignores one byte; 0x40 gives the communication version.
class BaseStation final : public LineDevice {
public:
    using Command = std::function<Reply(BaseStation&, const Bytes&)>;
    using TableKey = std::pair<int, int>; // section code, table number

    struct Round {
        PairNumbers pairs;
        Bytes boards;
        std::map<int, ScoreBytes> scores; // by board: the results the terminals or program gave
    };
    struct Player {
        Bytes numberBytes; // two digits a byte, each as its value plus 1
        QString number;
        QString name;
    };
    struct Table {
        bool active = false;
        bool loggedOn = false;
        bool resetPending = false;
        uint8_t status = 0;
        int group = 0;
        Bytes settings;
        Bytes movementInfo; // the bytes after the address of command 30
        std::map<int, Round> rounds;
        std::map<int, Player> players; // by seat, 0 North to 3 West
        int playStep = 0;              // at play: 0 to log on, 1 to n the rounds, n + 1 to log off
    };
    // What the reset command erases.
    struct Memory {
        std::map<TableKey, Table> tables;
        std::deque<Bytes> records;
        std::map<std::pair<int, int>, Bytes> deals; // by group and board
        std::map<int, uint8_t> sectionWinners;      // by section byte as sent
        std::map<int, Bytes> scoreSettings;         // by group (0 in the byte protocol)
        std::optional<uint8_t> movementFlags;
    };

    explicit BaseStation(StationOptions options = {});

    // The answers to bytes received: usually one a byte, none while a fault swallows them.
    QByteArray receive(uint8_t byte);
    QByteArray receive(const QByteArray& bytes) override;

    void inject(const Fault& fault);
    bool portGone() const override { return m_portGone; }
    // Plugged in again: it answers from the next byte on, its queue and tables as they were.
    void lineReturned() override;

    // Adds or replaces the handler of a command code; later commands go here.
    void setCommand(uint8_t code, Command command);
    // The handler of a command code; empty when the station does not know the code.
    Command command(uint8_t code) const;

    const StationOptions& options() const { return m_options; }
    WireProtocol protocol() const;
    // The table address that starts at `position` of a command, in the station's protocol or
    // the one given; a command too short for it is answered kUnknownCommand.
    TableKey tableAt(const Bytes& command, size_t position) const;
    TableKey tableAt(const Bytes& command, size_t position, WireProtocol protocol) const;
    size_t addressSize() const { return m_options.packetProtocol ? 3 : 2; }

    // The state model.
    Memory& memory() { return m_memory; }
    std::map<TableKey, Table>& tables() { return m_memory.tables; }
    std::deque<Bytes>& records() { return m_memory.records; }
    // A record longer than one response can carry (62 bytes) is refused here, not when the
    // program reads it.
    void queueRecord(Bytes record);
    // Firmware chunks by block and chunk, the firmware broadcast and the automatic power-off
    // value: kept across a reset.
    std::map<std::pair<int, int>, Bytes>& firmwareChunks() { return m_firmwareChunks; }
    // The firmware broadcast: the cycles still to run (0 when none runs) and the position
    // within the current cycle (0 to 255). Each poll answers the state and then moves the
    // position on by `step`; a cycle that passes 255 ends, and the next starts at 0.
    struct Broadcast {
        int cyclesLeft = 0;
        int position = 0;
        int step = 128;
    };
    Broadcast broadcast;
    uint8_t autoPowerOff = 0;
    // Every command executed, code first, in order.
    const std::vector<Bytes>& executed() const { return m_executed; }
    Bytes firmwareReply() const;
    // The kind of base station its firmware text names (0 to 4).
    int serverType() const;
    // Clears what the station holds for the session, as the reset command does.
    void clearMemory();

    // The terminals at play: each time the read request finds the queue empty, every table that
    // is active and has rounds takes its next step, queued for the next pass: its terminal logs
    // on, enters a result for every board of its next round, and at the end logs off.
    void setPlaying(bool playing) { m_playing = playing; }
    bool playing() const { return m_playing; }
    void playNextStep();

private:
    enum class Mode { Idle, Frame, CheckByte, Identification, SkipOne };
    struct ArmedFault {
        Fault fault;
        long first = 0;
        int remaining = 0;
    };

    std::optional<uint8_t> answer(uint8_t byte);
    std::optional<uint8_t> answerIdle(uint8_t byte);
    Reply execute(const Bytes& command);
    void respond(const Reply& reply);
    bool windowActive(FaultKind kind) const;
    bool consume(FaultKind kind, uint8_t* value = nullptr);
    void registerStandardCommands();

    StationOptions m_options;
    std::map<uint8_t, Command> m_commands;
    Memory m_memory;
    std::map<std::pair<int, int>, Bytes> m_firmwareChunks;
    std::vector<Bytes> m_executed;
    std::vector<ArmedFault> m_faults;

    Mode m_mode = Mode::Idle;
    Bytes m_frame; // length byte and the command bytes so far
    int m_nameIndex = 0;
    long m_received = 0;
    bool m_portGone = false;
    bool m_playing = false;
    bool m_checksumAnswered = false;
    uint8_t m_lastCode = 0;
    Bytes m_lastData;
    uint8_t m_lastChecksum = 0;
};

} // namespace tally::sim
