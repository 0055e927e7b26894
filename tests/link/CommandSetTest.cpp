// Every command of the command set against the simulator, in both framings: the bytes that
// reach the base station and what the builder makes of the reply.

#include "LinkFixture.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

#include <QLabel>
#include <functional>
#include <gmock/gmock.h>

using namespace tally;
using sim::FaultKind;

namespace {

// Section 2, table 300: the address 10, 44 in the byte protocol and 44, 1, 1 in the packet
// protocol.
constexpr int kSection = 2;
// 300 does not fit in one byte: it is 256 + 44. The addresses below therefore carry 44 plus a high
// part, which a table number under 256 would leave untested.
constexpr int kTable = 300;

// Thirteen bytes, a length the deal command accepts; a deal of two bytes raises InvalidArgument
// further down.
const Bytes kDeal = {0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B};

// The cases change the station's tables and memory, so useLoadedStation is called again wherever a
// known starting state is needed. The protocol and the server type follow from the station options
// chosen there.
class CommandSet : public LinkTest {
protected:
    // A station of the protocol holding section 2 table 300, round 1 for pairs 3 and 4 on
    // boards 1 to 3. Packet: second generation (1.2.7); byte: first generation (1.0).
    void useLoadedStation(bool packet) {
        useStation(packet ? sim::StationOptions{} : ByteStationOptions());
        sim::BaseStation::Table table;
        table.rounds[1].pairs = {3, 4};
        // Boards are listed but no scores are stored, so the round exists without results. Cases
        // that need a played board add its score themselves.
        table.rounds[1].boards = {1, 2, 3};
        station().tables()[{kSection, kTable}] = table;
    }
    // The index operator creates the table when the station has none, and tests that start a bare
    // station rely on this to set up a round. The reference belongs to the current station, so
    // fetch it again after switching stations.
    sim::BaseStation::Table& table() { return station().tables()[{kSection, kTable}]; }
};

// What a case works on: the station, its table 300 of section 2, and the protocol.
struct Scene {
    // Both references point into the simulator. A command that removes tables, such as reset or
    // delete, ends the life of the table reference, so those cases look only at the station or at
    // the response codes afterwards.
    sim::BaseStation& station;
    sim::BaseStation::Table& table;
    bool packet;
};

// One command with its expected bytes in each framing. The frame is compared with the last command
// the station executed, so a run function that sends several must finish with the one described
// here.
struct FrameCase {
    const char* name;
    Bytes byteFrame;
    Bytes packetFrame;
    // Runs the builder and checks what it made of the reply.
    std::function<void(const Scene&)> run;
};

} // namespace

