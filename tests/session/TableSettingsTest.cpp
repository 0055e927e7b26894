/*
 * Checks the bytes that BuildTableSettings packs for a table terminal in three layouts chosen by
 * server type: four bytes for types 0, 1 and 3, another four for type 2 and ten for type 4. The
 * tests put options in this computer's settings store, in the Settings table of a session database
 * or in both, then compare the result with a default layout changed at a few positions. The
 * database normally wins over the computer. Stored options and an opened session outlast a single
 * build, so loops must remove, restore or order them.
 */
#include "session/TableSettings.h"
#include "link/LinkState.h"
#include "platform/SettingsStore.h"
#include "session/LiveSessionState.h"
#include "session/ProvisioningFixture.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tally;
using namespace tally::db;
using tmtest::SessionBuilder;
namespace K = tally::SettingKeys;

namespace {

// The bytes with every program default and no session database.
const Bytes Standard{89, 20, 174, 235};
// The verification time sits in the top three bits of byte 1, as in Standard: 83 is 010 10011, so
// the default time is 2.
const Bytes Recorder{83, 60, 0, 0};
// The PIN takes bytes 2 and 3, one digit per half byte with the earlier digit in the low half: 5
// and 9 give 0x95, 1 and 7 give 0x71.
const Bytes SecondGeneration{20, 0x95, 0x71, 146, 189, 47, 16, 0, 8, 0}; // PIN 5917

// Bytes differing from others at some positions (counted from 1).
using Changes = std::vector<std::pair<int, int>>;
Bytes with(Bytes bytes, const Changes& changes) {
    // The vector is a by-value copy, so the shared defaults stay untouched. A position past the
    // end makes at() throw instead of writing outside the layout, and a later change to the same
    // position wins.
    for (const auto& [position, value] : changes)
        bytes.at(size_t(position - 1)) = uint8_t(value);
    return bytes;
}

// Types other than 2 and 4 fall through to Standard, which the first test confirms for 0, 1 and 3.
Bytes defaultsOf(int serverType) {
    return serverType == 4 ? SecondGeneration : serverType == 2 ? Recorder : Standard;
}

// The bytes bit by bit, so that a failure shows which bits differ.
std::string bits(const Bytes& bytes) {
    std::string text;
    // Padding to eight digits keeps the columns aligned: 5 becomes 00000101.
    for (const uint8_t byte : bytes)
        text += QString::number(byte, 2).rightJustified(8, u'0').toStdString() + ' ';
    return text;
}

// This computer's setting as the option dialogs store it.
QString storedText(const QVariant& value) {
    // Booleans must be caught first, because QVariant would turn them into "true" and "false"
    // rather than the yes and no used in the store.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? "yes" : "no";
    // Numbers become decimal text and strings pass unchanged, which lets the PIN test store "9a"
    // or an empty PIN.
    return value.toString();
}

class TableSettings : public tmtest::Provisioning {
protected:
    // Passing the server type explicitly makes the layout independent of any connected base
    // station.
    static Bytes build(int serverType, int section = 1, bool resetTerminal = false,
                       bool scoringProgramFlag = false) {
        return BuildTableSettings(SectionId(int16_t(section)), resetTerminal, scoringProgramFlag,
                                  serverType);
    }
    static void setProgram(const SettingKey& key, const QVariant& value) {
        // The value stays in the store for later builds, so a loop that needs the defaults back
        // has to remove the key itself.
        SettingsStore::save(kSettingsApp, key.section, key.key, storedText(value));
    }
};

} // namespace

