#include "session/intake/DealRecords.h"

#include "IntakeFixture.h"
#include "common/Settings.h"
#include "link/LinkState.h"
#include "platform/SettingsStore.h"
#include "session/intake/IntakeNeighbours.h"

#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

// Both kinds of request go into one list, so a comparison also checks that the evaluation comes
// before the sending.
class RecordingHandRecords final : public HandRecordServices {
public:
    QStringList calls;
    void evaluate(SectionId section, int16_t board) override {
        calls.append(QStringLiteral("evaluate %1;%2").arg(section.value).arg(board));
    }
    void send(SectionId section, QString&, int16_t board, int16_t group) override {
        calls.append(
            QStringLiteral("send %1;%2 group %3").arg(section.value).arg(board).arg(group));
    }
};

// Board 14 of group 1: every rank byte 0x1B.
Bytes enteredDeal(uint8_t board = 14) {
    // One byte for each of the 13 ranks. 0x1B is 00 01 10 11 in binary, a different pair of bits
    // for each suit, so every suit goes whole to one player: spades to North, hearts to East,
    // clubs to South and diamonds to West.
    Bytes bytes(2 + 13, 0x1B);
    bytes[0] = board;
    bytes[1] = 1;
    return bytes;
}

// There is no WHERE, so a second row left in the table would show up as an extra line and fail the
// comparison.
const QString kHands =
    R"(SELECT Section, Board, NorthSpades, NorthHearts, NorthDiamonds, NorthClubs, EastSpades,
              EastHearts, EastDiamonds, EastClubs, SouthSpades, SouthHearts, SouthDiamonds,
              SouthClubs, WestSpades, WestHearts, WestDiamonds, WestClubs FROM HandRecord)";
const QString kAll = "AKQJT98765432";

class DealRecords : public tmtest::Intake {
protected:
    void SetUp() override {
        StationLink.ServerFirmwareText = "1.2.7"; // server type 4
        openSession(SessionBuilder().mitchell(3).mitchell(3));
        // Both sections score in group 1: the deal belongs to the lower one, A.
        sqlite(R"(UPDATE "Tables" SET "Group"=1)");
        // openSession loaded the section table before the groups were changed from outside, so it
        // has to be loaded again.
        LoadSectionTable();
    }
    RecordOutcome handle(Handler handler, Bytes bytes) {
        return Intake::handle(handler, std::move(bytes), WireProtocol::Packet);
    }
    RecordingHandRecords handRecords;
    // Built from handRecords, so it must be declared after it; it is then also destroyed first.
    const HandRecordServices::ScopedInstall handRecordsInstalled{handRecords};
};

} // namespace

TEST_F(DealRecords, EnteredDealReplacesTheBoardsRowAndDropsItsEvaluation) {
    sqlite(R"(INSERT INTO HandRecord (Section, Board, NorthSpades) VALUES (1, 14, 'AKQ');
              INSERT INTO HandEvaluation (Section, Board) VALUES (1, 14))");
    EXPECT_EQ(handle(HandleDealEnteredRecord, enteredDeal()).disposition,
              RecordDisposition::Stored);
    EXPECT_EQ(sqlite(kHands), QStringList({"1", "14", kAll, "", "", "", "", kAll, "", "", "", "",
                                           "", kAll, "", "", kAll, ""})
                                  .join('|'));
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM HandEvaluation"), "0");
    EXPECT_TRUE(programLog().endsWith("Section A - board 14 Hand record entered\r\n"));
    // Neither analysed nor sent back: the setting is off and nothing goes to the app.
    EXPECT_TRUE(handRecords.calls.isEmpty());
    EXPECT_TRUE(pass.AppItems.PassHandRecords.isEmpty());
}

// Either reason is enough by itself: the setting, or an upload to the app that is already due in
// this pass. The second half turns the setting off to show the upload alone.
TEST_F(DealRecords, IsAnalysedAndSentBackOnlyWhenDue) {
    SettingsStore::save(kSettingsApp, "Settings", "AnalyseNewHandrecord", "yes");
    ASSERT_EQ(handle(HandleDealEnteredRecord, enteredDeal(3)).disposition,
              RecordDisposition::Stored);
    EXPECT_EQ(handRecords.calls, QStringList({"evaluate 1;3", "send 1;3 group 1"}));

    SettingsStore::save(kSettingsApp, "Settings", "AnalyseNewHandrecord", "no");
    handRecords.calls.clear();
    pass.AppUploadDue = true; // an earlier record of the pass had an item for the app
    ASSERT_EQ(handle(HandleDealEnteredRecord, enteredDeal(4)).disposition,
              RecordDisposition::Stored);
    EXPECT_EQ(handRecords.calls, QStringList({"evaluate 1;4", "send 1;4 group 1"}));
}

TEST_F(DealRecords, ErasedDealDeletesTheRowsAndIsLoggedAlsoWhenThereWereNone) {
    ASSERT_EQ(handle(HandleDealEnteredRecord, enteredDeal()).disposition,
              RecordDisposition::Stored);
    sqlite(R"(INSERT INTO HandEvaluation (Section, Board) VALUES (1, 14))");
    // The top bit is set in both bytes and does not count: 142 is read as board 14 and 129 as
    // group 1. The later record for board 9 comes without it and is accepted too.
    EXPECT_EQ(handle(HandleDealErasedRecord, {14 + 128, 1 + 128}).disposition,
              RecordDisposition::Stored);
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM HandRecord"), "0");
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM HandEvaluation"), "0");
    EXPECT_EQ(handle(HandleDealErasedRecord, {9, 1}).disposition, RecordDisposition::Stored);
    EXPECT_TRUE(programLog().contains("Section A - board 14 Hand record erased\r\n"));
    EXPECT_TRUE(programLog().endsWith("Section A - board 9 Hand record erased\r\n"));
}

TEST_F(DealRecords, GroupWithoutTablesFailsAndStoresNothing) {
    // Only the group differs from a deal that is stored, so the failure must come from group 7,
    // which no table has.
    const RecordOutcome outcome = handle(HandleDealEnteredRecord, [] {
        Bytes bytes = enteredDeal();
        bytes[1] = 7;
        return bytes;
    }());
    EXPECT_EQ(outcome.disposition, RecordDisposition::Failed);
    EXPECT_EQ(outcome.step, kDealEnteredStep);
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM HandRecord"), "0");
}