TEST_F(CommandSet, EachCommandsFrameAndReplyInBothFramings) {
    // The bytes count up from 0 to 47, so a shifted, reordered or shortened chunk would differ
    // from the expected one. The vector must outlive the case table, since the chunk case captures
    // it by reference.
    Bytes chunk(48);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<uint8_t>(i);
    // The command number and the two chunk indexes, followed by the 48 data bytes, 51 in all. Both
    // framings use this same frame.
    Bytes chunkByte{25, 1, 2};
    chunkByte.insert(chunkByte.end(), chunk.begin(), chunk.end());
    // The byte protocol sends the group times 4, so group 3 becomes 12. The packet frame below
    // carries the 3 unchanged, and the board number 5 is the same in both.
    Bytes dealByte{23, 12, 5};
    dealByte.insert(dealByte.end(), kDeal.begin(), kDeal.end());
    Bytes dealPacket{23, 3, 5};
    dealPacket.insert(dealPacket.end(), kDeal.begin(), kDeal.end());

    const FrameCase cases[] = {
        {"0 firmware",
         {0},
         {0},
         [](const Scene& s) {
             const FirmwareReply firmware = GetServerFirmwareVersion();
             EXPECT_EQ(firmware.version.text, s.packet ? "1.2.7" : "1.0");
             // Codes above 64 announce data bytes: 64 plus their number. The ten settings bytes
             // further down are thus answered with 74 and the thirteen deal bytes with 77, while
             // small codes such as 7, 9 or 10 are plain outcomes.
             EXPECT_EQ(firmware.responseCode, s.packet ? 67 : 65);
             // The byte station sends no protocol level.
             EXPECT_EQ(firmware.version.protocolLevel, s.packet ? std::optional(5) : std::nullopt);
         }},
        {"3 reset",
         {3},
         {3},
         [](const Scene& s) {
             EXPECT_EQ(ResetServerCommand().responseCode, 7);
             // Reset drops the tables themselves, not just their rounds, so the table reference of
             // the scene may not be used after the call.
             EXPECT_TRUE(s.station.tables().empty());
         }},
        {"5 add table",
         {5, 10, 45},
         {5, 45, 1, 1},
         [](const Scene& s) {
             // Table 300 is already loaded, so 301 is added, which turns the low address byte into
             // 45. The second, identical call shows that a duplicate is answered with 9 and not
             // accepted again.
             EXPECT_EQ(AddTableCommand(kSection, kTable + 1).responseCode, 7);
             EXPECT_EQ(AddTableCommand(kSection, kTable + 1).responseCode, 9);
             EXPECT_TRUE(s.station.tables().count({kSection, kTable + 1}));
         }},
        {"6 delete table",
         {6, 10, 44},
         {6, 44, 1, 1},
         [](const Scene&) {
             // The first call removes the table, and the second finds none and gets 10. Both send
             // the same frame, so it does not matter for the comparison which of them came last.
             EXPECT_EQ(DeleteTableCommand(kSection, kTable).responseCode, 7);
             EXPECT_EQ(DeleteTableCommand(kSection, kTable).responseCode, 10);
         }},
        {"7 table list",
         {7, 1},
         {7, 1},
         [](const Scene&) {
             // The station holds one table, found at index 0. The builder goes on to index 1 to
             // learn that the list has ended, which is why the expected last frame is 7, 1.
             const ServerTableList list = GetServerTables(false);
             EXPECT_FALSE(list.empty);
             EXPECT_EQ(list.tables, (std::vector<ServerTableEntry>{{kSection, kTable, 0}}));
         }},
        {"8 table active",
         {8, 10, 44},
         {8, 44, 1, 1},
         [](const Scene& s) {
             // The flag selects the command number, 8 to activate and 9 to deactivate. It is not
             // sent as a data byte.
             EXPECT_EQ(SetTableActiveCommand(kSection, kTable, true).responseCode, 7);
             EXPECT_TRUE(s.table.active);
         }},
        {"9 table inactive",
         {9, 10, 44},
         {9, 44, 1, 1},
         [](const Scene& s) {
             // Set beforehand, so that the check below sees a real change and not a flag that was
             // already false.
             s.table.active = true;
             EXPECT_EQ(SetTableActiveCommand(kSection, kTable, false).responseCode, 7);
             EXPECT_FALSE(s.table.active);
         }},
        {"10 table status",
         {10, 10, 44},
         {10, 44, 1, 1},
         [](const Scene& s) {
             // The packet protocol reports the upper four bits, so 0x30 gives 3. The byte protocol
             // yields no status for this value, although the reply itself arrives with code 65.
             s.table.status = 0x30;
             const TableStatus status = GetTableStatusCommand(kSection, kTable);
             EXPECT_EQ(status.responseCode, 65);
             EXPECT_EQ(status.status, s.packet ? std::optional(3) : std::nullopt);
         }},
        {"11 log off",
         {11, 10, 44},
         {11, 44, 1, 1},
         [](const Scene& s) {
             // Nobody is logged on at first, which is answered with 15. The same frame gets 7 once
             // the table is marked as logged on.
             EXPECT_EQ(LogOffTableCommand(kSection, kTable).responseCode, 15);
             s.table.loggedOn = true;
             EXPECT_EQ(LogOffTableCommand(kSection, kTable).responseCode, 7);
         }},
        {"12 settings",
         {12, 10, 44, 0, 9, 8, 7, 6},
         {12, 44, 1, 1, 0, 9, 8, 7, 6},
         [](const Scene& s) {
             // Five settings are passed but four go out, after a 0: the trailing 5 is dropped. The
             // station stores the four values without that leading 0.
             EXPECT_EQ(SendTableSettingsCommand({9, 8, 7, 6, 5}, kSection, kTable).responseCode, 7);
             EXPECT_EQ(s.table.settings, (Bytes{9, 8, 7, 6}));
         }},
        {"13 table data",
         {13, 10, 44},
         {13, 44, 1, 1},
         [](const Scene& s) {
             s.table.settings = {20, 1, 2, 146, 189, 47, 16, 0, 24, 0};
             const CommandReply reply = GetTableInfoCommand(kSection, kTable);
             EXPECT_EQ(reply.responseCode, 74);
             // The byte at index 8 is 24, which is 16 + 8, so the bit worth 16 is set and must
             // survive the trip through the reply.
             EXPECT_EQ(reply.data.at(8) & 16, 16);
         }},
        {"14 round data",
         {14, 10, 44, 2, 3, 4, 0, 1, 3, 5},
         {14, 44, 1, 1, 2, 3, 4, 0, 0, 1, 3, 5},
         [](const Scene& s) {
             RoundDataCommand round;
             round.sectionCode = kSection;
             round.table = kTable;
             round.round = 2;
             round.nsPair = 3;
             round.ewPair = 4;
             round.firstBoard = 7;
             round.lastBoard = 9;
             // The list takes precedence over the range 7 to 9 set just above. Its empty entry and
             // its 0 are skipped, so boards 1, 3 and 5 go out and the count is 3.
             round.boardList = "1,3,,0,5";
             const RoundDataReply reply = SendRoundDataCommand(round);
             EXPECT_EQ(reply.responseCode, 7);
             EXPECT_EQ(reply.boardCount, 3);
             EXPECT_EQ(s.table.rounds[2].boards, (Bytes{1, 3, 5}));
         }},
        {"15 delete rounds",
         {15, 10, 44, 1},
         {15, 44, 1, 1, 1},
         [](const Scene& s) {
             // Deleting from round 1 on removes everything the loaded table has. Repeating it
             // finds no round and is answered with 13.
             EXPECT_EQ(DeleteRoundsFromCommand(kSection, kTable, 1).responseCode, 7);
             EXPECT_TRUE(s.table.rounds.empty());
             EXPECT_EQ(DeleteRoundsFromCommand(kSection, kTable, 1).responseCode, 13);
         }},
        {"16 results",
         {16, 10, 44, 1},
         {16, 44, 1, 1, 1},
         [](const Scene& s) {
             // The server type that fits the station's firmware. It decides how a score is
             // encoded, so it must match the type the builder assumes when decoding the reply.
             const int type = s.packet ? 4 : 0;
             s.table.rounds[1].scores[2] =
                 EncodeScore({"4 H x", "+1", s.packet ? "SQ" : "", "", "N"}, 3, 3, type);
             // One stored score is enough to turn the reply into records. All three boards of the
             // round come back in order, the two without a score marked as not played.
             const TableResults results = GetTableResults(kSection, kTable, 1);
             EXPECT_FALSE(results.failed() || results.notFound || results.noResults);
             ASSERT_EQ(results.records.size(), 3u);
             const TableResultRecord& played = results.records[1];
             EXPECT_EQ(played.board, 2);
             EXPECT_TRUE(played.played);
             EXPECT_EQ(played.nsPair, 3);
             EXPECT_EQ(played.ewPair, 4);
             EXPECT_EQ(played.declaringPair, 3);
             // Type 0 has no lead byte, so the lead card is lost. The declarer's seat goes with
             // it, and N comes back as the pair NS.
             EXPECT_EQ(played.score, (ScoreTexts{"4 H x", "+1", s.packet ? "SQ" : "", "",
                                                 s.packet ? "N" : "NS"}));
             EXPECT_FALSE(results.records[0].played);
             EXPECT_EQ(results.records[2].board, 3);
         }},
        {"17 score",
         {17, 10, 44, 1, 2, 35, 194},
         {17, 44, 1, 1, 1, 2, 35, 194, 42},
         [](const Scene& s) {
             // Round 9 does not exist and is answered with 13. This refused call must come first,
             // because the expected frame belongs to round 1.
             EXPECT_EQ(UpdateScoreCommand(true, kSection, kTable, 9, 2, {35, 194, 42}).responseCode,
                       13);
             // Server type 0 sends no lead byte.
             EXPECT_EQ(UpdateScoreCommand(true, kSection, kTable, 1, 2, {35, 194, 42}).responseCode,
                       7);
             // The station stores three bytes per score. In the byte framing the third is not
             // transmitted and stays 0, while the packet framing delivers the 42.
             EXPECT_EQ(s.table.rounds[1].scores[2],
                       (ScoreBytes{35, 194, uint8_t(s.packet ? 42 : 0)}));
         }},
        {"17 erase",
         {17, 10, 44, 1, 2},
         {17, 44, 1, 1, 1, 2},
         [](const Scene& s) {
             // An erase frame ends after the board number, with no score bytes. The entry must
             // exist first, or the empty map below would prove nothing.
             s.table.rounds[1].scores[2] = {35, 194, 42};
             EXPECT_EQ(UpdateScoreCommand(false, kSection, kTable, 1, 2).responseCode, 7);
             EXPECT_TRUE(s.table.rounds[1].scores.empty());
         }},
        {"18 battery",
         {18},
         {18},
         [](const Scene&) {
             const ServerValue battery = GetBatteryLevelCommand();
             EXPECT_FALSE(battery.failed());
             EXPECT_EQ(battery.value, 8);
         }},
        {"19 reset terminal",
         {19, 10, 44},
         {19, 44, 1, 1},
         [](const Scene& s) {
             s.table.loggedOn = true;
             // A logged-on table is answered with 16 instead of 7, and the simulator notes the
             // reset as pending.
             EXPECT_EQ(ResetTerminalCommand(kSection, kTable).responseCode, 16);
             EXPECT_TRUE(s.table.resetPending);
         }},
        {"20 read channel and region",
         {20},
         {20},
         [](const Scene&) {
             const ChannelRegion read = ChannelRegionCommand(true);
             EXPECT_EQ(read.responseCode, 66);
             EXPECT_EQ(read.channel, 5);
             EXPECT_EQ(read.region, 1);
         }},
        {"20 set channel",
         {20, 7, 1},
         {20, 7, 1},
         [](const Scene& s) {
             // A region of -1 means keep the current one. The builder takes the 1 it has read from
             // the station and sends it along with the new channel 7, giving 20, 7, 1.
             EXPECT_EQ(ChannelRegionCommand(false, 7, -1).responseCode, 7);
             EXPECT_EQ(s.station.options().channel, 7);
             // The current channel and region were read first.
             const auto& executed = s.station.executed();
             EXPECT_THAT(executed[executed.size() - 2], testing::ElementsAre(20));
             EXPECT_THAT(executed[executed.size() - 3], testing::ElementsAre(20));
         }},
        {"21 score settings",
         {21, 139},
         {21, 3, 11, 13},
         [](const Scene& s) {
             // These settings yield the method byte 13, the last byte of the packet frame. The
             // byte frame has a single data byte and no room for the group or the method.
             ScoreSettings settings;
             settings.groupSections = true;
             settings.maxResults = 10;
             settings.group = 3;
             settings.withMethod = true;
             settings.scoreMethod = 2;
             settings.impExtremeScore = 1;
             settings.averagePlus = 3;
             EXPECT_EQ(ScoreSettingCommand(settings).responseCode, 7);
             // A change while the station holds results is refused.
             s.table.rounds[1].scores[1] = {35, 194, 42};
             // Only this value differs from the settings accepted before. With a result now
             // stored, the change is answered with 19.
             settings.maxResults = 11;
             EXPECT_EQ(ScoreSettingCommand(settings).responseCode, 19);
         }},
        {"22 acknowledge",
         {22},
         {22},
         [](const Scene& s) {
             // Acknowledging removes the record waiting at the station, so one is queued for the
             // command to act on.
             s.station.queueRecord({1, 2, 3});
             EXPECT_EQ(AcknowledgeDataCommand().responseCode, 7);
             EXPECT_TRUE(s.station.records().empty());
         }},
        {"23 deal", dealByte, dealPacket,
         [](const Scene& s) {
             EXPECT_EQ(SendHandRecordCommand(true, 3, 5, kDeal).responseCode, 7);
             EXPECT_EQ((s.station.memory().deals[{3, 5}]), kDeal);
         }},
        {"24 deal query",
         dealByte,
         {24, 3, 5},
         [](const Scene& s) {
             // The deal is stored first, so that the packet query has something to return. In the
             // byte protocol the query does not reach the station, so the last executed command is
             // still this deal, and its frame is the expected one.
             SendHandRecordCommand(true, 3, 5, kDeal);
             const CommandReply reply = GetHandRecordCommand(0, 3, 5);
             // A byte-protocol station other than the recorder has no such query.
             EXPECT_EQ(reply.responseCode, s.packet ? 77 : 3);
             EXPECT_EQ(reply.data, s.packet ? kDeal : Bytes{});
         }},
        {"25 firmware chunk", chunkByte, chunkByte,
         [&chunk](const Scene& s) {
             EXPECT_EQ(SendFirmwareChunkCommand(1, 2, chunk).responseCode, 7);
             EXPECT_EQ((s.station.firmwareChunks()[{1, 2}]), chunk);
         }},
        {"26 firmware broadcast",
         {26},
         {26},
         [](const Scene&) {
             // The first call starts five cycles, and the second, with the query flag set, reads
             // the progress. The expected frame, a bare 26, is that of the query.
             EXPECT_EQ(FirmwareTransmitCommand(5, false).responseCode, 7);
             EXPECT_EQ(FirmwareTransmitCommand(0, true).data,
                       (Bytes{5, 0})); // cycles left, position in the cycle
         }},
        {"27 section winners",
         {27, 2, 1},
         {27, 1, 1},
         [](const Scene&) {
             // The byte frame carries the section as it is, 2, while the packet frame counts
             // sections from 0 and carries 1.
             EXPECT_EQ(SectionWinnersCommand(kSection, false, false).responseCode, 7);
         }},
        {"28 table group",
         {28, 44, 1, 1},
         {28, 44, 1, 1},
         [](const Scene& s) {
             // Group 6 is set, then a group of 0 asks for the current value. The query has no
             // group byte, so the expected frame ends with the address. Commands 28, 29 and 30 use
             // the packet address in both framings.
             EXPECT_EQ(TableGroupCommand(kSection, kTable, 6).responseCode, 7);
             EXPECT_EQ(s.table.group, 6);
             EXPECT_THAT(TableGroupCommand(kSection, kTable, 0).data, testing::ElementsAre(6));
         }},
        {"29 player",
         {29, 44, 33, 1, 0x32, 0x54, 0x06, 0, 0, 0, 0, 0, 'A', 'n', 'n'},
         {29, 44, 33, 1, 0x32, 0x54, 0x06, 0, 0, 0, 0, 0, 'A', 'n', 'n'},
         [](const Scene& s) {
             // The seat shares a byte with the high part of the table: 2 * 16 + 1 = 33. Each digit
             // is sent as its value plus 1, the first in the low four bits, so "12" becomes 0x32
             // and a 0 marks an unused place. Eight bytes are reserved for the number, then the
             // name follows.
             EXPECT_EQ(SendPlayerCommand(kSection, kTable, 2, "12345", "Ann").responseCode, 7);
             EXPECT_EQ(s.table.players[2].number, "12345");
             EXPECT_EQ(s.table.players[2].name, "Ann");
         }},
        {"30 movement",
         {30, 44, 1, 1, 44, 17, 16},
         {30, 44, 1, 1, 44, 17, 16},
         [](const Scene& s) {
             // 300 and 17 are sent as low bytes 44 and 17. The third byte holds the high parts,
             // that of the first number in the upper four bits: 1 * 16 + 0 = 16.
             MovementInfo info{0, kSection, kTable, 300, 17};
             EXPECT_EQ(SendMovementInfoCommand(info).responseCode, 7);
             EXPECT_EQ(s.table.movementInfo, (Bytes{44, 17, 16}));
         }},
        {"31 power off",
         {31},
         {31},
         [](const Scene&) {
             int value = 32;
             EXPECT_EQ(AutoPowerOffCommand(false, value).responseCode, 7);
             // The argument serves as input and output. Clearing it ensures that the 32 checked
             // below comes from the station's reply and not from the earlier call.
             value = 0;
             EXPECT_EQ(AutoPowerOffCommand(true, value).responseCode, 65);
             EXPECT_EQ(value, 32);
         }},
        {"32 movement flags",
         {32, 2},
         {32, 2},
         [](const Scene& s) {
             // The second flag alone gives the value 2, in the frame as well as in the station's
             // memory.
             EXPECT_EQ(MovementFlagsCommand(false, true).responseCode, 7);
             EXPECT_EQ(s.station.memory().movementFlags, 2);
         }},
    };

    for (const bool packet : {false, true}) {
        for (const FrameCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (packet ? " (packet)" : " (byte)"));
            // Each case gets a freshly loaded station, since earlier ones may have deleted the
            // table, changed its scores or switched the channel.
            useLoadedStation(packet);
            // The scene is built after the station has been replaced, so its references belong to
            // the station this case talks to.
            c.run({station(), table(), packet});
            EXPECT_EQ(station().executed().back(), packet ? c.packetFrame : c.byteFrame);
        }
    }
}