TEST_F(TableSettings, DefaultsGiveTheThreeLayouts) {
    for (const int type : {0, 1, 3})
        EXPECT_EQ(bits(build(type)), bits(Standard)) << "type " << type;
    EXPECT_EQ(bits(build(2)), bits(Recorder));
    EXPECT_EQ(bits(build(4)), bits(SecondGeneration));
    // The reset request is the top bit of byte 1, above the seven-bit power-off time: 20 + 128 =
    // 148. The scoring program flag adds 16 to byte 9, so 8 becomes 24.
    EXPECT_EQ(bits(build(4, 1, true)), bits(with(SecondGeneration, {{1, 148}})));
    EXPECT_EQ(bits(build(4, 1, false, true)), bits(with(SecondGeneration, {{9, 24}})));
    // Scoring type 4 of the section adds 64 to byte 5, 189 to 253. It stays set for the checks
    // below, which is why 253 returns there, while the four-byte layout does not change with it.
    RunningSession.SectionTable[1].ScoringType = 4;
    EXPECT_EQ(bits(build(4)), bits(with(SecondGeneration, {{5, 253}})));
    EXPECT_EQ(bits(build(0)), bits(Standard));

    // The connected base station's type.
    StationLink.ServerFirmwareText = "1.2.7";
    // Without a server type argument the layout follows the firmware text of the link, and here it
    // must equal an explicit type 4.
    EXPECT_EQ(bits(BuildTableSettings(SectionId(1), false, false)),
              bits(with(SecondGeneration, {{5, 253}})));
    StationLink.ServerFirmwareText.clear();

    // This computer overrides a database that says otherwise.
    session(
        SessionBuilder().mitchell(1).settings(1, {{"ShowResults", false}, {"TM2PINcode", 1234}}));
    SettingsStore::save(kSettingsApp, "Settings", "OverrideDbSettings", "yes");
    // ShowResults=false in the row would turn byte 1 from 89 into 90, so an unchanged 89 proves
    // the override. The PIN has no place in this layout.
    EXPECT_EQ(bits(build(0)), bits(Standard));
    OpenSession.UseSessionSettings = true; // ... unless it follows the database anyway
    EXPECT_EQ(bits(build(0)), bits(with(Standard, {{1, 90}})));
}

