// The base station's services by name: server type, firmware, battery, channel and region,
// score-method settings, movement flags, network restart and the hand records it holds.

#include "LinkFixture.h"

#include "common/Settings.h"
#include "fixtures/SessionBuilder.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "platform/SettingsStore.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

using namespace tally;
using sim::FaultKind;

namespace {

using ServerServices = LinkTest;

// Every rank: spades North, hearts East, clubs South, diamonds West.
const Bytes kDeal(13, 0x1B);
// The columns run spades, hearts, diamonds, clubs, while a deal byte packs spades, hearts, clubs,
// diamonds from its top two bits down. 0x1B is 00 01 10 11, with North, East, South and West as 0
// to 3, so South's clubs stand in the fourth column and West's diamonds in the third.
const QString kDealBlock = "North   AKQJT98765432,,,\r\n"
                           "East    ,AKQJT98765432,,\r\n"
                           "South   ,,,AKQJT98765432\r\n"
                           "West    ,,AKQJT98765432,\r\n"
                           "\r\n";

// A level of -1 makes the simulated station leave the protocol level out of its firmware reply; it
// is not sent as a number.
sim::StationOptions withFirmware(const QString& firmware, int level) {
    sim::StationOptions options;
    options.firmware = firmware;
    options.protocolLevel = level;
    return options;
}

} // namespace

// A leading letter decides the type where there is one, otherwise the numbers do: 1.2.7 gives 4
// but 1.2.0 gives 3, and 2.0.5 gives 3 while 2.0, without a third number, gives 0.
TEST_F(ServerServices, ServerTypeFollowsTheFirmwareText) {
    const std::pair<const char*, int> cases[] = {
        {"c1.0", 2}, {"d3.0", 4},  {"1.2.7", 4}, {"1.2.0", 3}, {"2.0.5", 3},
        {"a2.1", 1}, {"1.1.3", 0}, {"1.3", 0},   {"2.0", 0},
    };
    for (const auto& [firmware, type] : cases) {
        EXPECT_EQ(GetServerType(firmware), type) << firmware;
        StationLink.ServerFirmwareText = firmware;
        EXPECT_EQ(GetServerType(), type) << firmware; // from the connected base station's text
    }
    StationLink.ServerFirmwareText = "c1.0";
    EXPECT_EQ(GetServerTypeName(), "Recorder");
    StationLink.ServerFirmwareText = "d1.0";
    EXPECT_EQ(GetServerTypeName(), "Tallymaker II");
    StationLink.ServerFirmwareText = "a2.1";
    EXPECT_EQ(GetServerTypeName(), "Tallymaker Pro");

    // No text at all: logged and told, then type 0.
    StationLink.ServerFirmwareText.clear();
    // The answer has to be queued before the call, because GetServerType shows its message before
    // it returns.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    EXPECT_EQ(GetServerType(), 0);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.startsWith(
        "Server firmware version could not be determined."));
    EXPECT_EQ(logLines("ErrLog.log"),
              QStringList{"Server firmware version could not be determined; "
                          "function=GetServerType; value="});
}

TEST_F(ServerServices, FirmwareVersionAndProtocolLevel) {
    struct Case {
        const char* firmware;
        int level;
        const char* text;
        std::optional<int> levelRead;
    };
    for (const Case& c :
         {Case{"2.0", -1, "2.0", {}}, Case{"1.2.7", 5, "1.2.7", 5}, Case{"a2.1", -1, "a2.1", {}}}) {
        useStation(withFirmware(c.firmware, c.level));
        // Cleared on each turn, so the text checked below must come from this reply and not from
        // the turn before.
        StationLink.ServerFirmwareText.clear();
        const FirmwareReply reply = GetServerFirmwareVersion();
        EXPECT_FALSE(reply.failed());
        EXPECT_EQ(reply.version.text, c.text);
        EXPECT_EQ(reply.version.protocolLevel, c.levelRead) << c.firmware;
        EXPECT_EQ(StationLink.ServerFirmwareText, c.text);
    }
    // Response 21 takes the place of the station's own answer. The text a2.1, stored by the last
    // case above, must still be there afterwards.
    inject(FaultKind::ForceResponse, 1, 1, 21);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    const FirmwareReply corrupt = GetServerFirmwareVersion();
    EXPECT_EQ(corrupt.version.text, "");
    EXPECT_EQ(corrupt.responseCode, ResponseCode::CorruptFirmware);
    EXPECT_TRUE(corrupt.failed()); // the message is not the only report
    EXPECT_EQ(tmtest::prompts().messages()[0].text,
              "Unable to retrieve firmware version.\rError: 21");
    EXPECT_EQ(StationLink.ServerFirmwareText, "a2.1"); // a failed read keeps what was known
}