// A reader keeps asking while blocks come back full. The packet protocol adds 16 per block to the
// byte after the low table byte, 1 then 17; the byte protocol adds 64 per block to the round, 1,
// 65, 129.
TEST_F(CommandSet, ResultsComeInBlocks) {
    struct Case {
        const char* name;
        sim::StationOptions options;
        int boards;
        std::vector<Bytes> requests; // every command 16 sent, in order
    };
    // Byte framing with firmware of server type 1. Its 17 boards take three requests, of 8, 8 and
    // 1 records, whereas type 0 fetches 16 records per request.
    sim::StationOptions typeOne = ByteStationOptions();
    typeOne.firmware = "a2.1";
    const Case cases[] = {
        // Eight records ask for a second block, which holds only the header.
        {"packet, 8 boards", {}, 8, {{16, 44, 1, 1, 1}, {16, 44, 17, 1, 1}}},
        {"packet, 9 boards", {}, 9, {{16, 44, 1, 1, 1}, {16, 44, 17, 1, 1}}},
        {"packet, 7 boards", {}, 7, {{16, 44, 1, 1, 1}}},
        // Server type 0 reads a second block of 16 only after a full first one.
        {"byte type 0, 16 boards", ByteStationOptions(), 16, {{16, 10, 44, 1}, {16, 10, 44, 65}}},
        {"byte type 0, 8 boards", ByteStationOptions(), 8, {{16, 10, 44, 1}}},
        {"byte type 1, 17 boards",
         typeOne,
         17,
         {{16, 10, 44, 1}, {16, 10, 44, 65}, {16, 10, 44, 129}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStation(c.options);
        sim::BaseStation::Round& round = station().tables()[{kSection, kTable}].rounds[1];
        // Pair 300 exceeds one byte, so the check on the last record also shows that the high part
        // of a pair number is read back.
        round.pairs = {300, 17};
        // The scores are placed straight into the simulator, so they have to be encoded for the
        // type its firmware implies.
        const int type = ServerTypeOf(c.options.firmware);
        for (int board = 1; board <= c.boards; ++board) {
            round.boards.push_back(static_cast<uint8_t>(board));
            round.scores[board] = EncodeScore({"3 NT", "-2", "H10", "", "W"}, 17, 300, type);
        }
        const TableResults results = GetTableResults(kSection, kTable, 1);
        // Fatal on purpose: the checks below use the last record and would be undefined on an
        // empty list.
        ASSERT_EQ(results.records.size(), static_cast<size_t>(c.boards));
        EXPECT_EQ(results.records.back().board, c.boards);
        EXPECT_EQ(results.records.back().nsPair, 300);
        EXPECT_EQ(results.records.back().score.result, "-2");
        std::vector<Bytes> requests;
        // The station's log covers every command it executed. Only the result requests, number 16,
        // are compared.
        for (const Bytes& command : station().executed()) {
            if (command[0] == 16)
                requests.push_back(command);
        }
        EXPECT_EQ(requests, c.requests);
    }
}

TEST_F(CommandSet, ResultRepliesWithoutRecords) {
    useLoadedStation(true);
    // Round 1 is there but has no score. That is reported as noResults, distinct from a round or a
    // table the station does not know, which gives notFound.
    TableResults results = GetTableResults(kSection, kTable, 1);
    EXPECT_TRUE(results.noResults); // the packet station answers 7
    EXPECT_TRUE(GetTableResults(kSection, kTable, 2).notFound);
    EXPECT_TRUE(GetTableResults(kSection, kTable + 1, 1).notFound);

    // A reply without data bytes, or an exchange that failed, is a failure, not an error.
    useLoadedStation(false);
    // The last argument is the response code the station is made to send. 8 is below 64, so no
    // data bytes come with it.
    inject(FaultKind::ForceResponse, 1, 1, 8);
    results = GetTableResults(kSection, kTable, 1);
    EXPECT_TRUE(results.failed());
    EXPECT_EQ(results.responseCode, 8);
    EXPECT_EQ(results.errorType, UnreadableReplyError);
    inject(FaultKind::ForceResponse, 1, 1, 66); // two data bytes: less than the header
    EXPECT_TRUE(GetTableResults(kSection, kTable, 1).failed());
    // The answer to the message has to be queued before the command runs, because the message
    // appears during the call.
    inject(FaultKind::PortGone, 1);
    tmtest::prompts().answerMessage(PromptResult::Ok); // the byte protocol reports the port
    results = GetTableResults(kSection, kTable, 1);
    EXPECT_TRUE(results.failed());
    EXPECT_TRUE(results.portDead);
    EXPECT_EQ(results.responseCode, kByteProtocolFailure);
}

// The station here is the fixture's own, which speaks the packet protocol, as the failure code
// shows. The value is passed by reference, and a failed read must leave the caller's 45 in place.
TEST_F(CommandSet, AReadWhoseEveryChecksumFailedChangesNothing) {
    inject(FaultKind::CorruptChecksum, 1, 6);
    int value = 45;
    const CommandReply reply = AutoPowerOffCommand(true, value);
    EXPECT_EQ(reply.responseCode, kPacketProtocolFailure);
    EXPECT_TRUE(reply.failed());
    EXPECT_EQ(value, 45);
}

// Sends a score through the builder and reads it back through the result query. This covers the
// encoding and the decoding together, which comparing frames alone would not.
TEST_F(CommandSet, AScoreSentIsReadBackForTheSameDeclarer) {
    struct Case {
        const char* firmware;
        ScoreTexts sent;
        bool nsDeclares;
        ScoreTexts readBack;
    };
    // NS pair 3, EW pair 4.
    const Case cases[] = {
        // A recorder keeps no lead card.
        {"c1.0", {"4 H x", "+1", "SQ", "", "N"}, true, {"4 H x", "+1", "", "", "N"}},
        {"c1.0", {"3 NT", "-2", "", "", "S"}, true, {"3 NT", "-2", "", "", "S"}},
        {"c1.0", {"2 S", "=", "D3", "", "E"}, false, {"2 S", "=", "", "", "E"}},
        {"c1.0", {"1 C", "=", "", "", "W"}, false, {"1 C", "=", "", "", "W"}},
        // A pair with a lead card is read back by the seat the pair bits name; without a
        // lead card the pair marker keeps the pair.
        {"1.2.0", {"4 S", "=", "SK", "", "EW"}, false, {"4 S", "=", "SK", "", "E"}},
        {"1.2.7", {"4 S", "=", "H10", "", "NS"}, true, {"4 S", "=", "H10", "", "N"}},
        {"1.2.7", {"4 S", "=", "", "", "EW"}, false, {"4 S", "=", "", "", "EW"}},
        {"1.2.0", {"PASS", "", "", "", "NS"}, true, {"PASS", "", "", "", "NS"}},
    };
    for (const bool packet : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sent.direction.toStdString() + " " + c.sent.leadCard.toStdString() +
                         " on " + c.firmware + (packet ? " (packet)" : " (byte)"));
            sim::StationOptions options = packet ? sim::StationOptions{} : ByteStationOptions();
            // The firmware decides the server type and with it the score layout. It replaces the
            // default of the options, so the same layouts run over both framings.
            options.firmware = c.firmware;
            useStation(options);
            sim::BaseStation::Round& round = table().rounds[1];
            round.pairs = {3, 4};
            round.boards = {1};
            // The pair that declares is passed next to the NS pair: 3 and 3 when NS declares, 4
            // and 3 when EW does. GetServerType depends on the station in use, so it may be called
            // only after the switch.
            const ScoreBytes bytes = EncodeScore(c.sent, c.nsDeclares ? 3 : 4, 3, GetServerType());
            ASSERT_EQ(UpdateScoreCommand(true, kSection, kTable, 1, 1, bytes).responseCode, 7);
            const TableResults results = GetTableResults(kSection, kTable, 1);
            ASSERT_EQ(results.records.size(), 1u);
            EXPECT_EQ(results.records[0].score, c.readBack);
            // Checked apart from the direction text, because the declaring pair must be right even
            // where the text comes back changed, as EW does when it returns as E.
            EXPECT_EQ(results.records[0].declaringPair, c.nsDeclares ? 3 : 4);
        }
    }
}

