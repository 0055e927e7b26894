/*
 * Feeds log-on and log-off records to HandleLogOnOffRecord against a real session database and
 * checks the effects: the stored table state, the pictures in two table lists, the program log,
 * the session status and the finished flag. The fixture prepares one section and passes raw bytes
 * through the handler, and each test then reads the state back with logState and status. Within a
 * test the records share one session, so their order matters. The last test makes records fail in
 * three ways and carries each outcome into the dead letter store.
 */
#include "session/intake/LogOnOffRecord.h"

#include "IntakeFixture.h"
#include "session/intake/DeadLetters.h"

#include <gtest/gtest.h>

using namespace tally;
using namespace tally::db;
using tmtest::SessionBuilder;

namespace {

// openSession and handle hide the base members of the same names, so the base versions have to be
// called with the Intake:: qualifier.
class LogOnOffRecord : public tmtest::Intake {
protected:
    // Section A (link number 1) with tables 1 and 2, and a table 261 for the long addresses;
    // the main window lists them all.
    Database& openSession() {
        Database& db = Intake::openSession(SessionBuilder().mitchell(2));
        // The status starts at 0 and has to exist for status() to read it; the failure test
        // deletes it again to provoke ItemNotFound.
        AddDatabaseProperty(db, "SessionStatus", 3, 0);
        db.execute(R"(INSERT INTO "Tables" ("Section", "Table", "LogOnOff") VALUES (1, 261, 0))");
        lists.mainKeys = QStringList{"1-1", "1-2", "1-261"};
        return db;
    }
    RecordOutcome handle(Bytes bytes, WireProtocol protocol) {
        return Intake::handle(HandleLogOnOffRecord, std::move(bytes), protocol);
    }
    // Looks up by table number alone, which is unambiguous only while the session has a single
    // section.
    static int logState(Database& db, int table) {
        return db.lookup(R"(SELECT "LogOnOff" FROM "Tables" WHERE "Table"=?)", {table}).toInt32();
    }
    static int status(Database& db) { return db.property("SessionStatus")->value.toInt(); }
};

} // namespace

// In the byte protocol the link number sits above the two lowest bits, so 4 is link 1, and 0x81 is
// table 1 with the log-off bit. In the packet protocol the low nibble of the second byte extends
// the table number: 5 and 0x11 give 1 * 256 + 5 = 261, with kind 1.
TEST_F(LogOnOffRecord, TheTablesStateIsStoredShownAndLogged) {
    const struct {
        const char* name;
        Bytes bytes;
        WireProtocol protocol;
        int table;
        int state;
        const char* line;
    } cases[] = {
        {"byte, bit 7 of b2 set: off",
         {4, 0x81},
         WireProtocol::Byte,
         1,
         2,
         "Section A - table 1 has logged off"},
        {"byte, bit 7 of b2 clear: on",
         {4, 0x02},
         WireProtocol::Byte,
         2,
         1,
         "Section A - table 2 has logged on"},
        {"packet, kind nibble 1: off",
         {5, 0x11, 0},
         WireProtocol::Packet,
         261,
         2,
         "Section A - table 261 has logged off"},
        {"packet, kind nibble 0: on",
         {5, 0x01, 0},
         WireProtocol::Packet,
         261,
         1,
         "Section A - table 261 has logged on"},
    };
    Database& db = openSession();
    lists.windowKeys = QStringList{"1-2", "1-261"}; // the tables window is open
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordOutcome outcome = handle(c.bytes, c.protocol);
        EXPECT_EQ(outcome.disposition, RecordDisposition::Stored);
        EXPECT_EQ(outcome.step, 1);
        EXPECT_EQ(logState(db, c.table), c.state);
        EXPECT_TRUE(programLog().endsWith(QString(c.line) + "\r\n")) << programLog().toStdString();
        // List items count from 1, so table 261 is item 3 here; a missing key gives -1 + 1 = 0.
        const int mainItem = int(lists.mainKeys.indexOf("1-" + QString::number(c.table))) + 1;
        EXPECT_EQ(lists.mainPictures.value(mainItem), c.state);
        // The tables window has no item for table 1: no picture, and no failure.
        const int windowItem = int(lists.windowKeys.indexOf("1-" + QString::number(c.table))) + 1;
        EXPECT_EQ(lists.windowPictures.value(windowItem), windowItem > 0 ? c.state : 0);
    }
    EXPECT_EQ(errorLog(), QString());
}