// Levels 0 to 7 are shown as sevenths of 100 with the fraction dropped: 3 gives 300 / 7 = 42 and 2
// gives 200 / 7 = 28. Level 8 lies outside that scale and means mains power.
TEST_F(ServerServices, BatteryLevel) {
    struct Case {
        bool packet;
        uint8_t level;
        const char* shown;
    };
    for (const Case& c : {Case{true, 8, "AC mains adaptor"}, Case{true, 7, "100%"},
                          Case{true, 3, "42%"}, Case{true, 0, "0%"}, Case{false, 2, "28%"}}) {
        sim::StationOptions options = c.packet ? sim::StationOptions{} : ByteStationOptions();
        options.batteryLevel = c.level;
        useStation(options);
        // An answer is queued for the byte station alone; the packet stations are expected to show
        // no message, even at level 0.
        if (!c.packet)
            tmtest::prompts().answerMessage(PromptResult::Ok);
        const ServerValue battery = ShowServerBatteryLevel();
        EXPECT_FALSE(battery.failed());
        EXPECT_EQ(battery.value, c.level);
        EXPECT_EQ(StationLink.ServerBatteryText, c.shown);
    }
    // The byte station's low battery was told once; a second poll says nothing.
    EXPECT_FALSE(ShowServerBatteryLevel().failed());
    // ASSERT ends the test on a wrong count, because the next line indexes the first message.
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.startsWith("Server batteries are running"));
    EXPECT_TRUE(StationLink.LowBatteryWarned);

    // Unlike the firmware text, which a failed read leaves alone, the battery text is overwritten,
    // so the 28% of the last good poll is gone.
    inject(FaultKind::ForceResponse, 1, 1, 7);
    EXPECT_TRUE(ShowServerBatteryLevel().failed());
    EXPECT_EQ(StationLink.ServerBatteryText, "error");
}

TEST_F(ServerServices, ChannelsPerRegion) {
    struct Case {
        const char* firmware;
        int level;
        int region;
        int stored;
        int shown;
    };
    // The stored number is shifted by region: 130 is 128 + 2 in region 2, 200 is 192 + 8 in region
    // 3 and 195 is 193 + 2 in region 4. Region 5 depends on the protocol level too, with channel 3
    // stored as 11 at level 1 and as 19 at level 2.
    const Case cases[] = {{"1.2.7", 5, 1, 7, 7},   {"1.2.7", 5, 2, 130, 2}, {"1.2.7", 5, 3, 200, 8},
                          {"1.2.7", 5, 4, 195, 2}, {"1.2.7", 1, 5, 11, 3},  {"1.2.7", 2, 5, 19, 3}};
    for (const Case& c : cases) {
        useStation(withFirmware(c.firmware, c.level));
        // Both go in as variables because the conversion can write to them, as the corrupt region
        // test below shows; the converted number is the return value.
        int channel = c.stored;
        int region = c.region;
        EXPECT_EQ(ConvertChannelForRegion(channel, region, true), c.shown) << c.region;
        channel = c.shown;
        EXPECT_EQ(ConvertChannelForRegion(channel, region, false), c.stored) << c.region;
    }
    int channel = 5;
    // No channel rule exists for region 6, so the conversion gives 0 and the region's name comes
    // back empty.
    int region = 6;
    EXPECT_EQ(ConvertChannelForRegion(channel, region, true), 0);
    EXPECT_EQ(GetRegionName(2), "North America");
    EXPECT_EQ(GetRegionName(6), "");

    // Japan with no protocol level gives 0.
    useStation(withFirmware("1.2.7", -1));
    region = 5;
    EXPECT_EQ(ConvertChannelForRegion(channel, region, true), 0);
}