TEST_F(CommandSet, PassedOutForAPairCarriesThePairMarker) {
    useLoadedStation(true);
    // Type 4 belongs to the default packet station. The score is written directly into the
    // simulator, so only the decoding is exercised here.
    table().rounds[1].scores[1] = EncodeScore({"PASS", "", "", "", "NS"}, 3, 3, 4);
    const TableResults results = GetTableResults(kSection, kTable, 1);
    ASSERT_FALSE(results.records.empty());
    // A passed-out board has no declarer's seat, so the marker is what tells the pair: 1 stands
    // for NS here.
    EXPECT_EQ(results.records[0].pairMarker, 1);
    EXPECT_EQ(results.records[0].score.contract, "PASS");
    EXPECT_EQ(results.records[0].score.direction, "NS");
}

TEST_F(CommandSet, TableStatusInEachProtocol) {
    struct Case {
        uint8_t status;
        std::optional<int> packet;
        std::optional<int> byte;
    };
    // The packet protocol takes the upper four bits, so 0x20 gives 2 while 1 and 3 give 0. The
    // byte protocol passes 0, 1 and 3 through unchanged and has no status for 0x20 or 0x30.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {0x20, 2, {}}, {0x30, 3, {}}, {3, 0, 3}};
    for (const Case& c : cases) {
        for (const bool packet : {false, true}) {
            SCOPED_TRACE(std::to_string(c.status) + (packet ? " (packet)" : " (byte)"));
            useLoadedStation(packet);
            table().status = c.status;
            const TableStatus status = GetTableStatusCommand(kSection, kTable);
            EXPECT_FALSE(status.failed());
            EXPECT_EQ(status.status, packet ? c.packet : c.byte);
        }
    }
    // The loop ends with a packet station, which does not hold table 301 and therefore answers 10.
    EXPECT_EQ(GetTableStatusCommand(kSection, kTable + 1).responseCode, 10);
    // The byte protocol's failure code 3 is no status 3.
    useLoadedStation(false);
    inject(FaultKind::PortGone, 1);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    // The failed exchange yields code 3, the same number as a genuine byte status. The builder
    // must leave the status empty here, or a lost connection would look like a table in state 3.
    const TableStatus lost = GetTableStatusCommand(kSection, kTable);
    EXPECT_TRUE(lost.failed());
    EXPECT_EQ(lost.status, std::nullopt);
}

