#pragma once

#include "link/CommandExchange.h"
#include "link/WireEncodings.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tally {

// The base station's commands, one builder each: the builder lays out the command bytes (table
// addresses and pair numbers in the layout of `PacketMode`), exchanges them and decodes the
// reply. Every builder gives the reply (`CommandReply`), extended by what it decoded where it
// decodes something; `failed()` says that the command did not get its answer. A value that
// does not fit its byte raises the overflow error (6) before anything is sent.

// Commands that callers send themselves or recognise on the wire.
namespace CommandCode {
constexpr uint8_t ReadData = 4;         // the next queued record
constexpr uint8_t AcknowledgeData = 22; // drops the record just read from the queue
} // namespace CommandCode

// Response codes the callers act on; what each means belongs to the command.
namespace ResponseCode {
constexpr int Done = 7;             // also: nothing queued (4); no results (16, packet protocol)
constexpr int MemoryFull = 8;       // 5
constexpr int TableExists = 9;      // 5
constexpr int NotFound = 10;        // 6, 7, 11, 16: not found, or the end of the list
constexpr int NoRoundData = 13;     // 15, 16
constexpr int NotLoggedOn = 15;     // 11
constexpr int ResetPending = 16;    // 19: accepted, the terminal resets at its next contact
constexpr int HoldsResults = 19;    // 21: the grouping cannot change while results are held
constexpr int CorruptFirmware = 21; // 0
} // namespace ResponseCode

// A value the base station gave, with the reply that carried it. A reply without the value
// is a failed one.
struct ServerValue : CommandReply {
    int value = 0;
};

// 3: erases everything the base station holds for the session.
CommandReply ResetServerCommand();
// The reply to a confirmed reset (7 when the base station confirmed), or the empty reply (code
// 0) when the user did not confirm; with the report of the outcome for the caller's report
// window: "Server reset: OK", "Server reset: failed", or nothing when nothing was sent.
struct ServerReset : CommandReply {
    QString report;
};
// Asks the user twice (a question, then a random number to type back) and resets the base
// station. The outcome goes to the program log.
ServerReset ResetServerWithConfirmation();

// 5: 7 added, 8 memory full, 9 the table is already there.
CommandReply AddTableCommand(int sectionCode, int table);
// 6: 7 deleted, 10 not there.
CommandReply DeleteTableCommand(int sectionCode, int table);

struct ServerTableEntry {
    int sectionCode = 0;
    int table = 0;
    int reserved = 0; // left 0
    bool operator==(const ServerTableEntry&) const = default;
};
// The reply that ended the list, and the tables found until then.
struct ServerTableList : CommandReply {
    std::vector<ServerTableEntry> tables;
    bool empty = false; // the base station returned no table at all
};
// 7: the tables the base station holds, asked index by index (only index 0 with `firstOnly`).
// `tablesFound`, when given, hears the count of the tables found so far after each one. A reply
// that is neither a table address nor the end of the list ends it with a message, as a failed
// one.
ServerTableList GetServerTables(bool firstOnly, const std::function<void(int)>& tablesFound = {});

// 8 (true) or 9 (false).
CommandReply SetTableActiveCommand(int sectionCode, int table, bool active);
struct TableStatus : CommandReply {
    // 0 to 3 when the reply carried a status (the packet protocol never gives 1).
    std::optional<int> status;
};
// 10: the table's status; 10 when the table is not there.
TableStatus GetTableStatusCommand(int sectionCode, int table);
// 11: 7, 10 or 15 (not logged on).
CommandReply LogOffTableCommand(int sectionCode, int table);
// 12: the terminal settings, 4 bytes, or 10 for a second-generation base station (fewer than 4
// raise the subscript error).
CommandReply SendTableSettingsCommand(const Bytes& settings, int sectionCode, int table);
// 13: the table's data bytes are the caller's to read.
CommandReply GetTableInfoCommand(int sectionCode, int table);

struct RoundDataCommand {
    int sectionCode = 0;
    int table = 0;
    int round = 0;
    int nsPair = 0;
    int ewPair = 0;
    bool withoutBoards = false; // a round without play: only the header goes
    int firstBoard = 0;
    int lastBoard = 0;
    // Boards separated by ","; parts worth 0 or nothing are skipped. Used in place of the range
    // when not empty.
    QString boardList;
};
struct RoundDataReply : CommandReply {
    int boardCount = 0; // the boards sent
};
// 14: one round of a table's movement with its boards.
RoundDataReply SendRoundDataCommand(const RoundDataCommand& round);
// How many boards one round's command 14 of that table can carry.
int RoundDataBoardRoom(const RoundDataCommand& round);
// 15: deletes the rounds from `firstRound` on; 13 when there are none.
CommandReply DeleteRoundsFromCommand(int sectionCode, int table, int firstRound);