TEST_F(ServerServices, ASettingIsNotSentWithAValueThatCouldNotBeRead) {
    // The region read, second of the two reads, is answered without its bytes.
    injectAfterCommand(20, 1, refusal(7));
    // The call sets channel 9 and leaves the region at -1, so the region has to be read before the
    // pair can be sent.
    const ChannelRegion set = ChannelRegionCommand(false, 9, -1);
    EXPECT_TRUE(set.failed());
    // Two reads and no set command: the failed read ends the call, and the station keeps region 1
    // and channel 5.
    EXPECT_EQ(station().executed(), (std::vector<Bytes>{{20}, {20}}));
    EXPECT_EQ(station().options().region, 1);
    EXPECT_EQ(station().options().channel, 5);
}

TEST_F(ServerServices, ACorruptRegionIsChosenAgainAndReadBack) {
    // The user picks channel 3 in region 1 and presses Set.
    class SettingRegionDialog final : public RegionSelectionDialog {
    public:
        bool show() override {
            ++shown;
            // This changes the simulated station itself, so the values read back after the dialog
            // are the ones it now holds.
            ChannelRegionCommand(false, 3, 1); // what the dialog's Set button does
            return true;
        }
        int shown = 0;
    } dialog;
    // Declared after the dialog and therefore destroyed before it, so the installation does not
    // outlive the object it refers to.
    const RegionSelectionDialog::ScopedInstall installed(dialog);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    // Channel 5 does not fit region 2, where channel 2 is stored as 130, so the pair counts as
    // corrupt.
    int channel = 5;
    int region = 2;
    // The result is 0 even though the user's choice was stored. The new channel and region reach
    // the caller through the two variables instead.
    EXPECT_EQ(ConvertChannelForRegion(channel, region, true), 0);
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(tmtest::prompts().messages()[0].text,
              "Region setting in server has been corrupted. Please select your region and press "
              "Set to confirm.");
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(region, 1);
}

TEST_F(ServerServices, ScoreSettingsPerGroupKeepEarlierMethodOptions) {
    useStation(withFirmware("1.2.7", 4));
    StationLink.ServerFound = true;
    SettingsStore::save(kSettingsApp, "Settings", "MaxResults", "10");
    SettingsStore::save(kSettingsApp, "Settings", "IMPExtremeScores", "1");
    SettingsStore::save(kSettingsApp, "Settings", "IMPAveragePlus", "3");
    SettingsStore::save(kSettingsApp, "Settings", "CrossIMPMethod", "1");
    SettingsStore::save(kSettingsApp, "Settings", "CrossIMPAveragePlus", "2");
    // The station holds a result, so every setting that changes is refused and logged.
    station().tables()[{1, 1}].rounds[1].scores[1] = {35, 194, 42};
    int asked = 0;
    UpdateScoreCalculationSetting([&asked] {
        ++asked;
        return std::vector<ScoringGroup>{{1, 2}, {2, 1}, {3, 3}};
    });
    EXPECT_EQ(asked, 1);
    std::vector<Bytes> sent;
    for (const Bytes& command : station().executed())
        sent.push_back(command);
    // Each command holds the group, the result limit 10 and a byte for the method. A refusal does
    // not end the loop: groups 2 and 3 are still sent after group 1 has been refused.
    EXPECT_EQ(sent, (std::vector<Bytes>{{21, 1, 10, 13}, {21, 2, 10, 0}, {21, 3, 10, 6}}));
    const QString refused =
        "module=UpdateScoreCalculationSetting; Setting for grouping sections cannot be changed "
        "when server contains results.; result=19; values=";
    // Group 2 logs the option values 3,1,3,0 left by group 1, although the method byte it sends is
    // 0. Group 3 then replaces them with 2,1,2,1, so the order of the groups shows in the log.
    EXPECT_EQ(logLines("ErrLog.log"),
              QStringList({refused + "False,10,1,2,3,1,3,0", refused + "False,10,2,1,3,1,3,0",
                           refused + "False,10,3,3,2,1,2,1"}));

    // Protocol level 3: no score method; server type 3: one command with the grouping.
    useStation(withFirmware("1.2.7", 3));
    StationLink.ServerFound = true;
    UpdateScoreCalculationSetting([] { return std::vector<ScoringGroup>{{4, 2}}; });
    EXPECT_EQ(station().executed(), (std::vector<Bytes>{{21, 4, 10}}));
    sim::StationOptions typeThree = ByteStationOptions();
    typeThree.firmware = "1.2.0";
    useStation(typeThree);
    StationLink.ServerFound = true;
    // The empty list does not hold the command back on server type 3. Its byte 138 is 128 + 10,
    // the grouping bit on top of the result limit.
    UpdateScoreCalculationSetting([] { return std::vector<ScoringGroup>{}; });
    EXPECT_EQ(station().executed(), (std::vector<Bytes>{{21, 138}})); // grouped sections
    // Other server types, or no base station found: nothing.
    useStation(withFirmware("a2.1", 5));
    StationLink.ServerFound = true;
    // No function is passed here or in the call below, so both must return before they would ask
    // for the groups.
    UpdateScoreCalculationSetting({});
    StationLink.ServerFound = false;
    UpdateScoreCalculationSetting({});
    EXPECT_TRUE(station().executed().empty());
}

