/*
 * Asks the base station for its firmware, battery, channel, region and hand records, pushes score
 * settings to it, and turns the replies into texts, messages and log lines. StationLink is the
 * shared state: a firmware read stores its text there, and the station type is later derived from
 * that text. The type decides which scoring commands are sent and how hand records are fetched and
 * decoded, so the text must be in place before either is asked for. Results are built on
 * CommandReply, so a failed exchange reaches the caller with its response code.
 */
#include "link/ServerServices.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/SessionReads.h"
#include "platform/Error.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <QStringList>
#include <array>
#include <set>

namespace tally {

namespace {

constexpr int kRecorder = 2;
constexpr int kSecondGeneration = 4;
// The loop that uses this bound includes it, so a recorder is asked for at most 1639 records.
constexpr int kHighestHandRecordIndex = 1638;
const QString kLineEnd = QStringLiteral("\r\n");

// ---- Hand records ----

// Four lines, North, East, South, West: the hand's name in 8 characters, then its spades,
// hearts, diamonds and clubs; then an empty line.
QString dealBlock(const Bytes& bytes, int serverType) {
    const DealHoldings deal = DecodeDeal(bytes, serverType);
    // The text numbers do not run in seat order (409 goes with hand 1, 408 with hand 2), so each
    // hand is paired with its own text.
    static const std::array<std::pair<int, int>, 4> hands{{{0, 407}, {1, 409}, {2, 408}, {3, 410}}};
    QString block;
    for (const auto& [hand, textId] : hands) {
        QStringList suits;
        // A void adds an empty text, so a hand always shows three commas, as in "AK,,QJ,T98".
        for (const QString& holding : deal[static_cast<size_t>(hand)])
            suits << holding;
        block += PadText(GetText(textId), 8, 0) + suits.join(QLatin1Char(',')) + kLineEnd;
    }
    return block + kLineEnd;
}

// The closing bracket is added here, so text 668 has to bring the opening one.
QString failedLine(int responseCode) {
    return GetText(668) + QString::number(responseCode) + QLatin1Char(')') + kLineEnd;
}

// Ends a listing at a reply that failed: the listing takes it as its own, with a line that
// says so.
HandRecordListing endedBy(const HandRecordListing& listing, CommandReply reply) {
    // The new listing takes its failed state and code from the reply, and the text gathered so far
    // has to be carried over by hand.
    HandRecordListing ended = ResultFrom<HandRecordListing>(std::move(reply));
    ended.text = listing.text + failedLine(ended.responseCode);
    return ended;
}

// A recorder lists its deals by index: the section (times 4) and the board, then the deal.
HandRecordListing recorderHandRecords(bool& anyDeal) {
    HandRecordListing listing;
    for (int index = 0; index <= kHighestHandRecordIndex; ++index) {
        CommandReply reply = GetHandRecordCommand(index, 0, 0);
        // Running out of records is the normal end. It is tested before the failure check so that
        // the listing gathered so far is returned, not one made from this reply.
        if (reply.responseCode == ResponseCode::NotFound)
            break;
        // Anything but a record ends the listing: asking on would only repeat the failure for
        // every index left.
        if (reply.failed() || reply.data.size() < 15) {
            // A reply that is merely too short has not failed as an exchange, so it is marked here
            // to let callers see the listing as cut short.
            reply.markUnreadable();
            return endedBy(listing, std::move(reply));
        }
        // The first byte holds four times the section number: 12 gives section 3, shown as "C".
        const int section = static_cast<int>(RoundHalfEven(reply.data[0] / 4.0));
        listing.text += GetText(417) + QLatin1Char(' ') + SectionLetters(section) +
                        QStringLiteral(", ") + GetText(421) + QLatin1Char(' ') +
                        QString::number(reply.data[1]) + kLineEnd;
        listing.text += dealBlock(reply.data, kRecorder);
        anyDeal = true;
    }
    return listing;
}

// Several tables can share a group. The set keeps each group once, so its boards are listed once,
// in ascending group order.
struct TableGroups : CommandReply {
    std::set<int> groups;
};

// The groups of the tables the base station holds; the first failed exchange ends the search.
TableGroups serverTableGroups() {
    TableGroups found;
    const ServerTableList tables = GetServerTables(false);
    if (tables.failed())
        return ResultFrom<TableGroups>(tables);
    for (const ServerTableEntry& table : tables.tables) {
        const CommandReply reply = TableGroupCommand(table.sectionCode, table.table, 0);
        if (reply.failed())
            return ResultFrom<TableGroups>(reply);
        // An empty reply becomes -1 and so takes the same error path as a group out of range.
        const int group = reply.data.empty() ? -1 : reply.data[0];
        // This throws instead of ending the listing with a failure line, so the error passes
        // through HandRecordsInServer to its caller.
        if (group < 1 || group > 127)
            throw TmError(
                ErrorNumber::SubscriptOutOfRange,
                QStringLiteral("Subscript out of range: section %1 table %2 gives "
                               "group %3")
                    .arg(table.sectionCode)
                    .arg(table.table)
                    .arg(reply.data.empty() ? QStringLiteral("none") : QString::number(group)),
                QStringLiteral("HandRecordsInServer"));
        found.groups.insert(group);
    }
    return found;
}

// A packet-protocol base station lists the boards of each group as bits, then each deal.
HandRecordListing groupHandRecords(bool& anyDeal) {
    HandRecordListing listing;
    const int serverType = GetServerType();
    // All groups are collected before the first deal is requested, so a failure here ends the
    // listing with no deals in it.
    const TableGroups groups = serverTableGroups();
    if (groups.failed())
        return endedBy(listing, groups);
    for (const int group : groups.groups) {
        // Board 0 asks for the group's board list; a board number from 1 up asks for that board's
        // deal.
        const CommandReply boardList = GetHandRecordCommand(0, group, 0);
        if (boardList.failed())
            return endedBy(listing, boardList);
        const Bytes& boardBits = boardList.data;
        for (size_t k = 0; k < std::min<size_t>(boardBits.size(), 16); ++k) {
            for (int bit = 0; bit < 8; ++bit) {
                // Bit 2 of byte 1 stands for board 1 * 8 + 2 = 10. The limit of 16 bytes keeps
                // boards at 127 or below, and bit 0 of byte 0 is skipped because board 0 means the
                // list itself.
                const int board = static_cast<int>(k) * 8 + bit;
                if (board == 0 || !(boardBits[k] & (1 << bit)))
                    continue;
                const CommandReply deal = GetHandRecordCommand(0, group, board);
                // The heading is written before the reply is checked, so that a failure line
                // stands under the board it belongs to.
                listing.text += QStringLiteral("Group ") + QString::number(group) +
                                QStringLiteral(", ") + GetText(421) + QLatin1Char(' ') +
                                QString::number(board) + kLineEnd;
                if (deal.failed())
                    return endedBy(listing, deal);
                // Thirteen bytes are enough here because recorders, whose deals start two bytes
                // later, never take this path.
                const bool withDeal =
                    (deal.responseCode == 77 || deal.responseCode == 85) && deal.data.size() >= 13;
                if (withDeal) {
                    listing.text += dealBlock(deal.data, serverType);
                    anyDeal = true;
                } else {
                    // The exchange worked but brought no deal, so only this board gets a failure
                    // line and the loop goes on with the next one.
                    listing.text += failedLine(deal.responseCode);
                }
            }
        }
    }
    return listing;
}

// Lets ConvertChannelForRegion call show() without first testing whether a dialog is installed.
class NoRegionSelectionDialog final : public RegionSelectionDialog {
public:
    bool show() override { return false; }
};

} // namespace

// A text passed in wins over the stored one, so a caller can classify a firmware text without
// touching StationLink. With neither, every call logs and shows the message again before it
// returns.
int GetServerType(const QString& firmwareText) {
    const QString text = firmwareText.isEmpty() ? StationLink.ServerFirmwareText : firmwareText;
    if (text.isEmpty()) {
        WriteErrorLog(QStringLiteral(
            "Server firmware version could not be determined; function=GetServerType; value="));
        Notice(QStringLiteral("Server firmware version could not be determined. A log entry has "
                              "been written to the error log file. Please consult your "
                              "Tallymaker supplier for more information.\r\r"
                              "function=GetServerType\rvalue="),
               PromptIcon::Critical);
    }
    return ServerTypeOf(text);
}

QString GetServerTypeName() {
    // Types 0, 1 and 3 share the default name.
    switch (GetServerType()) {
    case kRecorder:
        return QStringLiteral("Recorder");
    case kSecondGeneration:
        return QStringLiteral("Tallymaker II");
    default:
        return QStringLiteral("Tallymaker Pro");
    }
}

FirmwareReply GetServerFirmwareVersion() {
    FirmwareReply reply = ResultFrom<FirmwareReply>(ExecuteServerCommand({0}));
    // Only response codes 65 to 67 with at least one data byte count as a version.
    if (reply.failed() || reply.responseCode < 65 || reply.responseCode > 67 ||
        reply.data.empty()) {
        Notice(GetText(1071) + QLatin1Char('\r') + GetText(1044) + QLatin1Char(' ') +
                   QString::number(reply.responseCode),
               PromptIcon::Critical);
        // Returning here leaves the firmware text of an earlier successful read in StationLink.
        // The mark is needed because the exchange itself may have succeeded.
        reply.markUnreadable();
        return reply;
    }
    reply.version = DecodeFirmwareVersion(reply.data);
    // From here on GetServerType without an argument follows this text. The protocol level goes
    // back only in the reply; StationLink.ServerProtocolLevel is not set here.
    StationLink.ServerFirmwareText = reply.version.text;
    return reply;
}

ServerValue ShowServerBatteryLevel() {
    const ServerValue battery = GetBatteryLevelCommand();
    if (battery.failed()) {
        StationLink.ServerBatteryText = GetText(2412);
        return battery;
    }
    const int level = battery.value;
    // Level 8 has a text of its own; the others are sevenths of a full charge in whole-number
    // division, so 3 gives 300 / 7 = 42% and 7 gives 100%.
    StationLink.ServerBatteryText =
        level == 8 ? GetText(2476) : QString::number(level * 100 / 7) + QLatin1Char('%');
    // Level 2 shows as 28%, the highest that warns. The flag is set before the message appears, so
    // a call made while it is open would not show it twice.
    if (level <= 2 && !StationLink.LowBatteryWarned && StationLink.PacketMode == 0) {
        StationLink.LowBatteryWarned = true;
        Notice(GetText(1068), PromptIcon::Information);
    }
    return battery;
}

ServerValue GetServerChannel() {
    // One command returns channel and region together, so asking for both through these two
    // functions costs two exchanges. The value means something only when the reply has not failed.
    const ChannelRegion read = ChannelRegionCommand(true);
    ServerValue channel = ResultFrom<ServerValue>(read);
    channel.value = read.channel;
    return channel;
}

ServerValue GetServerRegion() {
    const ChannelRegion read = ChannelRegionCommand(true);
    ServerValue region = ResultFrom<ServerValue>(read);
    region.value = read.region;
    return region;
}

QString GetRegionName(int region) {
    // Region 1 maps to text 600 and region 5 to text 604.
    return region >= 1 && region <= 5 ? GetText(599 + region) : QString();
}

RegionSelectionDialog& RegionSelectionDialog::fallback() {
    static NoRegionSelectionDialog none;
    return none;
}

// Each region shifts the channel by a fixed offset: in region 2, channel byte 133 is shown as 133
// - 128 = 5, and 5 converts back to 133. Region 1 has no shift and returns the channel unchecked.
// The reference arguments are written only on the corrupt-region path.
int ConvertChannelForRegion(int& channel, int& region, bool toDisplay) {
    int offset = 0;
    switch (region) {
    case 1:
        return channel;
    case 2:
        offset = 128;
        break;
    case 3:
        offset = 192;
        break;
    case 4:
        offset = 193;
        break;
    case 5: {
        // Region 5 needs the protocol level, so each conversion asks the base station for its
        // firmware, which also refreshes the stored text and can show an error message. An absent
        // level counts as 0 and ends the conversion without the region dialog.
        const int level = GetServerFirmwareVersion().version.protocolLevel.value_or(0);
        if (level < 1)
            return 0;
        offset = level == 1 ? 8 : 16;
        break;
    }
    default:
        return 0;
    }
    const int converted = toDisplay ? channel - offset : channel + offset;
    // Channel 100 in region 2 would be shown as -28, which no channel byte can mean, so the stored
    // region must be wrong.
    if (converted >= 0 && converted <= 255)
        return converted;
    MsgBox(ReplaceAll(GetText(1127), QStringLiteral("%tx"), RemoveAccelerator(GetText(4))),
           PromptButtons::Ok, PromptIcon::Critical);
    RegionSelectionDialog::current().show();
    // The values are read back whether or not the dialog was shown. The caller gets them through
    // its own variables and has to convert again, since the result is only 0.
    const ChannelRegion fresh = ChannelRegionCommand(true);
    channel = fresh.channel;
    region = fresh.region;
    return 0;
}

void UpdateScoreCalculationSetting(const ScoringGroupsSource& groups) {
    if (!StationLink.ServerFound)
        return;
    const int serverType = GetServerType();
    if (serverType != 3 && serverType != kSecondGeneration)
        return;

    // One settings object serves all commands of this call; the loop below changes only what
    // differs from group to group.
    ScoreSettings settings;
    settings.scoreMethod = 0;
    int16_t maxResults = 0;
    GetResultsDisplaySettings(settings.groupSections, maxResults);
    settings.maxResults = maxResults;
    // The settings are captured by reference, so each call sends the values as they stand at that
    // moment. A failure is logged and not returned, so one refused group does not stop the next.
    const auto send = [&settings, serverType] {
        const int code = ScoreSettingCommand(settings).responseCode;
        if (code == ResponseCode::Done)
            return;
        const QStringList values{
            BoolText(settings.groupSections && serverType != kSecondGeneration),
            QString::number(settings.maxResults),
            QString::number(settings.group),
            QString::number(settings.scoreMethod),
            QString::number(settings.averagePlus),
            QString::number(settings.impExtremeScore),
            QString::number(settings.averagePlus),
            QString::number(settings.crossImpMethod)};
        WriteErrorLog(QStringLiteral("module=UpdateScoreCalculationSetting; ") +
                      GetText(code == ResponseCode::HoldsResults ? 1069 : 1070) +
                      QStringLiteral("; result=") + QString::number(code) +
                      QStringLiteral("; values=") + values.join(QLatin1Char(',')));
    };

    if (serverType == 3) {
        send();
        return;
    }
    // The group takes the place of the grouping flag; the method options a group's method does
    // not read keep the values read for an earlier group.
    settings.groupSections = false;
    settings.withMethod = StationLink.ServerProtocolLevel > 3;
    // The source is called only at this point, so a type 3 station never causes the groups to be
    // read.
    for (const ScoringGroup& group : groups()) {
        settings.group = group.number;
        if (settings.withMethod) {
            settings.scoreMethod = group.scoreMethod;
            // Both methods write averagePlus, each from its own setting, so it has to be read
            // again for every such group.
            if (group.scoreMethod == 2) {
                settings.impExtremeScore = GetIMPExtremeScores();
                settings.averagePlus = GetIMPAveragePlus();
            } else if (group.scoreMethod == 3) {
                settings.crossImpMethod = GetCrossIMPMethod();
                settings.averagePlus = GetCrossIMPAveragePlus();
            }
        }
        send();
    }
}

std::vector<ScoringGroup> SessionScoringGroups(db::Database& session) {
    std::vector<ScoringGroup> groups;
    // Without these fields the query below could not run. The empty result means that a type 4
    // station is sent no command.
    if (!HasFields(session, QStringLiteral("Tables"), {QStringLiteral("Group")}) ||
        !HasFields(session, QStringLiteral("Section"), {QStringLiteral("ScoringType")}))
        return groups;
    // The inner query picks one method per group: with section 1 at type 0 and section 2 at type 3
    // in the same group, the group gets 3. A group with no typed section yields null, which is
    // read as 0.
    db::Recordset rows = session.openForwardOnly(QStringLiteral(
        R"(SELECT g."Group" AS "Number",
                  (SELECT s."ScoringType" FROM "Section" s
                   WHERE s."ScoringType" <> 0
                     AND s."ID" IN (SELECT t."Section" FROM "Tables" t WHERE t."Group" = g."Group")
                   ORDER BY s."ID" LIMIT 1) AS "Method"
           FROM (SELECT DISTINCT "Group" FROM "Tables") g ORDER BY g."Group")"));
    for (; !rows.eof(); rows.moveNext())
        groups.push_back({rows["Number"].toInt16(), rows["Method"].toInt16()});
    return groups;
}

ScoringGroupsReader& ScoringGroupsReader::fallback() {
    class LinkReader final : public ScoringGroupsReader {
    public:
        std::vector<ScoringGroup> groups(db::Database& session) override {
            return SessionScoringGroups(session);
        }
    };
    static LinkReader reader;
    return reader;
}

// Takes no arguments, so it fits ScoringGroupsSource and can be handed to
// UpdateScoreCalculationSetting as it is.
std::vector<ScoringGroup> OpenSessionScoringGroups() {
    return ScoringGroupsReader::current().groups(OpenSession.SessionDatabase);
}

CommandReply SendMovementFlags(bool pairsMoveAcrossField, bool ewReturnHome) {
    // Relies on the level stored in StationLink and does not ask the base station again.
    if (StationLink.ServerProtocolLevel < 5)
        return {};
    return MovementFlagsCommand(pairsMoveAcrossField, ewReturnHome);
}

CommandReply RestartWirelessNetwork() {
    // Any answer other than Yes counts as declining, and nothing is sent or logged.
    if (MsgBox(GetText(1072), PromptButtons::YesNo, PromptIcon::Question, {}, 2) !=
        PromptResult::Yes)
        return {};
    const CommandReply reply = ExecuteServerCommand({1});
    // Every code but Done, a failed exchange included, is reported to the user as a failure.
    if (reply.responseCode == ResponseCode::Done) {
        MsgBox(GetText(1074), PromptButtons::Ok, PromptIcon::Information);
        WriteProgramLog(GetText(657));
        return reply;
    }
    MsgBox(GetText(1073), PromptButtons::Ok, PromptIcon::Critical);
    WriteProgramLog(GetText(656));
    return reply;
}

HandRecordListing HandRecordsInServer() {
    // Kept apart from the text, because the text can hold headings and failure lines without a
    // single deal; it is then replaced by text 725.
    bool anyDeal = false;
    HandRecordListing listing;
    // The recorder test comes first, so a recorder is listed by index whatever the packet mode. A
    // station that is neither a recorder nor in packet mode is asked nothing and gets text 725.
    if (GetServerType() == kRecorder)
        listing = recorderHandRecords(anyDeal);
    else if (StationLink.PacketMode == 1)
        listing = groupHandRecords(anyDeal);
    // A listing cut short keeps what it found and the line that says why.
    if (!anyDeal && !listing.failed())
        listing.text = GetText(725);
    return listing;
}

} // namespace tally