TEST_F(TableSettings, EachOptionSetsItsOwnBits) {
    // Each entry lists options to change and the bytes expected to differ from that type's
    // defaults. An empty change list is a check too: the option has no place in that layout, needs
    // another option first, or has a value that leaves the default bits.
    const struct {
        int serverType;
        // Several options in one entry show dependencies. FirstBoardManually alone sets byte 10 to
        // 1, but with AutoBoardNumber off only byte 6 changes, to 46.
        std::vector<std::pair<const SettingKey*, QVariant>> options;
        // Values are whole bytes, not masks, and an option's number need not be its bit pattern.
        // TM2OverviewResults fills bits 2 to 4 of byte 5: the default 189 holds 111 there, value 1
        // gives 101 (181) and value 6 gives 000 (161).
        Changes bytes;
    } flips[] = {
        {0, {{&K::PreviousResults, false}}, {{1, 90}}},
        {1, {{&K::OwnResult, false}}, {{1, 91}}},
        {3, {{&K::VerificationMessage, 5}}, {{1, 185}}},
        {0, {{&K::Contract, 0}}, {{1, 93}}},
        {0, {{&K::ScorePerspective, 0}}, {{1, 81}}},
        {0, {{&K::AutoPowerOffPeriod, 200}}, {{2, 200}}},
        {0, {{&K::RepeatResult, true}}, {{3, 175}}},
        {0, {{&K::ShowPercentage, false}}, {{3, 170}}},
        {0, {{&K::LeadCardEntry, true}}, {{3, 190}}},
        {0, {{&K::MemberNumbers, true}}, {{3, 238}}},
        {0, {{&K::MemberNumbers, true}, {&K::MemberNumbersRequired, true}}, {{3, 110}}},
        {0, {{&K::MemberNumbersRequired, true}}, {}},
        {0, {{&K::ShowPairNumbers, false}}, {{4, 234}}},
        {0, {{&K::ResultEntry, 1}}, {{4, 239}}},
        {0, {{&K::ResultEntry, 2}}, {{4, 231}}},
        {0, {{&K::ResultEntry, 3}}, {{4, 227}}},
        {0, {{&K::IntermediateContract, true}}, {{4, 251}}},
        {0, {{&K::BoardOrderVerification, false}}, {{4, 171}}},
        {0, {{&K::TDCall, true}}, {}},

        {2, {{&K::HandRecordValidation, false}}, {{1, 82}}},
        {2, {{&K::Contract, 0}}, {{1, 87}}},
        {2, {{&K::VerificationMessage, 7}}, {{1, 243}}},
        {2, {{&K::AutoPowerOffPeriodRecorder, 30}}, {{2, 30}}},
        {2, {{&K::PreviousResults, false}}, {}},

        {4, {{&K::AutoPowerOffPeriod, 127}}, {{1, 127}}},
        {4, {{&K::PIN, 1234}}, {{2, 0x21}, {3, 0x43}}},
        {4, {{&K::VerificationMessage, 7}}, {{4, 151}}},
        {4, {{&K::MemberNumbers, true}}, {{4, 154}}},
        {4, {{&K::MemberNumbersRequired, true}}, {{4, 130}}},
        {4, {{&K::LeadCardEntry, true}}, {{4, 178}}},
        {4, {{&K::ResultEntry, 1}}, {{4, 210}}},
        {4, {{&K::ResultEntry, 2}}, {{4, 82}}},
        {4, {{&K::ResultEntry, 5}}, {{4, 18}}},
        {4, {{&K::PreviousResults, false}}, {{5, 188}}},
        {4, {{&K::OwnResult, false}}, {{5, 191}}},
        {4, {{&K::TM2OverviewResults, 1}}, {{5, 181}}},
        {4, {{&K::TM2OverviewResults, 2}}, {{5, 173}}},
        {4, {{&K::TM2OverviewResults, 3}}, {{5, 185}}},
        {4, {{&K::TM2OverviewResults, 4}}, {{5, 177}}},
        {4, {{&K::TM2OverviewResults, 5}}, {{5, 169}}},
        {4, {{&K::TM2OverviewResults, 6}}, {{5, 161}}},
        {4, {{&K::ShowPercentage, false}}, {{5, 157}}},
        {4, {{&K::NextSeatings, false}}, {{5, 61}}},
        {4, {{&K::AutoBoardNumber, false}}, {{6, 46}}},
        {4, {{&K::BoardOrderVerification, false}}, {{6, 45}}},
        {4, {{&K::BoardsToGo, false}}, {{6, 43}}},
        {4, {{&K::ShowPairNumbers, false}}, {{6, 39}}},
        {4, {{&K::Contract, 0}}, {{6, 63}}},
        {4, {{&K::ScorePerspective, 0}}, {{6, 15}}},
        {4, {{&K::IntermediateContract, true}}, {{6, 111}}},
        {4, {{&K::NoPlayByTD, true}}, {{6, 175}}},
        {4, {{&K::ScoreRecap, true}}, {{7, 17}}},
        {4, {{&K::AllowScoreErase, true}}, {{7, 18}}},
        {4, {{&K::PairNumberEntry, 1}}, {{7, 24}}},
        {4, {{&K::PairNumberEntry, 2}}, {{7, 28}}},
        {4, {{&K::PairNumberEntry, 3}}, {}},
        {4, {{&K::ResetFunctionKey, false}}, {{7, 0}}},
        {4, {{&K::ShowPlayerNames, 1}}, {{7, 112}}},
        {4, {{&K::ShowPlayerNames, 2}}, {{7, 80}}},
        {4, {{&K::ShowPlayerNames, 3}}, {}},
        {4, {{&K::AutoShowScoreRecap, true}}, {{7, 144}}},
        {4, {{&K::RecordBidding, true}}, {{8, 1}}},
        {4, {{&K::RecordPlay, true}}, {{8, 2}}},
        {4, {{&K::ValidateRecording, true}}, {{8, 4}}},
        {4, {{&K::ShowHands, true}}, {{8, 8}}},
        {4, {{&K::MemberNumberValidation, 5}}, {{8, 80}}},
        {4, {{&K::MemberNumberValidation, 15}}, {{8, 240}}},
        {4, {{&K::ShowRank, 1}}, {{9, 11}}},
        {4, {{&K::ShowRank, 2}}, {{9, 9}}},
        {4, {{&K::ShowRank, 3}}, {}},
        {4, {{&K::GameSummary, true}}, {}}, // only with a ranking shown
        {4, {{&K::GameSummary, true}, {&K::ShowRank, 1}}, {{9, 15}}},
        {4, {{&K::GameSummary, true}, {&K::ShowRank, 2}}, {{9, 13}}},
        {4, {{&K::SummaryPoints, 0}}, {{9, 0}}},
        {4, {{&K::EnterHandRecord, true}}, {{9, 136}}},
        {4, {{&K::EnterHandRecord, true}, {&K::EnterHandRecordEndOf, 1}}, {{9, 40}}},
        {4, {{&K::EnterHandRecordEndOf, 1}}, {}},
        {4, {{&K::ViewHandRecord, true}}, {{9, 72}}},
        {4, {{&K::FirstBoardManually, true}}, {{10, 1}}},
        {4, {{&K::FirstBoardManually, true}, {&K::AutoBoardNumber, false}}, {{6, 46}}},
        {4, {{&K::ValidateLeadCard, true}}, {{10, 2}}},
        {4, {{&K::MemberNumberEachRound, true}}, {}}, // only with player numbers
        {4, {{&K::MemberNumberEachRound, true}, {&K::MemberNumbers, true}}, {{4, 154}, {10, 4}}},
        {4,
         {{&K::MemberNumberEachRound, true},
          {&K::MemberNumberPreload, true},
          {&K::MemberNumbers, true}},
         {{4, 154}, {10, 12}}},
        {4, {{&K::MemberNumberPreload, true}, {&K::MemberNumbers, true}}, {{4, 154}}},
        {4, {{&K::TDCall, true}}, {{10, 16}}},
        {4, {{&K::RepeatResult, true}}, {{10, 32}}},
        {4, {{&K::HandRecordValidation, false}}, {}},
    };

    // Each flip first as this computer's setting, then as the section's Settings field.
    for (const auto& flip : flips) {
        SCOPED_TRACE(QString::fromLatin1(flip.options.front().first->key).toStdString());
        for (const auto& [key, value] : flip.options)
            setProgram(*key, value);
        // No session has been opened yet, so the computer's settings alone decide the bytes.
        // EXPECT rather than ASSERT lets a failing entry go on to the removal below, so it cannot
        // disturb the next one.
        EXPECT_EQ(bits(build(flip.serverType)),
                  bits(with(defaultsOf(flip.serverType), flip.bytes)));
        // Every option of the entry goes, or the next entry would start from something other than
        // the defaults.
        for (const auto& [key, value] : flip.options)
            SettingsStore::remove(kSettingsApp, key->section, key->key);
    }
    // The row holds the defaults, and its one power-off time (20) serves the recorder too.
    Database& db = session(SessionBuilder().mitchell(1).settings(1));
    // Kept to put changed fields back, since all entries share the one row.
    const QVariantMap defaults = SessionBuilder::settingsDefaults();
    for (const auto& flip : flips) {
        SCOPED_TRACE(QString::fromLatin1(flip.options.front().first->twin).toStdString());
        // The twin is the option's column name in the Settings table. It goes into the SQL text
        // because a column name cannot be a bound parameter; the value is bound.
        for (const auto& [key, value] : flip.options)
            db.execute(QStringLiteral(R"(UPDATE "Settings" SET "%1"=?)").arg(key->twin), {value});
        // The recorder's own power-off default of 60 gives way to the row's 20. The entry's
        // changes are applied afterwards, so its power-off entry still expects 30.
        const Bytes base =
            flip.serverType == 2 ? with(Recorder, {{2, 20}}) : defaultsOf(flip.serverType);
        EXPECT_EQ(bits(build(flip.serverType)), bits(with(base, flip.bytes)));
        // Restores the row, as the removal does for the store in the first loop.
        for (const auto& [key, value] : flip.options)
            db.execute(QStringLiteral(R"(UPDATE "Settings" SET "%1"=?)").arg(key->twin),
                       {defaults.value(key->twin)});
    }
}