TEST_F(ServerServices, MovementFlagsFromProtocolLevel5) {
    StationLink.ServerProtocolLevel = 4;
    // Code 0 says that nothing was sent, which differs from the 7 a station answers on success.
    EXPECT_EQ(SendMovementFlags(true, true).responseCode, 0);
    EXPECT_TRUE(station().executed().empty());
    StationLink.ServerProtocolLevel = 5;
    EXPECT_EQ(SendMovementFlags(true, true).responseCode, 7);
    // Both flags travel in one byte, 1 and 2 together making 3.
    EXPECT_EQ(station().executed(), (std::vector<Bytes>{{32, 3}}));
}

TEST_F(ServerServices, RestartWirelessNetwork) {
    tmtest::prompts().answerMessage(PromptResult::No);
    EXPECT_EQ(RestartWirelessNetwork().responseCode, 0);
    EXPECT_TRUE(station().executed().empty());
    EXPECT_EQ(tmtest::prompts().messages()[0].defaultButton, 2);

    // Two messages follow one another, the question and then the outcome, so their answers are
    // queued in that order.
    tmtest::prompts().answerMessage(PromptResult::Yes);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    EXPECT_EQ(RestartWirelessNetwork().responseCode, 7);
    EXPECT_EQ(tmtest::prompts().messages().back().text, "Restart ok.");

    inject(FaultKind::ForceResponse, 1, 1, 10);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    EXPECT_EQ(RestartWirelessNetwork().responseCode, 10);
    EXPECT_EQ(tmtest::prompts().messages().back().text,
              "Command failed. Server has not been restarted.");
    // The answer No sent nothing. The forced response replaced just the reply, so the failed
    // restart is still among the executed commands.
    EXPECT_EQ(station().executed(), (std::vector<Bytes>{{1}, {1}}));
    EXPECT_EQ(logLines("TMProLog.log"), QStringList({"Server restart", "Server restart failed"}));
}

