/*
 * Feeds hand-built result records to the intake handlers and compares the outcome, the stored row,
 * the log lines, the result views and the read pass state with what each record should lead to. A
 * record's bytes go through the fixture's handle call, and the rows are then read back as the text
 * the sqlite3 program prints. Changes to the views and the pass belong to actions that follow the
 * commit, so a failed record must leave them untouched. Sessions, the station's firmware text and
 * the settings are shared state, so they have to be set before a record is handled.
 */
#include "session/intake/ResultRecord.h"

#include "IntakeFixture.h"
#include "common/ProgramState.h"
#include "link/LinkState.h"
#include "platform/SettingsStore.h"
#include "session/intake/ScoreErasure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::db;
using tmtest::SessionBuilder;

namespace {

// Firmware texts of the server types the records are read for.
const QString kType0 = "2.1";
// The firmware text decides how a record is read: with the byte protocol, a contract without
// outcome is an intermediate result for this type, while types 0 and 2 store the same contract and
// result bytes as a final result of -15.
const QString kType1 = "a2.1";
const QString kType2 = "c1.0";
const QString kType4 = "1.2.7";

// The stored columns as the sqlite3 program prints them; the test clock stands at
// 14 December 2026 (day 46370), 20:00 (0.8333333 of the day in single precision).
const QString kStored = R"(Section, "Table", Round, Board, PairNS, PairEW, Contract, Result,
    LeadCard, Declarer, "NS/EW", Remarks, Erased, DateLog, TimeLog, SuspiciousContract)";
// Kept apart from the common columns because IntermediateData does not have them; asking for them
// there would be an SQL error.
const QString kMarks = R"(ExternalUpdate, Processed1, Processed2)";
// The values of the last four columns in kStored: Erased 0, DateLog 46370, TimeLog 0.8333333 and
// SuspiciousContract 0. A change to the order of kStored has to be made here too.
const QString kWhen = "0|46370|0.8333333|0";

// Section A (link number 1), table 5: a packet-protocol result record of round 2, board 7
// (restore mark in bit 7) with the contract, result and lead bytes, pairs 5 + 1 x 256 and 12.
Bytes packetResult(uint8_t board, uint8_t contract, uint8_t result, uint8_t lead) {
    // The third byte is the link number less one, so 0 means section 1, and a 4 there is reported
    // as link number 5. The 1 in 1 x 256 comes from the byte 16, that is 1 x 16, which gives pair
    // 5 + 256 = 261.
    return {5, 0x30, 0, 2, board, 5, 12, 16, 0, contract, result, lead};
}
// The same in the byte protocol: pairs 5 + 1 x 64 and 12, the lead byte only when given.
Bytes byteResult(uint8_t contract, uint8_t result, std::optional<uint8_t> lead = {}) {
    // The same pair bytes 5, 12 and 16 give another pair here, because the high part counts 64 and
    // not 256: 5 + 64 = 69.
    Bytes bytes = {4, 5, 2, 7, 5, 12, 16, contract, result};
    // The length of the record tells whether a lead was sent, so a missing lead must stay missing
    // and not become a zero byte.
    if (lead)
        bytes.push_back(*lead);
    return bytes;
}

// 4 S (level 4, spades 3 x 8); made (16); declarer North, seat 0 in bits 6-7 of the result
// byte, confirmed by bit 6 of the lead byte; lead H5 (hearts 2 x 16 + 5).
constexpr uint8_t k4S = 28;
// The result byte counts from 16: 16 is stored as "=", 17 as "+1", and 15 as "-15" where it is
// taken as a real outcome.
constexpr uint8_t kMadeByNorth = 16;
constexpr uint8_t kLeadH5ByNorthSouth = 64 + 37;
// Server type 0: made (16), north-south declares (64) and plays north-south (128).
constexpr uint8_t kMadeByNorthSouth = 16 + 64 + 128;
// A contract without its outcome yet.
constexpr uint8_t kNoOutcome = 15;