TEST_F(TableSettings, TheSectionsRowOfTheDatabaseAppliesElseTheFirst) {
    session(SessionBuilder()
                .mitchell(1)
                .settings(1, {{"AutopoweroffTime", 31}})
                .settings(2, {{"AutopoweroffTime", 32}}));
    // Section 3 has no row and gets 31 from the first one. Byte 1 equals the power-off time here
    // because no reset is requested.
    for (const auto& [section, powerOff] : {std::pair{1, 31}, std::pair{2, 32}, std::pair{3, 31}})
        EXPECT_EQ(build(4, section)[0], powerOff) << "section " << section;

    // A single row applies to every section, whatever its Section says.
    session(SessionBuilder().mitchell(1).settings(5, {{"AutopoweroffTime", 35}}));
    EXPECT_EQ(build(4, 1)[0], 35);

    // A field the table does not have, and a field left empty, keep this computer's value.
    setProgram(K::ShowRank, 1);
    // These three values differ from the defaults, so their bytes show whether the computer's
    // value was really used: 5 turns byte 4 from 146 into 149, overview 1 gives 181 and rank 1
    // gives 11.
    setProgram(K::VerificationMessage, 5);
    setProgram(K::TM2OverviewResults, 1);
    Database& db =
        session(SessionBuilder().mitchell(1).settings(1).settingsWithout({"TM2Ranking"}));
    // TM2Ranking is a missing column and these two are NULL, so both kinds of gap are covered in
    // one build.
    db.execute(R"(UPDATE "Settings" SET "VerificationTime"=NULL, "TM2ResultsOverview"=NULL)");
    EXPECT_EQ(bits(build(4)), bits(with(SecondGeneration, {{4, 149}, {5, 181}, {9, 11}})));

    // Without a row the table says nothing.
    db.execute(R"(DELETE FROM "Settings")");
    EXPECT_EQ(bits(build(4)), bits(with(SecondGeneration, {{4, 149}, {5, 181}, {9, 11}})));
    // Falling back to the computer's value is normal and must leave no line in the error log.
    EXPECT_EQ(errorLog(), QString());
}