TEST_F(CommandSet, PlayerFrames) {
    // Both texts empty: only the seat and the address.
    EXPECT_EQ(PlayerCommandBytes(1, 5, 3, "", ""), (Bytes{29, 5, 48, 0}));
    // The name is cut to 18 characters and the frame ends with it; other characters become 1.
    const Bytes long_ = PlayerCommandBytes(1, 5, 0, "7x", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Four bytes of command and address and eight for the number make 12, followed by the 18
    // letters that are kept, the last being R.
    EXPECT_EQ(long_.size(), 12u + 18u);
    // The 7 is sent as 8 in the low half and the x as 1 in the high half.
    EXPECT_EQ(long_[4], 0x18);
    EXPECT_EQ(long_.back(), 'R');
    // More than 16 digits: the rest is not sent; a name outside the code page becomes '?'.
    const Bytes digits = PlayerCommandBytes(1, 5, 0, "12345678901234567", "\u0141");
    EXPECT_EQ(digits[11], 0x76); // digits 15 and 16: "5" low, "6" high
    EXPECT_EQ(digits.back(), '?');
    // The name adds one byte after the 12 fixed ones; the 17th digit takes no space.
    EXPECT_EQ(digits.size(), 13u);
}

TEST_F(CommandSet, RoundBoardsAndMovementLayouts) {
    useLoadedStation(true);
    RoundDataCommand round;
    round.sectionCode = kSection;
    round.table = kTable;
    round.round = 4;
    round.nsPair = 999; // a round without play
    round.ewPair = 999;
    round.firstBoard = 5;
    round.lastBoard = 8;
    // With no board list given, the range 5 to 8 is used, which makes four boards.
    EXPECT_EQ(SendRoundDataCommand(round).boardCount, 4);
    EXPECT_EQ(table().rounds[4].boards, (Bytes{5, 6, 7, 8}));
    round.withoutBoards = true;
    EXPECT_EQ(SendRoundDataCommand(round).boardCount, 0);
    // 999 is 3 * 256 + 231, so both pairs send 231 and share the byte 51, which is 3 * 16 + 3. The
    // flag overrides the range, and no board follows the final 0.
    EXPECT_EQ(station().executed().back(), (Bytes{14, 44, 1, 1, 4, 231, 231, 51, 0}));

    // Mode -1 asks for the stored information: the frame stops after the address, and code 68
    // brings four data bytes.
    MovementInfo info{-1, kSection, kTable};
    EXPECT_EQ(SendMovementInfoCommand(info).responseCode, 68);
    EXPECT_EQ(station().executed().back(), (Bytes{30, 44, 1, 1}));
    // With the flag set, four single bytes go out in place of two numbers and a shared high part.
    info = {0, kSection, kTable, 3, 4, true, 5, 6};
    SendMovementInfoCommand(info);
    EXPECT_EQ(station().executed().back(), (Bytes{30, 44, 1, 1, 3, 4, 5, 6}));
    // In mode 1 the four values are replaced by zeros, although the structure still holds 3, 4, 5
    // and 6.
    info.mode = 1;
    SendMovementInfoCommand(info);
    EXPECT_EQ(station().executed().back(), (Bytes{30, 44, 1, 1, 0, 0, 0, 0}));
    // 256 is the first value too large for the single group byte. It raises an error instead of
    // being cut down to 0, which would turn the call into a query.
    EXPECT_EQ(tmtest::errorNumberOf([] { TableGroupCommand(kSection, kTable, 256); }),
              ErrorNumber::Overflow);
}

TEST_F(CommandSet, BoardListEntriesAreRoundedAndOnesBeyondAByteRefused) {
    useLoadedStation(true);
    struct Case {
        const char* list;
        Bytes boards;          // sent when nothing is refused
        const char* refused{}; // the entry named by the overflow error
    };
    // Halves go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and 254.5 becomes 254, but
    // 255.5 becomes 256 and is refused. One refused entry stops the whole command, so the valid 3
    // before 300 is not sent either.
    const Case cases[] = {
        {"7,2.5,3.5,254.5", {7, 2, 4, 254}},
        {"2,-1e19,-1e400,nan,0,x", {2}}, // worth nothing: skipped
        {"3,300", {}, "300"},
        {"2,255.5", {}, "255.5"},
        {"1e19", {}, "1e19"},
        {"1e400", {}, "1e400"}, // beyond every double: infinite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const RoundDataCommand round{.sectionCode = kSection,
                                     .table = kTable,
                                     .round = 1,
                                     .nsPair = 3,
                                     .ewPair = 4,
                                     .boardList = c.list};
        // The station is shared by all cases, so its command count is taken before each call to
        // show whether anything was added.
        const size_t sent = station().executed().size();
        if (!c.refused) {
            EXPECT_EQ(SendRoundDataCommand(round).boardCount, static_cast<int>(c.boards.size()));
            // The list replaces the boards of the round and does not add to them: the second case
            // leaves just 2 of what the first one stored.
            EXPECT_EQ(table().rounds[1].boards, c.boards);
            continue;
        }
        try {
            SendRoundDataCommand(round);
            // Reached only if the call returned normally, so a missing exception fails the test
            // too.
            ADD_FAILURE() << "no error";
        } catch (const TmError& error) {
            EXPECT_EQ(error.number(), ErrorNumber::Overflow);
            EXPECT_TRUE(error.description().contains(QString("\"%1\"").arg(c.refused)))
                << error.description().toStdString();
        }
        EXPECT_EQ(station().executed().size(), sent); // nothing went out
    }
}