// Binds the general intake fixture to result records and adds short ways to read the stored rows
// back. Its openSession and handle hide those of the base class, so a test that needs another
// handler calls Intake::handle by its full name.
class ResultRecord : public tmtest::Intake {
protected:
    // Opens the session with an IntermediateData table, without which intermediate results are not
    // stored. It also resets the firmware to type 4, so a test that wants another type must set it
    // after this call.
    Database& openSession(SessionBuilder builder = SessionBuilder().mitchell(5)) {
        StationLink.ServerFirmwareText = kType4;
        return Intake::openSession(builder.intermediateData());
    }
    RecordOutcome handle(Bytes bytes, WireProtocol protocol = WireProtocol::Packet) {
        return Intake::handle(HandleResultRecord, std::move(bytes), protocol);
    }
    // The highest ID stands for the row stored last. Both arguments go into one arg call, so text
    // put in for %1 is not searched again for place marks.
    static QString lastRow(const QString& table, const QString& columns) {
        return sqlite(
            QStringLiteral(R"(SELECT %1 FROM "%2" ORDER BY ID DESC LIMIT 1)").arg(columns, table));
    }
    static int rows(const QString& table) {
        return sqlite(QStringLiteral(R"(SELECT COUNT(*) FROM "%1")").arg(table)).toInt();
    }
    // Decides whether bit 7 of the board byte counts as a restore mark. Board byte 128 + 7 is
    // stored as board 7 either way; only with the setting on does the row get ExternalUpdate -1
    // and the log its note on restored data.
    static void setAutoRestoreScores(bool on) {
        SettingsStore::save(kSettingsApp, "Settings", "AutoRestoreScores", on ? "yes" : "no");
    }
};

} // namespace

TEST_F(ResultRecord, IsStoredAsTheRecordSaysIt) {
    const struct {
        const char* name;
        QString firmware;
        WireProtocol protocol;
        Bytes bytes;
        bool autoRestore;
        bool intermediate;
        // Ends with the separator after Remarks, so that kWhen can be joined on directly:
        // "...|261|N||" and "0|46370|..." give an empty Remarks followed by Erased 0.
        QString row;   // the stored columns without the date, time and marks
        // Empty for intermediate results, whose table has no such columns; -1 means the mark is
        // set.
        QString marks; // ExternalUpdate, Processed1, Processed2 of a ReceivedData row
        QString line;  // the program log line
    } cases[] = {
        {"packet, pair 261", kType4, WireProtocol::Packet,
         packetResult(7, k4S, kMadeByNorth, kLeadH5ByNorthSouth), false, false,
         "1|5|2|7|261|12|4 S|=|H5|261|N||", "0|0|0",
         "A5, 261-12, round 2, board 7, 4 S = by pair 261 N, lead=H5"},
        {"packet, restored", kType4, WireProtocol::Packet,
         packetResult(128 + 7, k4S, kMadeByNorth, kLeadH5ByNorthSouth), true, false,
         "1|5|2|7|261|12|4 S|=|H5|261|N||", "-1|0|0",
         "A5, 261-12, round 2, board 7, 4 S = by pair 261 N, lead=H5 (Backup data restored to "
         "server)"},
        {"packet, restore mark without the setting", kType4, WireProtocol::Packet,
         packetResult(128 + 7, k4S, kMadeByNorth, kLeadH5ByNorthSouth), false, false,
         "1|5|2|7|261|12|4 S|=|H5|261|N||", "0|0|0",
         "A5, 261-12, round 2, board 7, 4 S = by pair 261 N, lead=H5"},
        {"packet, passed out", kType4, WireProtocol::Packet, packetResult(7, 0, kNoOutcome, 64),
         false, false, "1|5|2|7|261|12|PASS|||261|N||", "0|0|0",
         "A5, 261-12, round 2, board 7, PASS  by pair 261 N"},
        {"packet, contract without outcome", kType4, WireProtocol::Packet,
         packetResult(7, k4S, kNoOutcome, 64), false, true, "1|5|2|7|261|12|4 S|||261|N||", "",
         "A5, 261-12, round 2, board 7, 4 S -15 by pair 261 N, intermediate result"},
        {"packet, bytes no terminal makes", kType4, WireProtocol::Packet,
         packetResult(7, 200, 200, 200), false, false, "1|5|2|7|261|12|||D8|0||Invalid value!|",
         "0|0|0", "A5, 261-12, round 2, board 7,   by pair 0 , lead=D8 (Invalid value!)"},
        {"packet, a contract of level 0 without outcome", kType4, WireProtocol::Packet,
         packetResult(7, 8, kNoOutcome, 64), false, false, "1|5|2|7|261|12||||0||Invalid value!|",
         "0|0|0", "A5, 261-12, round 2, board 7,   by pair 0  (Invalid value!)"},
        {"byte, pair 69, no lead byte", kType0, WireProtocol::Byte,
         byteResult(k4S, kMadeByNorthSouth), false, false, "1|5|2|7|69|12|4 S|=||69|NS||", "0|0|0",
         "A5, 69-12, round 2, board 7, 4 S = by pair 69 NS"},
        {"byte, lead byte", kType4, WireProtocol::Byte,
         byteResult(k4S, kMadeByNorth, kLeadH5ByNorthSouth), false, false,
         "1|5|2|7|69|12|4 S|=|H5|69|N||", "0|0|0",
         "A5, 69-12, round 2, board 7, 4 S = by pair 69 N, lead=H5"},
        {"byte, server type 0: no intermediate results", kType0, WireProtocol::Byte,
         byteResult(k4S, kNoOutcome), false, false, "1|5|2|7|69|12|4 S|-15||12|EW||", "0|0|0",
         "A5, 69-12, round 2, board 7, 4 S -15 by pair 12 EW"},
        {"byte, server type 2: no intermediate results", kType2, WireProtocol::Byte,
         byteResult(k4S, kNoOutcome), false, false, "1|5|2|7|69|12|4 S|-15||12|N|Wrong direction|",
         "0|0|0", "A5, 69-12, round 2, board 7, 4 S -15 by pair 12 N (Wrong direction)"},
        {"byte, server type 1: intermediate", kType1, WireProtocol::Byte,
         byteResult(k4S, kNoOutcome, 64), false, true, "1|5|2|7|69|12|4 S|||69|N||", "",
         "A5, 69-12, round 2, board 7, 4 S -15 by pair 69 N, intermediate result"},
    };
    // One session serves all the cases, so rows pile up and the two counters below carry the
    // expected totals from case to case.
    openSession();
    int received = 0;
    int intermediate = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationLink.ServerFirmwareText = c.firmware;
        setAutoRestoreScores(c.autoRestore);
        const RecordOutcome outcome = handle(c.bytes, c.protocol);
        EXPECT_EQ(outcome.disposition, RecordDisposition::Stored);
        EXPECT_EQ(outcome.step, 4);
        (c.intermediate ? intermediate : received) += 1;
        // Both tables are counted for each case, so a result that lands in the wrong table, or in
        // both, is noticed.
        EXPECT_EQ(rows("ReceivedData"), received);
        EXPECT_EQ(rows("IntermediateData"), intermediate);
        if (c.intermediate) {
            EXPECT_EQ(lastRow("IntermediateData", kStored), c.row + kWhen);
        } else {
            EXPECT_EQ(lastRow("ReceivedData", kStored + ", " + kMarks),
                      c.row + kWhen + "|" + c.marks);
        }
        // The log grows with each case, so only its end is compared.
        EXPECT_TRUE(programLog().endsWith(c.line + "\r\n")) << programLog().toStdString();
    }
    // Records with impossible bytes are stored with the remark "Invalid value!" and are no errors,
    // so the error log stays empty for them too.
    EXPECT_EQ(errorLog(), QString());
}