TEST_F(ServerServices, HandRecordsInTheServer) {
    // No deals at all.
    EXPECT_EQ(HandRecordsInServer().text, "No hand records available.");

    // Packet protocol: the groups of the tables held, each group's boards, each deal.
    station().tables()[{2, 300}].group = 6;
    // Tables of two sections share group 6, and its boards must still be listed once.
    station().tables()[{1, 4}].group = 6;
    station().tables()[{1, 5}].group = 2;
    station().memory().deals[{2, 1}] = kDeal;
    station().memory().deals[{6, 9}] = kDeal;
    station().memory().deals[{6, 3}] = kDeal;
    station().memory().deals[{5, 4}] = kDeal; // a group without tables is not asked
    // The listing runs by group and then by board, so board 3 comes before board 9 although it was
    // stored after it.
    const QString expected = "Group 2, board 1\r\n" + kDealBlock + "Group 6, board 3\r\n" +
                             kDealBlock + "Group 6, board 9\r\n" + kDealBlock;
    EXPECT_EQ(HandRecordsInServer().text, expected);

    // A failed exchange ends the listing with a line that says so, and the caller learns of it,
    // also where it asked for a table's group.
    struct Failure {
        uint8_t code;
        QString text;
    };
    for (const Failure& f : {Failure{24, "Group 2, board 1\r\n"}, Failure{28, ""}}) {
        SCOPED_TRACE(int(f.code));
        // The station's own handler is kept and put back at the end of the turn, so that the next
        // case meets one broken command and not two.
        const sim::BaseStation::Command standard = station().command(f.code);
        injectAfterCommand(f.code, f.code == 24 ? 2 : 1, lostAnswers());
        const HandRecordListing listing = HandRecordsInServer();
        EXPECT_TRUE(listing.failed());
        EXPECT_EQ(listing.responseCode, kPacketProtocolFailure);
        // The heading is written before its deal is fetched, so a failure of command 24 leaves it
        // without cards. Command 28 fails before there is a heading.
        EXPECT_EQ(listing.text, f.text + "Failed. Unknown error (error code4)\r\n");
        station().setCommand(f.code, standard);
    }

    // A table without a group stops the listing with an error.
    station().tables()[{1, 6}].group = 0;
    // This is raised out of the call as an error, whereas a failed exchange returns a listing that
    // ends early.
    EXPECT_EQ(tmtest::errorNumberOf([] { HandRecordsInServer(); }),
              ErrorNumber::SubscriptOutOfRange);

    // A recorder by index: the section of the first byte, the board, the deal.
    sim::StationOptions recorder = ByteStationOptions();
    recorder.firmware = "c1.0";
    useStation(recorder);
    // The first number of the key is a section here, 1 for A and 3 for C, and no table has to be
    // added for the deals to be found.
    station().memory().deals[{1, 2}] = kDeal;
    station().memory().deals[{3, 7}] = kDeal;
    EXPECT_EQ(HandRecordsInServer().text,
              "Section A, board 2\r\n" + kDealBlock + "Section C, board 7\r\n" + kDealBlock);
    // A byte-protocol station of another type is not asked.
    useByteProtocol();
    EXPECT_EQ(HandRecordsInServer().text, "No hand records available.");
    // The text is the same as for a station without deals, so the empty command list is what
    // proves that none was asked for.
    EXPECT_TRUE(station().executed().empty());
}

TEST(SessionScoringGroups, GroupsOfTheTablesWithTheirSectionsMethod) {
    db::Database session = db::Database::open(
        tmtest::SessionBuilder().mitchell(3).mitchell(2).mitchell(2).mitchell(1).build());
    EXPECT_TRUE(SessionScoringGroups(session).empty()); // before the upgrade adds the fields
    session.appendField("Tables", db::FieldDef::integer("Group").withDefault(0));
    session.appendField("Section", db::FieldDef::integer("ScoringType").withDefault(1));
    // Sections 1 and 2 form group 5 (the first scored by IMPs); 3 is group 2 without a
    // method; 4 is group 9 scored by cross-IMPs.
    session.execute(R"(UPDATE "Tables" SET "Group" = CASE "Section" WHEN 3 THEN 2
                       WHEN 4 THEN 9 ELSE 5 END)");
    // Group 5 now joins two methods, 2 from section 1 and 1 from section 2, and is expected to
    // come out with 2. Group 2 stays in the list with method 0.
    session.execute(R"(UPDATE "Section" SET "ScoringType" = CASE "ID" WHEN 1 THEN 2
                       WHEN 2 THEN 1 WHEN 3 THEN 0 ELSE 3 END)");
    const std::vector<ScoringGroup> groups = SessionScoringGroups(session);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(std::vector<int>({groups[0].number, groups[1].number, groups[2].number}),
              std::vector<int>({2, 5, 9}));
    EXPECT_EQ(
        std::vector<int>({groups[0].scoreMethod, groups[1].scoreMethod, groups[2].scoreMethod}),
        std::vector<int>({0, 2, 3}));
}