TEST_F(LogOnOffRecord, TheLastTableToLogOffFinishesTheSession) {
    Database& db = openSession();
    // Table 261 sends no record in this test, so its row goes and two tables remain to log on and
    // off.
    db.execute(R"(DELETE FROM "Tables" WHERE "Table"=261)");
    const struct {
        Bytes bytes;
        // Expected status: 1 with one table on, 2 with both on, 3 with one off again, 4 with both
        // off.
        int status;
    } steps[] = {{{4, 1}, 1}, {{4, 2}, 2}, {{4, 0x81}, 3}, {{4, 0x82}, 4}};
    for (const auto& step : steps) {
        handle(step.bytes, WireProtocol::Byte);
        EXPECT_EQ(status(db), step.status);
        // The first three steps must report an explicit false, which differs from the nullopt
        // expected further down.
        EXPECT_EQ(pass.SessionFinished, std::optional<bool>(step.status == 4));
    }

    // A table the main window does not list changes neither the status nor the pass's output.
    lists.mainKeys.clear();
    // The last step left true here; without the reset the nullopt check could not show that this
    // record sets nothing.
    pass.SessionFinished.reset();
    handle({4, 1}, WireProtocol::Byte);
    EXPECT_EQ(logState(db, 1), 1);
    EXPECT_EQ(status(db), 4);
    EXPECT_EQ(pass.SessionFinished, std::nullopt);
}

TEST_F(LogOnOffRecord, AFailedRecordChangesNothingAndIsCopiedToTheDeadLetters) {
    Database& db = openSession();
    const struct {
        const char* name;
        Bytes bytes;
        long error;
    } cases[] = {
        {"the update refused", {4, 1}, ErrorNumber::EngineError},
        {"the session status refused", {4, 2}, ErrorNumber::ItemNotFound},
        {"a link number without a section", {5 * 4, 1}, ErrorNumber::SubscriptOutOfRange},
    };
    // The trigger refuses table 1 only, so the record for table 2 gets past its update and fails
    // at the missing status property.
    db.execute(R"(CREATE TRIGGER "refuse" BEFORE UPDATE OF "LogOnOff" ON "Tables"
                  WHEN NEW."Table"=1 BEGIN SELECT RAISE(ABORT, 'refused'); END)");
    db.execute(R"(DELETE FROM "MSysDbProperties" WHERE "Name"='SessionStatus')");
    // The window lists the table of each failing record, so an empty picture map cannot be put
    // down to a missing item.
    lists.windowKeys = QStringList{"5-1", "1-1", "1-2"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IntakeRecord record = ReadIntakeRecord(c.bytes, WireProtocol::Byte);
        const RecordOutcome outcome = handle(c.bytes, WireProtocol::Byte);
        ASSERT_EQ(outcome.disposition, RecordDisposition::Failed);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->number(), c.error);
        EXPECT_TRUE(outcome.neverKeptQueued);
        EXPECT_TRUE(outcome.afterCommit.empty());

        DeadLetterStore::open().keep(DeadLetterFor(record, outcome));
        // The store is opened afresh for reading, and the letter just kept is the last in the
        // list.
        const DeadLetter kept = DeadLetterStore::open().list().back();
        EXPECT_EQ(kept.Record, c.bytes);
        EXPECT_EQ(kept.Section, record.sectionCode);
        // Second byte 2 means table 2; the other two records name table 1.
        EXPECT_EQ(kept.Table, 1 + (c.bytes[1] == 2));
        EXPECT_EQ(kept.Step, 1);
        EXPECT_EQ(kept.ErrorNumber, c.error);
        EXPECT_EQ(kept.SessionFile, db.name());
    }
    EXPECT_EQ(DeadLetterStore::open().count(), 3);
    // Nothing of them stayed or showed.
    EXPECT_EQ(logState(db, 1), 0);
    // Table 2's own update was not refused, so 0 here shows that it was undone when the status
    // step failed.
    EXPECT_EQ(logState(db, 2), 0);
    EXPECT_EQ(programLog(), QString());
    EXPECT_TRUE(lists.mainPictures.isEmpty());
    EXPECT_TRUE(lists.windowPictures.isEmpty());
    EXPECT_EQ(pass.SessionFinished, std::nullopt);
}