TEST_F(CommandSet, ScoreMethodBytes) {
    struct Case {
        int method, extreme, crossImp, averagePlus;
        uint8_t byte;
    };
    // An averagePlus of 3 adds 1 to an otherwise even value: method 3 with crossImp 1 gives 6 + 1
    // = 7. Method 1 gives 0 even so. An extreme score of 5 or a crossImp of 2 adds nothing,
    // leaving 1 and 0.
    const Case cases[] = {{1, 2, 1, 3, 0},  {2, 0, 0, 2, 8}, {2, 1, 0, 3, 13},
                          {2, 2, 0, 2, 14}, {2, 5, 0, 3, 1}, {3, 0, 0, 2, 4},
                          {3, 0, 1, 3, 7},  {3, 0, 2, 2, 0}, {4, 0, 0, 3, 3}};
    for (const Case& c : cases) {
        ScoreSettings settings;
        settings.scoreMethod = c.method;
        settings.impExtremeScore = c.extreme;
        settings.crossImpMethod = c.crossImp;
        settings.averagePlus = c.averagePlus;
        EXPECT_EQ(ScoreMethodByte(settings), c.byte) << c.method << c.extreme << c.crossImp;
    }
}

TEST_F(CommandSet, RecorderAndOtherServerTypesLayTheirCommandsOut) {
    sim::StationOptions recorder = ByteStationOptions();
    recorder.firmware = "c1.0";
    useStation(recorder);
    // The round has to exist for the score command below to find its place.
    station().tables()[{kSection, kTable}].rounds[1].pairs = {3, 4};
    // The recorder takes no lead card, only the lead byte's declarer bit.
    UpdateScoreCommand(true, kSection, kTable, 1, 2, {35, 2, 42 | 64});
    // The third byte passed is 42 + 64; the 42 is stripped and 64 remains.
    EXPECT_EQ(station().executed().back(), (Bytes{17, 10, 44, 1, 2, 35, 2, 64}));
    // It is asked for its deals by index.
    GetHandRecordCommand(300, 3, 5);
    // Index 300 is sent high byte first, 1 then 44. The group 3 and board 5 are not part of the
    // frame.
    EXPECT_EQ(station().executed().back(), (Bytes{24, 1, 44}));
    // The byte protocol sends the group times 4.
    SendHandRecordCommand(false, 3, 5);
    // With the flag false, no deal bytes follow the group and the board.
    EXPECT_EQ(station().executed().back(), (Bytes{23, 12, 5}));
    EXPECT_EQ(tmtest::errorNumberOf([] {
                  SendHandRecordCommand(true, 3, 5, {1, 2});
              }),
              ErrorNumber::InvalidArgument);
}