TEST_F(ResultRecord, TheViewsAndThePassGetTheNewRowsOwnId) {
    SettingsStore::save(kSettingsApp, "App", "AppPublication", "yes");
    const tmtest::ProvisioningServicesInstalled services;
    Database& db = openSession();
    // The section table is loaded again after this change, because whether a section is shown in
    // the app is taken from the loaded table.
    db.execute(R"(UPDATE "Session" SET "ShowInApp"=-1)");
    LoadSectionTable();
    OpenSession.UpdatedBoards = std::make_unique<cUpdatedBoards>();
    // Rows of an earlier pass, so that the IDs do not start at 1.
    db.execute(R"(INSERT INTO "ReceivedData" ("Section", "Board") VALUES (1, 1), (1, 2))");
    // Any value but 0 will do; it shows below that a stored result sets the table's NextItem back
    // to 0.
    RunningSession.TablePlayState(SectionId(1), 5).NextItem = 40;

    // The filter lets board 7 through, not board 9.
    struct BoardFilter final : ResultsListFilter {
        bool active() const override { return true; }
        bool compare(const QString& letters, int16_t table, int16_t, int16_t board, int16_t,
                     int16_t) const override {
            return letters == "A" && table == 5 && board == 7;
        }
    } filter;
    // Declared after the filter, so it is destroyed first and the filter is never left installed
    // after its own end.
    const ResultsListFilter::ScopedInstall filterInstalled(filter);

    handle(packetResult(7, k4S, kMadeByNorth, kLeadH5ByNorthSouth));
    handle(packetResult(9, k4S, kMadeByNorth, kLeadH5ByNorthSouth));
    // Result byte 17, so "+1". It becomes a third new row and does not replace the first one for
    // board 7.
    handle(packetResult(7, k4S, kMadeByNorth + 1, kLeadH5ByNorthSouth)); // entered again: 4 S +1
    // Two earlier rows hold IDs 1 and 2, so the three records get 3, 4 and 5. The filter holds
    // back 4, which is board 9, from the list, while the matrix gets all three.
    EXPECT_EQ(views.listIds(), (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(views.matrixIds(), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(views.matrixCells.back().second.Result, "+1");
    const QString guid = RunningSession.SectionTable[1].GUID;
    EXPECT_EQ(pass.AppItems.PassScores, (QStringList{"3;" + guid, "4;" + guid, "5;" + guid}));
    // Board 7 came twice but is listed once: the pass collects boards to check, not results.
    EXPECT_EQ(pass.PassChangedBoards, (QList<int16_t>{7, 9}));
    EXPECT_TRUE(pass.ResultsChanged && pass.AppUploadDue);
    EXPECT_TRUE(OpenSession.UpdatedBoards->BoardNumberExists(1, 9));
    EXPECT_EQ(RunningSession.TablePlayState(SectionId(1), 5).NextItem, 0);

    // A section that is not shown in the app gets no app item.
    db.execute(R"(UPDATE "Session" SET "ShowInApp"=0)");
    LoadSectionTable();
    handle(packetResult(8, k4S, kMadeByNorth, kLeadH5ByNorthSouth));
    EXPECT_EQ(pass.AppItems.PassScores.size(), 3);
}

TEST_F(ResultRecord, AFailedRecordLeavesNothingAndTheNextKeepsItsOwnId) {
    Database& db = openSession();
    // Lets the database itself refuse the insert for board 9 alone, so the failure comes in the
    // middle of storing and not from reading the record.
    db.execute(R"(CREATE TRIGGER "refuse" BEFORE INSERT ON "ReceivedData" WHEN NEW."Board"=9
                  BEGIN SELECT RAISE(ABORT, 'refused'); END)");
    const struct {
        const char* name;
        Bytes bytes;
        long error;      // 0: stored
        QString because; // in the error's description
    } records[] = {
        {"stored", packetResult(7, k4S, kMadeByNorth, kLeadH5ByNorthSouth), 0, ""},
        {"the insert refused", packetResult(9, k4S, kMadeByNorth, kLeadH5ByNorthSouth),
         ErrorNumber::EngineError, "refused"},
        {"a link number without a section",
         {5, 0x30, 4, 2, 8, 5, 12, 16, 0, k4S, kMadeByNorth, kLeadH5ByNorthSouth},
         ErrorNumber::SubscriptOutOfRange,
         "No section has the link number 5 (table 5)"},
        {"table 0",
         {0, 0x30, 0, 2, 8, 5, 12, 16, 0, k4S, kMadeByNorth, kLeadH5ByNorthSouth},
         ErrorNumber::SubscriptOutOfRange,
         "section 1, table 0"},
        {"too short",
         {5, 0x30, 0, 2, 8, 5, 12, 16, 0, k4S, kMadeByNorth},
         ErrorNumber::SubscriptOutOfRange,
         "A result record of 11 bytes"},
        {"stored after the failures", packetResult(8, k4S, kMadeByNorth, kLeadH5ByNorthSouth), 0,
         ""},
    };
    for (const auto& r : records) {
        SCOPED_TRACE(r.name);
        const RecordOutcome outcome = handle(r.bytes);
        EXPECT_EQ(outcome.disposition,
                  r.error ? RecordDisposition::Failed : RecordDisposition::Stored);
        EXPECT_EQ(outcome.error ? outcome.error->number() : 0, r.error);
        EXPECT_TRUE(outcome.error ? outcome.error->description().contains(r.because)
                                  : r.because.isEmpty());
        EXPECT_FALSE(outcome.neverKeptQueued);
        // A failed record hands over no actions, which is what keeps the views and the pass from
        // hearing of a row that does not exist.
        EXPECT_EQ(outcome.afterCommit.empty(), r.error != 0);
    }
    // The refused insert used up no ID, so board 8 gets 2, right after board 7.
    EXPECT_EQ(sqlite(R"(SELECT ID, Section, "Table", Board FROM ReceivedData ORDER BY ID)"),
              "1|1|5|7\n2|1|5|8");
    EXPECT_EQ(views.listIds(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(views.matrixIds(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(pass.PassChangedBoards, (QList<int16_t>{7, 8}));
    EXPECT_EQ(programLog().count("\r\n"), 2);
}

TEST_F(ResultRecord, AnIntermediateResultOnlyStartsANewBoard) {
    Database& db = openSession();
    RunningSession.TablePlayState(SectionId(1), 5).NextItem = 40;
    // With nowhere to put an intermediate result the record is not a failure, only not for
    // storing. The table's NextItem is still reset and the board still goes on the list to be
    // checked, but no result counts as changed.
    db.deleteTable("IntermediateData");
    const RecordOutcome outcome = handle(packetResult(7, k4S, kNoOutcome, 64));
    EXPECT_EQ(outcome.disposition, RecordDisposition::NotForStoring);
    EXPECT_EQ(rows("ReceivedData"), 0);
    EXPECT_EQ(RunningSession.TablePlayState(SectionId(1), 5).NextItem, 0);
    EXPECT_THAT(pass.PassChangedBoards, testing::ElementsAre(7));
    EXPECT_FALSE(pass.ResultsChanged || pass.AppUploadDue);
    EXPECT_TRUE(views.listRows.empty() && views.matrixCells.empty());
}

// An instance that started a partner sets Processed1, the partner sets Processed2, and with
// neither or both flags set no mark is made.
TEST_F(ResultRecord, TheConcurrentInstancesMarkTheirOwnRows) {
    const struct {
        bool startedPartner;
        bool isPartner;
        QString marks;
    } cases[] = {
        {false, false, "0|0"}, {true, false, "-1|0"}, {false, true, "0|-1"}, {true, true, "0|0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks.toStdString());
        // A new session for each case, so that the count of one intermediate row below holds every
        // time.
        openSession();
        RunningSession.ConcurrentInstanceStarted = c.startedPartner;
        ProgramStatus.ConcurrentInstanceMode = c.isPartner;
        handle(packetResult(7, k4S, kMadeByNorth, kLeadH5ByNorthSouth));
        EXPECT_EQ(lastRow("ReceivedData", "Processed1, Processed2"), c.marks);
        // The scoring program's IntermediateData has no such columns.
        EXPECT_EQ(handle(packetResult(7, k4S, kNoOutcome, 64)).disposition,
                  RecordDisposition::Stored);
        EXPECT_EQ(rows("IntermediateData"), 1);
    }
}

TEST_F(ResultRecord, StoringGivesTheNewRowsOwnIdWhenAnotherRowOfTheBoardFollowsIt) {
    Database& db = openSession();
    // Another writer's row of the same board lands right behind ours.
    db.execute(R"(CREATE TRIGGER "echo" AFTER INSERT ON "ReceivedData" WHEN NEW."Remarks"<>'echo'
                  BEGIN INSERT INTO "ReceivedData" ("Section", "Table", "Round", "Board", "Remarks")
                        VALUES (NEW."Section", NEW."Table", NEW."Round", NEW."Board", 'echo');
                  END)");
    // Remarks is left unset and has to reach the file as empty text: with NULL the trigger's
    // comparison would not be true and no second row would follow.
    ReceivedResult result;
    result.Section = SectionId(1);
    result.Table = 5;
    result.Round = 2;
    result.Board = 7;
    result.DateLog = QDate(2026, 12, 14);
    // The ID must come from the insert itself. Looking up the newest row for the board would give
    // 2, the row added by the trigger.
    EXPECT_EQ(StoreReceivedResult(result), 1);
    EXPECT_EQ(sqlite(R"(SELECT ID, Board, Remarks FROM ReceivedData ORDER BY ID)"),
              "1|7|\n2|7|echo");
}

// The stamp goes with the rows it covers: renewed inside the record's transaction, rolled back
// with it, and on the file once the record is, whatever ends the program after the commit. A
// session without the stamp property stores its results all the same, with one error-log line.
TEST_F(ResultRecord, AResultOrAnErasureRenewsTheStampInItsOwnTransaction) {
    const QByteArray zeros(32, '\0');
    const struct {
        const char* name;
        Handler handler;
        Bytes bytes;
    } records[] = {
        {"result", HandleResultRecord, packetResult(7, k4S, kMadeByNorth, kLeadH5ByNorthSouth)},
        {"erasure", HandleResultErasedRecord, {5, 0x30, 0, 2, 7}},
    };
    for (const auto& r : records) {
        SCOPED_TRACE(r.name);
        for (const bool withStamp : {true, false}) {
            SessionBuilder builder =
                SessionBuilder().mitchell(5).property("Session", 10, "Club night");
            if (withStamp)
                builder.property("ServerStatus", 11, zeros);
            Database& db = openSession(builder);
            // Gives the erasure record a result to take back; without a row for the board it would
            // not be stored. The row is written outside the transaction below, so it survives the
            // rollback and serves the second run as well.
            db.execute(R"(INSERT INTO "ReceivedData" ("Section", "Table", "Round", "Board")
                          VALUES (1, 5, 2, 7))");
            // Reads the property anew at each call and through the same connection, so it also
            // sees a stamp that is not yet committed. A session without the property gives an
            // empty array.
            const auto stamp = [&db] {
                const std::optional<db::Property> property = db.property("ServerStatus");
                return property ? property->value.toByteArray() : QByteArray();
            };
            const IntakeRecord record = ReadIntakeRecord(r.bytes, WireProtocol::Packet);
            {
                db::Transaction transaction(db);
                // Called directly and not through the fixture, so that the test holds the
                // transaction and can look at the stamp before undoing it.
                ASSERT_EQ(r.handler(record).disposition, RecordDisposition::Stored);
                EXPECT_EQ(stamp().size(), withStamp ? 32 : 0);
                EXPECT_NE(stamp(), zeros);
                transaction.rollback();
            }
            EXPECT_EQ(stamp(), withStamp ? zeros : QByteArray());
            // The error log carries on over the cases and the run that was rolled back, so only
            // what is added from here on is checked.
            const qsizetype logged = errorLog().size();
            ASSERT_EQ(Intake::handle(r.handler, r.bytes, WireProtocol::Packet).disposition,
                      RecordDisposition::Stored);
            if (withStamp) {
                EXPECT_EQ(stamp().size(), 32);
                EXPECT_NE(stamp(), zeros);
                EXPECT_EQ(errorLog().mid(logged), QString());
            } else {
                EXPECT_EQ(errorLog().mid(logged).count("results stamp"), 1)
                    << errorLog().toStdString();
            }
        }
    }
}

// A stamp the file refuses to renew fails the record: the result is rolled back with it, never
// stored under the old stamp with the renewal left owed.
TEST_F(ResultRecord, AStampTheFileRefusesFailsTheRecord) {
    const QByteArray zeros(32, '\0');
    Database& db = openSession(SessionBuilder()
                                   .mitchell(5)
                                   .property("Session", 10, "Club night")
                                   .property("ServerStatus", 11, zeros));
    // A row from before the record, so that the check at the end can tell the undoing of the new
    // result from the loss of older ones.
    db.execute(R"(INSERT INTO "ReceivedData" ("Section", "Table", "Round", "Board")
                  VALUES (1, 5, 2, 6))");
    // Refuses the change of the stamp alone; the insert of the result itself meets no obstacle and
    // has to be undone because of the stamp.
    db.execute(R"(CREATE TRIGGER "refuse" BEFORE UPDATE ON "MSysDbProperties"
                  WHEN NEW."Name"='ServerStatus' BEGIN SELECT RAISE(ABORT, 'refused'); END)");
    const RecordOutcome outcome =
        Intake::handle(HandleResultRecord, packetResult(7, k4S, kMadeByNorth, kLeadH5ByNorthSouth),
                       WireProtocol::Packet);
    EXPECT_EQ(outcome.disposition, RecordDisposition::Failed);
    // The fault lies with the file and not with the record's bytes, so the record is not marked as
    // one that can never be stored.
    EXPECT_FALSE(outcome.neverStorable);
    EXPECT_TRUE(outcome.owedSteps().isEmpty());
    EXPECT_EQ(sqlite("SELECT Board FROM ReceivedData"), "6");
    EXPECT_EQ(db.property("ServerStatus")->value.toByteArray(), zeros);
}