TEST_F(TableSettings, ThePinIsPackedDigitByDigit) {
    // This computer's PIN is packed as stored; the database's PIN is a number, written with at
    // least four digits.
    const struct {
        // Text, so that short, empty or non-digit PINs can be tried. In "9a" the letter packs as
        // 0, giving 0x09.
        QVariant program;
        // Entries without a database come first, because nothing in the loop closes a session once
        // one is open. The number 42 is written 0042 and packs as 0x00, 0x24; of 12345 the first
        // four digits count.
        QVariant database; // invalid: no Settings table
        int byte2;
        int byte3;
    } pins[] = {
        {"42", {}, 0x24, 0x00},   {"9a", {}, 0x09, 0x00},  {"", {}, 0x00, 0x00},
        {"5917", 42, 0x00, 0x24}, {"5917", 7, 0x00, 0x70}, {"5917", 12345, 0x21, 0x43},
    };
    for (const auto& pin : pins) {
        SCOPED_TRACE(pin.program.toString().toStdString() + " " +
                     pin.database.toString().toStdString());
        if (pin.database.isValid())
            session(SessionBuilder().mitchell(1).settings(1, {{"TM2PINcode", pin.database}}));
        setProgram(K::PIN, pin.program);
        // From the fourth entry on the computer holds 5917, so the expected bytes also prove that
        // the database's PIN wins.
        EXPECT_EQ(bits(build(4)), bits(with(SecondGeneration, {{2, pin.byte2}, {3, pin.byte3}})));
    }
}

TEST_F(TableSettings, ValuesBeyondTheirFieldsAreClampedNeverSpilled) {
    // Limits depend on the layout: a power-off time of 200 fits the full byte of type 0 but not
    // the seven bits of type 4. Some entries clamp to the default, such as ScorePerspective 2 sent
    // as 1; their bytes stay the same and only the log shows the clamping.
    const struct {
        int serverType;
        const SettingKey* key;
        int value;
        Changes bytes;
        QString logged;
    } values[] = {
        {4,
         &K::AutoPowerOffPeriod,
         200,
         {{1, 127}},
         "AutopoweroffTime=200 does not fit 0 to 127; sent as 127"},
        {0,
         &K::AutoPowerOffPeriod,
         300,
         {{2, 255}},
         "AutopoweroffTime=300 does not fit 0 to 255; sent as 255"},
        {2,
         &K::AutoPowerOffPeriodRecorder,
         -5,
         {{2, 0}},
         "AutopoweroffTime=-5 does not fit 0 to 255; sent as 0"},
        {4,
         &K::VerificationMessage,
         9,
         {{4, 151}},
         "VerificationTime=9 does not fit 0 to 7; sent as 7"},
        {4,
         &K::VerificationMessage,
         -1,
         {{4, 144}},
         "VerificationTime=-1 does not fit 0 to 7; sent as 0"},
        {0,
         &K::VerificationMessage,
         8,
         {{1, 249}},
         "VerificationTime=8 does not fit 0 to 7; sent as 7"},
        {2,
         &K::VerificationMessage,
         8,
         {{1, 243}},
         "VerificationTime=8 does not fit 0 to 7; sent as 7"},
        {4,
         &K::MemberNumberValidation,
         16,
         {{8, 240}},
         "TM2NumberValidation=16 does not fit 0 to 15; sent as 15"},
        {4,
         &K::MemberNumberValidation,
         -3,
         {},
         "TM2NumberValidation=-3 does not fit 0 to 15; sent as 0"},
        {0, &K::ScorePerspective, 2, {}, "ScorePoints=2 does not fit 0 to 1; sent as 1"},
    };
    // The log grows through the loop, so this counts the lines expected so far.
    int lines = 0;
    for (const auto& v : values) {
        SCOPED_TRACE(v.logged.toStdString());
        setProgram(*v.key, v.value);
        EXPECT_EQ(bits(build(v.serverType)), bits(with(defaultsOf(v.serverType), v.bytes)));
        SettingsStore::remove(kSettingsApp, v.key->section, v.key->key);
        EXPECT_TRUE(errorLog().contains("BuildTableSettings; Section=1; " + v.logged + "\r\n"));
        // Exactly one new line per build: a value that is logged twice, or not at all, fails here.
        EXPECT_EQ(errorLog().count("\r\n"), ++lines);
    }

    // The terminal's reset bit stays its own, and the database's values are fitted too.
    session(SessionBuilder().mitchell(1).settings(1, {{"AutopoweroffTime", 200}}));
    // 200 is cut to 127 and the reset bit adds 128, which gives 255.
    EXPECT_EQ(bits(build(4, 1, true)), bits(with(SecondGeneration, {{1, 255}})));
}
