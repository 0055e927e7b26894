/*
 * Builds the base station's commands, code byte first and then address and parameters, hands them
 * to ExecuteServerCommand and decodes what comes back. The protocol in use decides the address
 * form and several parameter layouts, so builders and decoders ask packetProtocol() where the two
 * differ. Numbers that might not fit a byte pass through ToWireByte, which raises the overflow
 * error before the command is sent. Results start as a copy of the reply, made by ResultFrom, and
 * several decoders call markUnreadable when code or length is not what the command answers, so
 * callers test failed() before using a value. Nothing is kept between calls: lists that span
 * several replies are gathered inside GetServerTables and GetTableResults.
 */
#include "link/CommandSet.h"

#include "common/Log.h"
#include "common/Texts.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

namespace tally {

namespace {

constexpr int kFirmwareChunkSize = 48;
constexpr int kDealSize = 13;
constexpr int kDealWithTricksSize = 21;
constexpr int kPlayerNameLength = 18;
// Two digits share a byte, so the number field of the player command is 8 bytes wide.
constexpr int kPlayerNumberDigits = 16;
constexpr int kRecorderServerType = 2;
// Bit 6 of the lead byte: the declaring pair is North-South.
constexpr uint8_t kDeclarerBit = 64;

// Asked anew at each use. GetTableResults keeps one answer for its headers while readResultBlock
// and anotherBlock ask again, so the protocol must not change during a call.
bool packetProtocol() {
    return CurrentWireProtocol() == WireProtocol::Packet;
}

// Made anew at its whole size rather than grown in place: GCC 12 at -O3 takes the growth of a
// three-byte command by a long block for a copy out of bounds, and warns of it.
void append(Bytes& bytes, const Bytes& more) {
    Bytes whole(bytes.size() + more.size());
    // The inner copy runs first and returns the position behind the old bytes, which is where the
    // outer one goes on.
    std::copy(more.begin(), more.end(), std::copy(bytes.begin(), bytes.end(), whole.begin()));
    bytes = std::move(whole);
}

// The command code followed by the table address of the protocol in use.
Bytes addressed(uint8_t code, int sectionCode, int table,
                WireProtocol protocol = CurrentWireProtocol()) {
    Bytes command = {code};
    append(command, EncodeTableAddress(sectionCode, table, protocol));
    return command;
}

// For commands that use the packet form of the address whatever protocol is in use.
Bytes packetAddressed(uint8_t code, int sectionCode, int table) {
    return addressed(code, sectionCode, table, WireProtocol::Packet);
}

// Two pair numbers travel as three bytes: a low byte for each and one byte shared by their high
// parts. readResultBlock undoes this with JoinHighParts.
void appendPairs(Bytes& bytes, int nsPair, int ewPair,
                 WireProtocol protocol = CurrentWireProtocol()) {
    const PairBytes pairs = SplitHighParts(nsPair, ewPair, protocol);
    bytes.insert(bytes.end(), {pairs.nsLow, pairs.ewLow, pairs.shared});
}

TmError invalidArgument(const QString& what) {
    return TmError(ErrorNumber::InvalidArgument, QStringLiteral("Invalid procedure call: ") + what);
}

// The box only informs the user. GetServerTables marks the reply as well, so its caller does not
// depend on the message having been seen.
void showTableListError(int textId, int responseCode) {
    MsgBox(GetText(textId) + QLatin1Char('\r') + GetText(1044) + QLatin1Char(' ') +
               QString::number(responseCode),
           PromptButtons::Ok, PromptIcon::Critical);
}

// A board of the list, rounded to a whole number; one that is no byte raises the overflow
// error naming the entry.
uint8_t listedBoard(const QString& entry, double board) {
    // Both conversions can raise an error, and neither knows the list. Catching here turns either
    // into one overflow error that quotes the entry: "300" becomes 300, ToWireByte refuses it, and
    // the message names "300".
    try {
        return ToWireByte(ToInt32(board));
    } catch (const TmError&) {
        throw TmError(
            ErrorNumber::Overflow,
            QStringLiteral("Overflow: board list entry \"%1\" is no board number.").arg(entry));
    }
}

// The boards of a round: the list when it holds any, else the range.
Bytes roundBoards(const RoundDataCommand& round) {
    Bytes boards;
    // Any text in the list rules out the range, even when no entry counts: a list of "0" gives no
    // boards at all.
    if (!round.boardList.isEmpty()) {
        const QStringList parts = (round.boardList + QLatin1Char(',')).split(QLatin1Char(','));
        for (const QString& part : parts) {
            const double board = Val(part);
            // Entries without a positive number are skipped, among them the empty one the added
            // comma leaves at the end: "1,2,,5" gives 1, 2 and 5.
            if (board > 0)
                boards.push_back(listedBoard(part, board));
        }
        return boards;
    }
    // A last board below the first leaves the result empty, and a board above 255 raises the
    // overflow error.
    for (int board = round.firstBoard; board <= round.lastBoard; ++board)
        boards.push_back(ToWireByte(board));
    return boards;
}

// One block of a round's results: the header's pairs, then records of one byte (not played)
// or three or four (played). False when the bytes end inside a record.
bool readResultBlock(const Bytes& data, size_t headerSize, int serverType,
                     std::vector<TableResultRecord>& records) {
    // The caller must have checked that the block holds its header, since the first three bytes
    // are read here without a test.
    const PairNumbers pairs = JoinHighParts(data[0], data[1], data[2]);
    // Bit 7 of the first record byte says whether the board was played and the bits under the mask
    // give its number: 133 is board 5, played, under either mask. The byte protocol leaves bit 6
    // out of the number.
    const int boardMask = packetProtocol() ? 127 : 63;
    const size_t playedSize = serverType == 0 ? 3 : 4;
    for (size_t at = headerSize; at < data.size();) {
        TableResultRecord record;
        record.board = data[at] & boardMask;
        record.played = (data[at] & 128) != 0;
        record.nsPair = pairs.ns;
        record.ewPair = pairs.ew;
        if (!record.played) {
            records.push_back(record);
            ++at;
            continue;
        }
        // A played record needs all its bytes. Without this test a reply cut short would be read
        // past its end.
        if (at + playedSize > data.size())
            return false;
        // Server type 0 sends no lead byte, so its records are three bytes long and are decoded
        // with a lead of 0.
        const uint8_t lead = serverType == 0 ? 0 : data[at + 3];
        const DecodedScore decoded =
            DecodeResultBytes(pairs.ns, pairs.ew, data[at + 1], data[at + 2], lead, serverType);
        record.score = decoded.texts;
        record.declaringPair = decoded.declaringPair.value_or(0);
        // Only the low six bits are compared, so the declarer bit does not matter: a lead of 16
        // and one of 80 both set the marker.
        if ((serverType == 3 || serverType == 4) && (lead & 63) == 16)
            record.pairMarker = 1;
        records.push_back(record);
        at += playedSize;
    }
    return true;
}

// Whether another block of results follows the ones read so far.
bool anotherBlock(int serverType, int offset, size_t recordCount, int& nextOffset) {
    // The count covers all blocks read so far, not just the last one. Server type 0 has at most
    // two blocks, at offsets 0 and 64, and the second is asked for only after exactly 16 records.
    if (serverType == 0) {
        nextOffset = 64;
        return offset == 0 && recordCount == 16;
    }
    // Offsets run 0, 64, 128, 192, and a block is followed by another only while the running total
    // is 8, 16 or 24.
    if (!packetProtocol()) {
        nextOffset = offset + 64;
        return offset < 192 && (recordCount == 8 || recordCount == 16 || recordCount == 24);
    }
    // Offsets run from 0 to 112 in steps of 16, eight blocks at most. A total that is no multiple
    // of 8 means the last block was not full, so the list ends there.
    nextOffset = offset + 16;
    return offset < 112 && recordCount > 0 && recordCount % 8 == 0;
}

} // namespace

CommandReply ResetServerCommand() {
    return ExecuteServerCommand({3});
}

// Asks twice before the reset: a yes/no question, then a number to be typed back. Refusing either
// returns a default ServerReset without sending anything, so the report is filled only once the
// command went out.
ServerReset ResetServerWithConfirmation() {
    if (MsgBox(GetText(1075), PromptButtons::YesNo, PromptIcon::Question, {}, 2) !=
        PromptResult::Yes)
        return {};
    int number = static_cast<int>(QRandomGenerator::global()->bounded(1000));
    // Lifts the number to three digits, 100 to 999: a draw of 42 is shown as 142. It can therefore
    // never be 0, which the comparison below relies on.
    if (number < 100)
        number += 100;
    const std::optional<QString> entry = PromptService::current().input(
        {GetText(1076) + QLatin1Char(' ') + QString::number(number), GetText(1077), {}});
    // A cancelled or empty box counts as 0 and so never matches.
    if (Val(entry.value_or(QString())) != number) {
        MsgBox(GetText(1078), PromptButtons::Ok, PromptIcon::Critical);
        return {};
    }
    ServerReset reset = ResultFrom<ServerReset>(ResetServerCommand());
    reset.report = GetText(reset.responseCode == ResponseCode::Done ? 659 : 658);
    WriteProgramLog(reset.report);
    return reset;
}

CommandReply AddTableCommand(int sectionCode, int table) {
    return ExecuteServerCommand(addressed(5, sectionCode, table));
}

CommandReply DeleteTableCommand(int sectionCode, int table) {
    return ExecuteServerCommand(addressed(6, sectionCode, table));
}

// Asks for the tables by index, from 0 up, until the station answers that there is none. On an
// error the tables found so far are still returned, together with the failed reply. `empty` is
// also true when the very first request failed, so test failed() before taking it to mean that the
// station has no tables.
ServerTableList GetServerTables(bool firstOnly, const std::function<void(int)>& tablesFound) {
    const bool packet = packetProtocol();
    const int last = firstOnly ? 0 : packet ? 255 : 127;
    const size_t addressSize = packet ? 3 : 2;
    // A response code above 64 announces that many data bytes less 64: an address reply is 67 in
    // the packet protocol and 66 in the byte protocol.
    const int addressReply = 64 + static_cast<int>(addressSize);

    std::vector<ServerTableEntry> tables;
    CommandReply reply;
    for (int index = 0; index <= last; ++index) {
        reply = ExecuteServerCommand({7, static_cast<uint8_t>(index)});
        if (reply.responseCode == ResponseCode::NotFound)
            break;
        if (reply.responseCode != addressReply) {
            showTableListError(1080, reply.responseCode);
            reply.markUnreadable();
            break;
        }
        if (reply.error || reply.data.size() < addressSize) {
            showTableListError(1079, reply.responseCode);
            reply.markUnreadable();
            break;
        }
        const TableAddress address = DecodeTableAddress(reply.data);
        tables.push_back({address.sectionCode, address.table, 0});
        if (tablesFound)
            tablesFound(static_cast<int>(tables.size()));
    }
    ServerTableList list = ResultFrom<ServerTableList>(std::move(reply));
    list.tables = std::move(tables);
    list.empty = list.tables.empty();
    return list;
}

CommandReply SetTableActiveCommand(int sectionCode, int table, bool active) {
    return ExecuteServerCommand(addressed(active ? 8 : 9, sectionCode, table));
}

TableStatus GetTableStatusCommand(int sectionCode, int table) {
    TableStatus result =
        ResultFrom<TableStatus>(ExecuteServerCommand(addressed(10, sectionCode, table)));
    // The status then keeps its initial value, and a reply with another code is not marked as
    // failed.
    if (result.failed() || result.responseCode != 65 || result.data.empty())
        return result;
    const uint8_t status = result.data[0];
    // In the packet protocol bit 5 has to be set before bit 4 counts: 48 gives 3, 32 gives 2, and
    // 16 gives 0. The byte protocol sends the status itself, and a value above 3 is not taken
    // over.
    if (packetProtocol())
        result.status = (status & 32) == 0 ? 0 : (status & 16) ? 3 : 2;
    else if (status <= 3)
        result.status = status;
    return result;
}

CommandReply LogOffTableCommand(int sectionCode, int table) {
    return ExecuteServerCommand(addressed(11, sectionCode, table));
}

CommandReply SendTableSettingsCommand(const Bytes& settings, int sectionCode, int table) {
    if (settings.size() < 4)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: terminal settings need 4 bytes"));
    Bytes command = addressed(12, sectionCode, table);
    command.push_back(0);
    // Only two lengths go out: exactly ten settings are sent whole, while any other number is cut
    // to the first four.
    const size_t count = settings.size() == 10 ? 10 : 4;
    command.insert(command.end(), settings.begin(), settings.begin() + static_cast<long>(count));
    return ExecuteServerCommand(command);
}

CommandReply GetTableInfoCommand(int sectionCode, int table) {
    return ExecuteServerCommand(addressed(13, sectionCode, table));
}

namespace {
// Command 14 up to its boards.
Bytes roundDataHeader(const RoundDataCommand& round) {
    Bytes command = addressed(14, round.sectionCode, round.table);
    command.push_back(ToWireByte(round.round));
    appendPairs(command, round.nsPair, round.ewPair);
    if (packetProtocol())
        command.push_back(0);
    return command;
}
} // namespace

// Builds the same header SendRoundDataCommand sends, so the room follows the protocol. With a
// three-byte packet address the header is 1 + 3 + 1 + 3 + 1 = 9 bytes, which leaves 62 - 9 = 53
// boards. A longer list makes ExecuteServerCommand raise the invalid-argument error.
int RoundDataBoardRoom(const RoundDataCommand& round) {
    return int(kMaxCommandBytes) - int(roundDataHeader(round).size());
}

RoundDataReply SendRoundDataCommand(const RoundDataCommand& round) {
    Bytes command = roundDataHeader(round);
    int boardCount = 0;
    if (!round.withoutBoards) {
        const Bytes boards = roundBoards(round);
        append(command, boards);
        boardCount = static_cast<int>(boards.size());
    }
    RoundDataReply reply = ResultFrom<RoundDataReply>(ExecuteServerCommand(command));
    reply.boardCount = boardCount;
    return reply;
}

CommandReply DeleteRoundsFromCommand(int sectionCode, int table, int firstRound) {
    Bytes command = addressed(15, sectionCode, table);
    command.push_back(ToWireByte(firstRound));
    return ExecuteServerCommand(command);
}

// Reads a round's results block by block until anotherBlock says that none follows or a block
// holds only its header. Each turn starts a new result from the latest reply; the records wait in
// `collected` and are handed over only when the list is complete.
TableResults GetTableResults(int sectionCode, int table, int round) {
    const bool packet = packetProtocol();
    const Bytes address = EncodeTableAddress(sectionCode, table);
    const size_t headerSize = packet ? 4 : 3;
    int serverType = -1;
    // The server type is looked up when the first block with records arrives, then reused for the
    // later ones.
    const auto type = [&serverType] {
        if (serverType < 0)
            serverType = GetServerType();
        return serverType;
    };

    std::vector<TableResultRecord> collected;
    for (int offset = 0;;) {
        Bytes command = {16};
        if (packet) {
            // The block offset has no byte of its own. Here it is added to the second address
            // byte; in the byte protocol it is added to the round, so that round 3 is asked for as
            // 3, 67, 131 and 195.
            command.insert(command.end(), {address[0], ToWireByte(address[1] + offset), address[2],
                                           ToWireByte(round)});
        } else {
            append(command, address);
            command.push_back(ToWireByte(round + offset));
        }
        TableResults results = ResultFrom<TableResults>(ExecuteServerCommand(command));
        if (results.responseCode == ResponseCode::NoRoundData ||
            results.responseCode == ResponseCode::NotFound) {
            results.notFound = true;
            return results;
        }
        if (packet && results.responseCode == ResponseCode::Done) {
            results.noResults = true;
            return results;
        }
        // No data, or less than a header: the reply cannot be read. The caller learns of it
        // instead of getting a partial list.
        if (results.failed() || results.data.size() < headerSize) {
            results.markUnreadable();
            return results;
        }
        // A full block may have been the last one, so the request after it can bring a bare
        // header. That ends the list normally; only in the first block does it mean that there are
        // no results.
        if (results.data.size() == headerSize) {
            if (offset == 0)
                results.noResults = true;
            else
                results.records = std::move(collected);
            return results;
        }
        // Records of earlier blocks are dropped too when one is cut short.
        if (!readResultBlock(results.data, headerSize, type(), collected)) {
            results.markUnreadable();
            return results;
        }
        int nextOffset = 0;
        if (!anotherBlock(type(), offset, collected.size(), nextOffset)) {
            results.records = std::move(collected);
            return results;
        }
        offset = nextOffset;
    }
}

CommandReply UpdateScoreCommand(bool withScore, int sectionCode, int table, int round, int board,
                                const ScoreBytes& score) {
    Bytes command = addressed(17, sectionCode, table);
    command.push_back(ToWireByte(round));
    command.push_back(ToWireByte(board));
    if (withScore) {
        command.push_back(score.contract);
        command.push_back(score.result);
        const int serverType = GetServerType();
        // A recorder takes no lead card, but it reads the declarer bit of the lead byte.
        if (serverType != 0)
            command.push_back(serverType == kRecorderServerType ? score.lead & kDeclarerBit
                                                                : score.lead);
    }
    return ExecuteServerCommand(command);
}

ServerValue GetBatteryLevelCommand() {
    ServerValue battery = ResultFrom<ServerValue>(ExecuteServerCommand({18}));
    // Code 65 announces one data byte, the level itself.
    if (battery.failed() || battery.responseCode != 65 || battery.data.empty())
        battery.markUnreadable();
    else
        battery.value = battery.data[0];
    return battery;
}

CommandReply ResetTerminalCommand(int sectionCode, int table) {
    return ExecuteServerCommand(addressed(19, sectionCode, table));
}

// Reading sends the code alone. Writing sends channel and region together, so the current values
// are fetched first to fill in whichever argument is -1.
ChannelRegion ChannelRegionCommand(bool read, int channel, int region) {
    if (read) {
        ChannelRegion result = ResultFrom<ChannelRegion>(ExecuteServerCommand({20}));
        if (result.failed() || result.responseCode != 66 || result.data.size() != 2) {
            result.markUnreadable();
            return result;
        }
        result.channel = result.data[0];
        result.region = result.data[1];
        return result;
    }
    // A value that could not be read is not replaced by a guess.
    const ServerValue currentChannel = GetServerChannel();
    if (currentChannel.failed())
        return ResultFrom<ChannelRegion>(currentChannel);
    const ServerValue currentRegion = GetServerRegion();
    if (currentRegion.failed())
        return ResultFrom<ChannelRegion>(currentRegion);
    const int newChannel = channel == -1 ? currentChannel.value : channel;
    const int newRegion = region == -1 ? currentRegion.value : region;
    ChannelRegion result = ResultFrom<ChannelRegion>(
        ExecuteServerCommand({20, ToWireByte(newChannel), ToWireByte(newRegion)}));
    // These are the values asked for, filled in whatever the station answered; failed() tells
    // whether the command got its answer.
    result.channel = newChannel;
    result.region = newRegion;
    return result;
}

// The method codes are all even, which leaves bit 0 free for the average setting: scoreMethod 2
// with impExtremeScore 1 and averagePlus 3 gives 12 + 1 = 13. A scoreMethod other than 2, 3 or 4
// gives 0 whatever averagePlus says.
uint8_t ScoreMethodByte(const ScoreSettings& settings) {
    int method = 0;
    switch (settings.scoreMethod) {
    case 2:
        method = settings.impExtremeScore == 0   ? 8
                 : settings.impExtremeScore == 1 ? 12
                 : settings.impExtremeScore == 2 ? 14
                                                 : 0;
        break;
    case 3:
        method = settings.crossImpMethod == 0 ? 4 : settings.crossImpMethod == 1 ? 6 : 0;
        break;
    case 4:
        method = 2;
        break;
    default:
        return 0;
    }
    return static_cast<uint8_t>(method + (settings.averagePlus == 3 ? 1 : 0));
}

CommandReply ScoreSettingCommand(const ScoreSettings& settings) {
    // The byte protocol has a single parameter byte with the grouping in bit 7: 20 results with
    // grouped sections go out as 148. With grouping, more than 127 results raise the overflow
    // error.
    if (!packetProtocol())
        return ExecuteServerCommand(
            {21, ToWireByte(settings.maxResults + (settings.groupSections ? 128 : 0))});
    Bytes command{21, ToWireByte(settings.group), ToWireByte(settings.maxResults)};
    if (settings.withMethod)
        command.push_back(ScoreMethodByte(settings));
    return ExecuteServerCommand(command);
}

CommandReply AcknowledgeDataCommand() {
    // The other commands in this file use the default policy and may run twice after a lost
    // answer. A new command whose second run does harm needs this argument too.
    return ExecuteServerCommand({CommandCode::AcknowledgeData}, RepeatPolicy::Never);
}

CommandReply SendHandRecordCommand(bool sendDeal, int group, int board, const Bytes& deal) {
    // The byte protocol carries the group times 4, so 63 is the highest group that fits there
    // (252).
    Bytes command{23, ToWireByte(packetProtocol() ? group : group * 4), ToWireByte(board)};
    if (sendDeal) {
        if (deal.size() != kDealSize && deal.size() != kDealWithTricksSize)
            throw invalidArgument(QStringLiteral("a deal is 13 bytes, or 21 with its tricks"));
        append(command, deal);
    }
    return ExecuteServerCommand(command);
}

CommandReply GetHandRecordCommand(int index, int group, int board) {
    // A recorder finds records by index, high byte first: 300 goes out as 1 and 44. Other servers
    // are asked by group and board, and the index is ignored.
    if (GetServerType() == kRecorderServerType)
        return ExecuteServerCommand({24, ToWireByte(index / 256), ToWireByte(index & 255)});
    // Nothing is sent in this case; the caller gets a reply that looks like a failed exchange.
    if (!packetProtocol()) {
        CommandReply none;
        none.responseCode = kByteProtocolFailure;
        none.error = true;
        return none;
    }
    Bytes command{24, ToWireByte(group)};
    if (board != 0)
        command.push_back(ToWireByte(board));
    return ExecuteServerCommand(command);
}

CommandReply SendFirmwareChunkCommand(int block, int chunk, const Bytes& firmware) {
    if (firmware.size() != kFirmwareChunkSize)
        throw invalidArgument(QStringLiteral("a firmware chunk is 48 bytes"));
    Bytes command{25, ToWireByte(block), ToWireByte(chunk)};
    append(command, firmware);
    return ExecuteServerCommand(command);
}

CommandReply FirmwareTransmitCommand(int value, bool queryOnly) {
    if (queryOnly)
        return ExecuteServerCommand({26});
    return ExecuteServerCommand({26, ToWireByte(value)});
}

CommandReply SectionWinnersCommand(int sectionCode, bool oneWinner, bool queryOnly) {
    // The packet protocol counts sections from 0, so section code 1 goes out as 0, and code 0
    // would raise the overflow error.
    Bytes command{27, ToWireByte(packetProtocol() ? sectionCode - 1 : sectionCode)};
    if (!queryOnly)
        command.push_back(oneWinner ? 0 : 1);
    return ExecuteServerCommand(command);
}

CommandReply TableGroupCommand(int sectionCode, int table, int group) {
    Bytes command = packetAddressed(28, sectionCode, table);
    // Group 0 is not sent as a value: the command then ends after the address.
    if (group != 0)
        command.push_back(ToWireByte(group));
    return ExecuteServerCommand(command);
}

Bytes PlayerCommandBytes(int sectionCode, int table, int seat, const QString& number,
                         const QString& name) {
    const Bytes address = EncodeTableAddress(sectionCode, table, WireProtocol::Packet);
    // The seat sits in the upper half of the second address byte: seat 2 with an address byte of 3
    // gives 35.
    Bytes command{29, address[0], ToWireByte(seat * 16 + address[1]), address[2]};
    if (number.isEmpty() && name.isEmpty())
        return command;
    // Two digits a byte, the first in the low half; each digit as its value plus 1, anything
    // else as 1; a half without a character stays 0.
    Bytes digits(kPlayerNumberDigits / 2, 0);
    const int count = std::min<int>(static_cast<int>(number.size()), kPlayerNumberDigits);
    for (int i = 0; i < count; ++i) {
        const QChar c = number[i];
        const int value = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.digitValue() : 0;
        // Adding 1 keeps the digit 0 apart from an unused half. "12" gives 2 in the low half and 3
        // in the high half, 2 + 48 = 50. The largest value, 10, still fits four bits.
        digits[static_cast<size_t>(i / 2)] |= static_cast<uint8_t>((value + 1) << (4 * (i % 2)));
    }
    // All 8 bytes go out even when only a name is given, so the name starts at the same position
    // in every command.
    append(command, digits);
    // The frame carries exactly the name as it is cut, so the terminal never shows padding.
    const QByteArray nameBytes = ToCp1252(name.left(kPlayerNameLength));
    command.insert(command.end(), nameBytes.begin(), nameBytes.end());
    return command;
}

CommandReply SendPlayerCommand(int sectionCode, int table, int seat, const QString& number,
                               const QString& name) {
    return ExecuteServerCommand(PlayerCommandBytes(sectionCode, table, seat, number, name));
}

CommandReply SendMovementInfoCommand(const MovementInfo& info) {
    Bytes command = packetAddressed(30, info.sectionCode, info.table);
    // Mode -1 sends the address alone; any other mode adds pair bytes.
    if (info.mode == -1)
        return ExecuteServerCommand(command);
    // The zeros take up as many bytes as the pairs would: four in the raw form, three in the
    // packed one.
    if (info.mode != 0) {
        command.insert(command.end(), info.rawForm ? 4 : 3, 0);
    } else if (info.rawForm) {
        command.insert(command.end(), {ToWireByte(info.nsPair), ToWireByte(info.ewPair),
                                       ToWireByte(info.further1), ToWireByte(info.further2)});
    } else {
        appendPairs(command, info.nsPair, info.ewPair, WireProtocol::Packet);
    }
    return ExecuteServerCommand(command);
}

// `value` is the setting to send when writing, and receives the station's setting when reading.
CommandReply AutoPowerOffCommand(bool read, int& value) {
    if (!read)
        return ExecuteServerCommand({31, ToWireByte(value)});
    CommandReply reply = ExecuteServerCommand({31});
    // Data of a failed exchange was never verified: the value stays as it was.
    if (reply.failed() || reply.data.empty())
        reply.markUnreadable();
    else
        value = reply.data[0];
    return reply;
}

CommandReply MovementFlagsCommand(bool pairsMoveAcrossField, bool ewReturnHome) {
    return ExecuteServerCommand(
        {32, static_cast<uint8_t>((pairsMoveAcrossField ? 1 : 0) | (ewReturnHome ? 2 : 0))});
}

} // namespace tally