TEST_F(CommandSet, TableListEndsAtTheEndOrAtAFailure) {
    useLoadedStation(true);
    // A second, empty table that comes before the loaded one, so it is the entry found at index 0.
    station().tables()[{1, 4}] = {};
    std::vector<int> counted; // the count told after each table found
    // The callback receives the running total, not the index, so two tables report 1 and then 2.
    ServerTableList list =
        GetServerTables(false, [&counted](int found) { counted.push_back(found); });
    EXPECT_FALSE(list.failed());
    EXPECT_EQ(list.tables.size(), 2u);
    EXPECT_EQ(counted, (std::vector<int>{1, 2}));

    // Counted beforehand to show that the short form makes one request and does not look for the
    // end of the list.
    const size_t before = station().executed().size();
    list = GetServerTables(true);
    EXPECT_EQ(station().executed().size(), before + 1); // index 0 only
    EXPECT_EQ(list.tables, (std::vector<ServerTableEntry>{{1, 4, 0}}));

    station().tables().clear();
    list = GetServerTables(false);
    // An empty list is not a failure. Callers have to look at both flags, because a list broken
    // off at its first entry is empty as well.
    EXPECT_TRUE(list.empty);
    EXPECT_FALSE(list.failed());

    // A reply that is no table address ends the list with a message, and the caller learns
    // that the list is not whole.
    station().tables()[{1, 4}] = {};
    // Code 66 brings two data bytes, too few for a table address.
    inject(FaultKind::ForceResponse, 1, 1, 66);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    list = GetServerTables(false);
    EXPECT_TRUE(list.empty);
    EXPECT_TRUE(list.failed());
    EXPECT_EQ(list.responseCode, 66);
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text,
              "An error has occured while retrieving data from the server. Please contact your "
              "supplier.\rError: 66");

    // Address bytes that do not arrive: the connection is lost.
    useLoadedStation(false);
    inject(FaultKind::MuteAnswer, 5, 60);
    // Queued in advance, since the message about the lost connection appears while the list is
    // being read.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    list = GetServerTables(false);
    EXPECT_TRUE(list.empty);
    EXPECT_TRUE(list.failed());
    EXPECT_TRUE(tmtest::prompts().messages().back().text.startsWith(
        "An error has occured while retrieving data from the server or connection"));
}