// One board of a round as the base station holds it.
struct TableResultRecord {
    int board = 0;
    bool played = false;
    int nsPair = 0;
    int ewPair = 0;
    ScoreTexts score;
    int declaringPair = 0;
    int pairMarker = 0; // 1 when the result was given for a pair (server types 3 and 4)
};
// The last reply, and the records of all blocks. A reply that carries too few bytes for what
// it announces is a failed one; nothing collected is given then.
struct TableResults : CommandReply {
    std::vector<TableResultRecord> records;
    bool notFound = false;  // no such table or no data for that round
    bool noResults = false; // the base station holds nothing for that round
};
// 16: the boards of one round of a table, read block by block.
TableResults GetTableResults(int sectionCode, int table, int round);

// 17: with a score, stores the three score bytes for the board (server type 0 sends no lead
// byte, type 2 only the lead byte's declarer bit); without one, erases the board's score.
CommandReply UpdateScoreCommand(bool withScore, int sectionCode, int table, int round, int board,
                                const ScoreBytes& score = {});

// 18: the battery level, 0 to 7 in sevenths, 8 on the mains adaptor.
ServerValue GetBatteryLevelCommand();
// 19: 7 or 16 accepted.
CommandReply ResetTerminalCommand(int sectionCode, int table);

struct ChannelRegion : CommandReply {
    int channel = 0; // read, or sent
    int region = 0;
};
// 20: reads the channel and region bytes (a reply without both is a failed one), or sets them:
// the current channel and region are read first (two reads), -1 keeps the current value, and
// nothing is sent when a read failed.
ChannelRegion ChannelRegionCommand(bool read, int channel = -1, int region = -1);

struct ScoreSettings {
    bool groupSections = false; // byte protocol
    int maxResults = 0;
    int group = 0; // packet protocol
    bool withMethod = false;
    int scoreMethod = 1;     // 1 match points, 2 IMPs, 3 cross-IMPs, 4 cross-IMPs
    int impExtremeScore = 0; // 0 to 2
    int crossImpMethod = 0;  // 0 or 1
    int averagePlus = 0;     // 3 adds 1 to the method byte of IMPs and cross-IMPs
};
// The method byte of a score setting: 0 for match points; IMPs 8, 12 or 14 by the
// extreme-score value; cross-IMPs (3) 4 or 6 by their method; 4 gives 2; plus 1 for an
// average-plus value of 3 except for match points.
uint8_t ScoreMethodByte(const ScoreSettings& settings);
// 21: 7 done, 19 the base station holds results.
CommandReply ScoreSettingCommand(const ScoreSettings& settings);

// 22: removes the record last read with the read request (4) from the queue. Never sent twice
// by the exchange: a lost answer gives a reply with the outcome unknown.
CommandReply AcknowledgeDataCommand();

// 23: with a deal (13 bytes, or 21 with the trick table), stores the board's deal; without
// one, erases it.
CommandReply SendHandRecordCommand(bool sendDeal, int group, int board, const Bytes& deal = {});
// 24: a recorder (server type 2) by index; otherwise, in the packet protocol, a group's board
// list (board 0) or one deal. A byte-protocol base station of another type has no such query:
// nothing is sent and the reply is a failed one with the byte protocol's failure code.
CommandReply GetHandRecordCommand(int index, int group, int board);

// 25: one chunk of 48 firmware bytes (another count raises the invalid-argument error).
CommandReply SendFirmwareChunkCommand(int block, int chunk, const Bytes& firmware);
// 26
CommandReply FirmwareTransmitCommand(int value, bool queryOnly);
// 27: the section's winners (one-winner or two-winner movement); the query leaves it out.
CommandReply SectionWinnersCommand(int sectionCode, bool oneWinner, bool queryOnly);
// 28: sets the table's group, or asks for it with group 0 (the group is the first data byte).
CommandReply TableGroupCommand(int sectionCode, int table, int group);
// 29: a player's number (up to 16 digits, two a byte) and name (cut to 18 characters, in the
// Windows character set) for a seat (0 North, 1 East, 2 South, 3 West); both empty erase.
CommandReply SendPlayerCommand(int sectionCode, int table, int seat, const QString& number,
                               const QString& name);
// The frame of command 29.
Bytes PlayerCommandBytes(int sectionCode, int table, int seat, const QString& number,
                         const QString& name);

struct MovementInfo {
    int mode = 0; // -1 asks; 0 sends; any other value sends the bytes after the address as 0
    int sectionCode = 0;
    int table = 0;
    int nsPair = 0;
    int ewPair = 0;
    bool rawForm = false; // the two pair values and two further bytes, one byte each
    int further1 = 0;
    int further2 = 0;
};
// 30: the movement parameters of a table.
CommandReply SendMovementInfoCommand(const MovementInfo& info);

// 31: reads the automatic power-off value (`value` receives the first data byte; a reply
// without it is a failed one and leaves `value` as it was) or sets it.
CommandReply AutoPowerOffCommand(bool read, int& value);
// 32: bit 0 pairs move across the field, bit 1 EW return home.
CommandReply MovementFlagsCommand(bool pairsMoveAcrossField, bool ewReturnHome);

} // namespace tally
