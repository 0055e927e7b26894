#include "session/intake/PlayerNumberRecord.h"

#include "IntakeFixture.h"
#include "common/Settings.h"
#include "common/ValueCrypto.h"
#include "database/PlayerLookup.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

// In the builder's Mitchell of five tables, table t seats the north-south pair t and the
// east-west pair ((t - r) mod 5) + 1 in round r.
class PlayerNumberRecord : public tmtest::Intake {
protected:
    void open(bool eachRound) {
        openSession(
            SessionBuilder().mitchell(5).settings(1, {{"TM2NumberEntryEachRound", eachRound}}));
    }
    RecordOutcome handle(Bytes bytes, WireProtocol protocol = WireProtocol::Packet) {
        return Intake::handle(HandlePlayerNumberRecord, std::move(bytes), protocol);
    }
    static void nameSource(int source) {
        sqlite(QStringLiteral(R"(UPDATE Settings SET TM2NameSource=%1)").arg(source));
    }
    static QString rows() {
        return sqlite(
            R"(SELECT Section, "Table", Direction, Round, Number, COALESCE(Name, '') FROM
               PlayerNumbers ORDER BY rowid)");
    }
};

} // namespace

TEST(PlayerNumberDigits, ReadsLowNibbleFirstAndStopsAtNibbleZero) {
    const struct {
        Bytes digits;
        const char* number;
    } cases[] = {
        {{2, 17}, "1"}, {{33, 5}, "014"}, {{}, ""}, {{0x20}, ""}, {{0xBA, 0x21}, "91001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayerNumberDigits(c.digits), c.number);
}

TEST_F(PlayerNumberRecord, StoresTheNumberAtTheSeatOfEachLayout) {
    const struct {
        const char* name;
        bool eachRound;
        Bytes bytes;
        WireProtocol protocol;
        const char* rows;
        const char* logEnd;
    } cases[] = {
        {"byte protocol, seat S",
         false,
         {4, 5, 86, 2, 17},
         WireProtocol::Byte,
         "1|5|S|0|1|",
         "A5, S player number: 1"},
        {"byte protocol without digits",
         false,
         {4, 5, 84},
         WireProtocol::Byte,
         "1|5|N|0||",
         "A5, N player number: "},
        {"packet, 11 bytes",
         false,
         {5, 0x60, 0, 0x32, 0x54, 0, 0, 0, 0, 0, 0},
         WireProtocol::Packet,
         "1|5|S|0|1234|",
         "A5, S player number: 1234"},
        {"packet, round 0",
         false,
         {5, 0x40, 0, 0, 0x32, 0, 0, 0, 0, 0, 0, 0},
         WireProtocol::Packet,
         "1|5|N|0||",
         "A5, N player number: "},
        // Round 3, seat E: east-west pair 3, which played its first round at table 3.
        {"packet, round 3, once per session",
         false,
         {5, 0x50, 0, 3, 0x32, 0, 0, 0, 0, 0, 0, 0},
         WireProtocol::Packet,
         "1|3|E|0|12|",
         "A5, E player number: 12, round 3"},
        {"packet, round 3, each round",
         true,
         {5, 0x50, 0, 3, 0x32, 0, 0, 0, 0, 0, 0, 0},
         WireProtocol::Packet,
         "1|5|E|3|12|",
         "A5, E player number: 12, round 3"},
        {"packet, first seating not found",
         false,
         {5, 0x50, 0, 9, 0x32, 0, 0, 0, 0, 0, 0, 0},
         WireProtocol::Packet,
         "1|0||0|12|",
         "A5, E player number: 12, round 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.eachRound);
        EXPECT_EQ(handle(c.bytes, c.protocol).disposition, RecordDisposition::Stored);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_TRUE(programLog().trimmed().endsWith(QString(c.logEnd).trimmed()))
            << programLog().toStdString();
        EXPECT_TRUE(pass.PlayerNamesChanged);
    }
}

TEST_F(PlayerNumberRecord, TheSameSeatTwiceKeepsOneRowWithTheSecondNumber) {
    open(false);
    handle({4, 5, 84, 0x32}, WireProtocol::Byte);
    handle({4, 5, 84, 0x54}, WireProtocol::Byte);
    EXPECT_EQ(rows(), "1|5|N|0|34|");
}

TEST_F(PlayerNumberRecord, LooksTheNameUpByTheNumberAndStoresBothAsEntered) {
    open(false);
    nameSource(0);
    sqlite(R"(INSERT INTO PlayerNames (ID, Name) VALUES (12, 'O''Neill'))");
    // Digits 0, 0, 1, 2: looked up as 12, stored as 0012.
    handle({4, 5, 84, 0x11, 0x32}, WireProtocol::Byte);
    EXPECT_EQ(rows(), "1|5|N|0|0012|O'Neill");
}

// With name source 2 the scoring program keeps the names: the stored name stays exactly as
// stored, an enciphered one is never written back in clear.
TEST_F(PlayerNumberRecord, NameSourceTwoKeepsTheStoredNameAsStored) {
    open(false);
    nameSource(2);
    const QString secret = EncryptText("O'Neill");
    sqlite(QStringLiteral(R"(INSERT INTO PlayerNumbers (Section, "Table", Direction, Round, Name)
                             VALUES (1, 5, 'N', 0, '%1'))")
               .arg(secret));
    handle({4, 5, 84, 0x32}, WireProtocol::Byte);
    handle({4, 5, 86, 0x32}, WireProtocol::Byte);
    EXPECT_EQ(rows(), "1|5|N|0|12|" + secret + "\n1|5|S|0|12|");
}

// The player lookup database is not the session's: when it cannot be read, the number is
// stored all the same. The director is told once, with that database, that names wait for it:
// the next number that meets it says nothing new. The record is never given up, nor held
// back, for it.
TEST_F(PlayerNumberRecord, ALookupDatabaseThatCannotBeReadCostsOnlyTheName) {
    const QString folder = tmtest::tempRoot() + "/lookup";
    ASSERT_TRUE(QDir().mkpath(folder));
    SettingsStore::save(kSettingsApp, "Settings", "TMPlayerDBLocation", folder);
    tmtest::writeTextFile(PlayerLookupDatabasePath(), QByteArray(4096, 'x'));
    tmtest::prompts().answerMessage(PromptResult::Ok);
    for (const int source : {LookupNames, SessionThenLookup}) {
        SCOPED_TRACE(source);
        open(false);
        nameSource(source);
        const qsizetype logged = errorLog().size();
        EXPECT_EQ(handle({5, 0x60, 0, 0x32, 0x54, 0, 0, 0, 0, 0, 0}).disposition,
                  RecordDisposition::Stored);
        EXPECT_EQ(rows(), "1|5|S|0|1234|");
        const QString lines = errorLog().mid(logged);
        EXPECT_EQ(lines.count("The player database: "), source == LookupNames ? 1 : 0)
            << lines.toStdString();
        EXPECT_FALSE(lines.contains(OpenSession.SessionDatabase.name())) << lines.toStdString();
    }
    EXPECT_TRUE(errorLog().contains(PlayerLookupDatabasePath())) << errorLog().toStdString();
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    const QString told = tmtest::prompts().messages()[0].text;
    EXPECT_TRUE(told.contains(PlayerLookupDatabasePath())) << told.toStdString();
    EXPECT_TRUE(told.contains("their names wait for the player database")) << told.toStdString();
}

// A number stored while the lookup database cannot be read gets its name once it can: the name
// another number left at the seat is taken away meanwhile, the name of the same number entered
// again stays, and the name found is shown to the scoring program as a changed name. A row
// without a name that the scoring program wrote is its own: never looked up nor changed.
TEST_F(PlayerNumberRecord, ANameFollowsOnceTheLookupDatabaseCanBeReadAgain) {
    const QString folder = tmtest::tempRoot() + "/lookup";
    ASSERT_TRUE(QDir().mkpath(folder));
    SettingsStore::save(kSettingsApp, "Settings", "TMPlayerDBLocation", folder);
    open(false);
    nameSource(LookupNames);
    sqlite(R"(INSERT INTO PlayerNumbers (Section, "Table", Direction, Round, Number, Name)
              VALUES (1, 5, 'S', 0, '999', 'Cy'), (1, 5, 'N', 0, '1234', 'Ann'),
                     (1, 4, 'E', 0, '1234', NULL))");
    tmtest::writeTextFile(PlayerLookupDatabasePath(), QByteArray(4096, 'x'));
    tmtest::prompts().answerMessage(PromptResult::Ok);
    // 1234 at South, where 999 sat; 1234 again at North.
    EXPECT_EQ(handle({5, 0x60, 0, 0x32, 0x54, 0, 0, 0, 0, 0, 0}).disposition,
              RecordDisposition::Stored);
    EXPECT_EQ(handle({5, 0x40, 0, 0x32, 0x54, 0, 0, 0, 0, 0, 0}).disposition,
              RecordDisposition::Stored);
    const auto seats = [] {
        return sqlite(R"(SELECT "Table", Direction, Number, COALESCE(Name, 'none'), Updated,
                                Processed
                         FROM PlayerNumbers ORDER BY "Table", Direction)");
    };
    EXPECT_EQ(seats(), "4|E|1234|none|0|0\n5|N|1234|Ann|0|0\n5|S|1234|none|0|0");
    EXPECT_THROW(FollowOwedPlayerNames(pass), PlayerLookupError);
    sqlite("UPDATE PlayerNumbers SET Processed=-1");

    QFile::remove(PlayerLookupDatabasePath());
    {
        db::Database lookup = db::Database::create(PlayerLookupDatabasePath());
        lookup.createTable({"PlayerNameDatabase",
                            {db::FieldDef::longInt("ID"), db::FieldDef::text("Name", 50)},
                            {{"IDIndex", {"ID"}}}});
        lookup.execute(R"(INSERT INTO "PlayerNameDatabase" ("ID", "Name") VALUES (1234, 'Bea'))");
    }
    EXPECT_TRUE(FollowOwedPlayerNames(pass));
    EXPECT_EQ(seats(), "4|E|1234|none|0|-1\n5|N|1234|Ann|0|-1\n5|S|1234|Bea|0|0");
    EXPECT_FALSE(FollowOwedPlayerNames(pass));
}