TEST_F(CommandSet, ResetWithConfirmation) {
    useLoadedStation(false);
    // No at the question: nothing is asked or sent.
    tmtest::prompts().answerMessage(PromptResult::No);
    ServerReset reply = ResetServerWithConfirmation();
    EXPECT_EQ(reply.responseCode, 0); // nothing sent
    EXPECT_FALSE(reply.failed());
    EXPECT_TRUE(reply.report.isEmpty());
    EXPECT_TRUE(station().executed().empty());
    EXPECT_EQ(tmtest::prompts().messages()[0].defaultButton, 2);

    // A wrong number: told, nothing sent.
    ResetConfirmingPrompts wrong(QStringLiteral("99"));
    // Replaces the prompt service until the end of the test. It supplies the verification number,
    // while plain messages still reach the shared test prompts, where the answers are queued and
    // the texts are read.
    const PromptService::ScopedInstall wrongInstalled(wrong);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    reply = ResetServerWithConfirmation();
    EXPECT_EQ(reply.responseCode, 0);
    EXPECT_TRUE(reply.report.isEmpty());
    EXPECT_EQ(tmtest::prompts().messages().back().text,
              "Wrong verification number. Server has not been reset.");
    EXPECT_TRUE(station().executed().empty());
    // The number asked for is the last word of the prompt. It lies between 100 and 999, so the 99
    // entered here can never match by chance.
    const int number = wrong.asked.prompt.section(' ', -1).toInt();
    EXPECT_GE(number, 100);
    EXPECT_LE(number, 999);
    EXPECT_EQ(wrong.asked.caption, "Verification");

    // The right number: reset, with the report for the caller to show.
    ResetConfirmingPrompts right;
    // Installed over the previous service, so from here on the verification is answered correctly.
    const PromptService::ScopedInstall rightInstalled(right);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    EXPECT_EQ(ResetServerWithConfirmation().responseCode, 7);
    EXPECT_TRUE(station().tables().empty());
    tmtest::prompts().answerMessage(PromptResult::Yes);
    // Resetting a station that is already empty succeeds in the same way, this time with the whole
    // reply kept to check the report.
    reply = ResetServerWithConfirmation();
    EXPECT_EQ(reply.responseCode, 7);
    EXPECT_EQ(reply.report, "Server reset: OK");

    // A refused reset is reported.
    inject(FaultKind::ForceResponse, 1, 1, 4);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    reply = ResetServerWithConfirmation();
    EXPECT_EQ(reply.responseCode, 4);
    // Code 4 counts as failed, unlike the 0 of the declined resets above, and the report says so.
    EXPECT_TRUE(reply.failed());
    EXPECT_EQ(reply.report, "Server reset: failed");
    // One line for each reset that was sent. The declined question and the mistyped number leave
    // no trace in the log.
    EXPECT_EQ(logLines("TMProLog.log"),
              QStringList({"Server reset: OK", "Server reset: OK", "Server reset: failed"}));
}
