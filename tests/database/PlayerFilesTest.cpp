/*
 * Follows player data from a fixed-format player file to the name shown for a number. The first
 * tests cover the format itself: number conversion, name building and record reading. The fixture
 * tests then load files into the session's list or the separate lookup database and compare whole
 * tables before and after, so that a failed load must leave the old list intact. The last tests
 * look names up by source and search key, and check which settings decide these two.
 */
#include "database/PlayerFiles.h"
#include "database/PlayerLookup.h"

#include "OpenSessionFixture.h"
#include "common/SessionSettingsSource.h"
#include "common/WaitWindow.h"
#include "fixtures/PlayerFileBuilder.h"
#include "platform/SettingsStore.h"
#include "platform/VbHelpers.h"
#include "platform/db/DaoError.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::db;
using tmtest::PlayerRecord;

namespace {

// The defaulted comparison lets whole lists be compared in one expectation.
struct PlayerRow {
    int id;
    QString name;
    QString strID;
    bool operator==(const PlayerRow&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// PlayerRow; without it a failure would show raw bytes.
void PrintTo(const PlayerRow& row, std::ostream* out) {
    *out << row.id << " '" << row.name.toStdString() << "' " << row.strID.toStdString();
}

// Sorted by name, so the expected lists do not depend on the order of insertion.
std::vector<PlayerRow> playerRows(Database& database, const QString& table) {
    std::vector<PlayerRow> rows;
    Recordset rs = database.openForwardOnly(
        QStringLiteral(R"(SELECT "ID", "Name", "strID" FROM "%1" ORDER BY "Name")").arg(table));
    for (; !rs.eof(); rs.moveNext())
        rows.push_back({rs["ID"].toInt32(), rs["Name"].toText(), rs["strID"].toText()});
    return rows;
}

QString lookupFolder() {
    return tmtest::tempRoot() + QStringLiteral("/lookup");
}

// The setting names a folder; the database in it is expected as TMPlayerDB.mdb.
void useLookupFolder() {
    SettingsStore::save("WTCP", "Settings", "TMPlayerDBLocation", lookupFolder());
}

// The file of the examples: converted numbers, a blank number, an apostrophe, a long first part,
// no first part, and a letter of the Windows code page.
QString examplePlayerFile() {
    return tmtest::WritePlayerFile({
        {"K0012", "Smith", "John"},
        {"A12345", "Jones", "Mary"},
        {"", "Nobody", "Blank"},
        {"#777", "O'Brien", "Pat"},
        {"J123", "Vandenberghe-Lee", "Anne"},
        {"R5", "", "Solo"},
        {"99", "Müller", "Jörg"},
    });
}

// What the example file must become. The player without a number is left out, R5 turns into 95 and
// K0012 into 20012, and A12345, which is not numeric, gets ID 0 but keeps its text in strID. Solo
// keeps the space that separates the name parts and so sorts first.
const std::vector<PlayerRow> kExampleRows = {
    {95, " Solo", "95"},
    {0, "Jones Mary", "A12345"},
    {99, "Müller Jörg", "99"},
    {777, "OBrien Pat", "777"},
    {20012, "Smith John", "20012"},
    {1123, "Vandenberghe-Lee A", "1123"},
};

class PlayerFiles : public tmtest::OpenSessionTest {
protected:
    // The one old player lets a test tell a replaced list from an untouched one.
    void SetUp() override {
        openSession();
        tmtest::AddPlayerNamesTable(OpenSession.SessionDatabase);
        OpenSession.SessionDatabase.execute(
            R"(INSERT INTO "PlayerNames" VALUES (1, 'Old Player', '1'))");
    }
};

} // namespace

// A leading J becomes 1, K becomes 2, R becomes 9, and # is dropped. Other first characters, a
// lowercase j among them, leave the number as it is.
TEST(PlayerFileFormat, ConvertsPlayerNumbersByTheirFirstCharacter) {
    const struct {
        const char* number;
        const char* converted;
    } cases[] = {
        {"J123", "1123"}, {"R5", "95"},         {"K0012", "20012"}, {"#12345", "12345"},
        {"j12", "j12"},   {"A12345", "A12345"}, {"123", "123"},     {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertACBLPlayerNumber(c.number), c.converted) << c.number;
}

// Both parts are trimmed, apostrophes are dropped and one space joins them, even when a part is
// empty. The limit cuts the end: 16 characters and the space leave one for Zed.
TEST(PlayerFileFormat, BuildsNamesOfAtMostEighteenCharacters) {
    const struct {
        const char* part1;
        const char* part2;
        const char* name;
    } cases[] = {
        {"Smith", "John", "Smith John"},
        {"ABCDEFGHIJKLMNOP", "Zed", "ABCDEFGHIJKLMNOP Z"}, // 16 characters leave room for one
        {"", "Solo", " Solo"},
        {"Smith", "", "Smith "},
        {"O'Brien", "D'Arcy", "OBrien DArcy"},
        {"  Padded  ", " Out ", "Padded Out"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildPlayerName(c.part1, c.part2), c.name) << c.part1;
}

TEST(PlayerFileFormat, ReadsPlayerRecordsAfterTheHeader) {
    const QString path =
        tmtest::WritePlayerFile({{"K0012", "Smith", "John"}, {"", "No", "Number"}});
    const std::vector<PlayerFileEntry> players = ReadPlayerFile(path);
    ASSERT_EQ(players.size(), 2u);
    // Record numbers count the header as 1, so players start at 2. A blank number is still
    // returned here; the load is what skips it.
    EXPECT_EQ(players[0].recordNumber, 2);
    EXPECT_EQ(players[0].name, "Smith John");
    EXPECT_EQ(players[0].number, "K0012");
    EXPECT_EQ(players[1].recordNumber, 3);
    EXPECT_EQ(players[1].number, "");

    // A last record present in part (more than half of it) reads blank where bytes are missing.
    QByteArray bytes = tmtest::readTextFile(path).toLatin1();
    // With 100 bytes present the last record is ignored; the further 100 added below make it
    // count.
    bytes += tmtest::PlayerFileRecordBytes({"1234567", "Cut", "Off"}).left(100);
    tmtest::writeTextFile(path, bytes);
    EXPECT_EQ(ReadPlayerFile(path).size(), 2u);
    bytes += QByteArray(100, ' ');
    tmtest::writeTextFile(path, bytes);
    const auto withPart = ReadPlayerFile(path);
    ASSERT_EQ(withPart.size(), 3u);
    EXPECT_EQ(withPart[2].name, "Cut Off");
    // The number lies beyond the 100 bytes kept, where the file now has spaces, while the name
    // lies within them.
    EXPECT_EQ(withPart[2].number, "");

    tmtest::writeTextFile(path, QByteArray(165, ' '));
    EXPECT_EQ(tmtest::errorNumberOf([&] { ReadPlayerFile(path); }),
              ErrorNumber::SubscriptOutOfRange);
    EXPECT_EQ(tmtest::errorNumberOf([] { ReadPlayerFile("/no/such/Playern.dat"); }),
              ErrorNumber::FileNotFound);
}

TEST_F(PlayerFiles, LoadReplacesTheSessionPlayerList) {
    LoadACBLPlayerDatabase(examplePlayerFile(), SessionPlayerList);
    EXPECT_EQ(playerRows(OpenSession.SessionDatabase, "PlayerNames"), kExampleRows);
    // A successful load shows no message.
    EXPECT_TRUE(tmtest::prompts().messages().empty());
}

TEST_F(PlayerFiles, AHeaderOnlyFileEmptiesTheList) {
    LoadACBLPlayerDatabase(tmtest::WritePlayerFile({}), SessionPlayerList);
    EXPECT_TRUE(playerRows(OpenSession.SessionDatabase, "PlayerNames").empty());
}

TEST_F(PlayerFiles, AFailedLoadKeepsThePreviousListAndHidesTheWaitWindow) {
    // Taken before the load, because the comparison must show both that the first new player is
    // gone and that the old one is still there.
    const std::vector<PlayerRow> before = playerRows(OpenSession.SessionDatabase, "PlayerNames");
    // The second player's number reads as 9 x 10^99, beyond a 32-bit ID: the load stops after
    // the first player was added.
    const QString path =
        tmtest::WritePlayerFile({{"55", "First", "Added"}, {"9E99", "Huge", "Id"}});
    EXPECT_EQ(tmtest::errorNumberOf([&] { LoadACBLPlayerDatabase(path, SessionPlayerList); }),
              ErrorNumber::Overflow);
    EXPECT_EQ(playerRows(OpenSession.SessionDatabase, "PlayerNames"), before);
    // The check is on existence, not visibility: a wait window that was hidden but not destroyed
    // would fail too.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<frmPreparing*>(window));
}

TEST_F(PlayerFiles, MissingFilesAreReportedAndChangeNothing) {
    const std::vector<PlayerRow> before = playerRows(OpenSession.SessionDatabase, "PlayerNames");
    // The answer is queued before the load, which shows its message while it runs.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    LoadACBLPlayerDatabase("/no/such/Playern.dat", SessionPlayerList);
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text,
              "The ACBL player database could not be located. Database has not been loaded.\r"
              "Expected location: /no/such/Playern.dat");
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Exclamation);
    EXPECT_EQ(playerRows(OpenSession.SessionDatabase, "PlayerNames"), before);

    useLookupFolder();
    tmtest::prompts().answerMessage(PromptResult::Ok);
    // Stays false only if the missing database is noticed before the upgrade is called.
    bool upgraded = false;
    LoadACBLPlayerDatabase(examplePlayerFile(), LookupPlayerList, [&] { upgraded = true; });
    // Messages accumulate over the test, so the second load's message is at index 1.
    ASSERT_EQ(tmtest::prompts().messages().size(), 2u);
    EXPECT_EQ(tmtest::prompts().messages()[1].text,
              "File " + lookupFolder() +
                  "/TMPlayerDB.mdb does not exist. The tournament database cannot be processed.");
    EXPECT_FALSE(upgraded);
    // The load must not create an empty database in place of the missing one.
    EXPECT_FALSE(QFile::exists(lookupFolder() + "/TMPlayerDB.mdb"));
}

TEST_F(PlayerFiles, LoadUpgradesAndFillsTheLookupDatabase) {
    useLookupFolder();
    const QString path = tmtest::BuildPlayerLookupDatabase(lookupFolder(), false);
    int upgrades = 0;
    // The start-up upgrade of the lookup database, as the caller hands it in.
    const auto upgrade = [&] {
        ++upgrades;
        Database lookup = Database::open(path);
        // Adds the column and its index only when they are lacking, so running it again on an
        // upgraded file changes nothing.
        if (!lookup.tableDef("PlayerNameDatabase").field("strID")) {
            lookup.appendField("PlayerNameDatabase",
                               FieldDef::text("strID", 18).withDefault(QString()));
            lookup.createIndex("PlayerNameDatabase", {"strIDIndex", {"strID"}, true});
        }
    };
    LoadACBLPlayerDatabase(examplePlayerFile(), LookupPlayerList, upgrade);
    EXPECT_EQ(upgrades, 1);
    {
        // The block ends the life of this handle before the next load works on the same file.
        Database lookup = Database::open(path);
        EXPECT_EQ(playerRows(lookup, "PlayerNameDatabase"), kExampleRows);
        // The minimum covers all rows at once: none may carry an earlier date.
        EXPECT_EQ(
            lookup.lookup(R"(SELECT MIN("LastUpdate") FROM "PlayerNameDatabase")").toDouble(),
            DateSerialOf(QDate(2026, 12, 14)));
    }
    // The session's own list is left alone.
    EXPECT_EQ(playerRows(OpenSession.SessionDatabase, "PlayerNames").size(), 1u);

    // The unique strIDIndex refuses a second player with the same number: nothing changes.
    const QString twice =
        tmtest::WritePlayerFile({{"123", "First", "One"}, {"123", "Second", "One"}});
    // No upgrade is passed this time; the index made by the first load is already in the file.
    EXPECT_EQ(tmtest::errorNumberOf([&] { LoadACBLPlayerDatabase(twice, LookupPlayerList); }),
              ErrorNumber::DuplicateKey);
    Database lookup = Database::open(path);
    EXPECT_EQ(playerRows(lookup, "PlayerNameDatabase"), kExampleRows);
}

TEST_F(PlayerFiles, LooksUpNamesBySourceAndSearchKey) {
    useLookupFolder();
    LoadACBLPlayerDatabase(examplePlayerFile(), SessionPlayerList);
    tmtest::BuildPlayerLookupDatabase(lookupFolder());
    // Number 20012 is in both databases under different names, so the name returned tells which
    // one answered; 4242 is in the lookup database alone.
    const QString lookupFile =
        tmtest::WritePlayerFile({{"K0012", "Lookup", "Smith"}, {"4242", "Only", "InLookup"}},
                                tmtest::tempRoot() + "/l.dat");
    LoadACBLPlayerDatabase(lookupFile, LookupPlayerList);

    // A numeric search ignores leading zeros, so 0020012 finds 20012, while a text search needs
    // the exact characters. With both sources the session's name wins and the lookup database
    // fills the gaps. An unknown source such as 7 finds nothing.
    const struct {
        const char* number;
        int16_t source;
        int16_t key;
        const char* name;
    } cases[] = {
        {"0020012", SessionNames, NumericSearch, "Smith John"},
        {"0020012", SessionNames, TextSearch, ""},
        {"20012", SessionNames, TextSearch, "Smith John"},
        {"A12345", SessionNames, TextSearch, "Jones Mary"},
        {"20012", LookupNames, NumericSearch, "Lookup Smith"},
        {"20012", SessionThenLookup, NumericSearch, "Smith John"},
        {"4242", SessionThenLookup, NumericSearch, "Only InLookup"},
        {"4242", SessionNames, NumericSearch, ""},
        {"20012", NoNameSource, NumericSearch, ""},
        {"20012", 7, NumericSearch, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupPlayerName(c.number, c.source, c.key), c.name)
            << c.number << " source " << c.source << " key " << c.key;

    // A numeric search has to convert the number first, so letters raise an error instead of
    // giving an empty name.
    EXPECT_EQ(tmtest::errorNumberOf([] { LookupPlayerName("12AB", SessionNames, NumericSearch); }),
              ErrorNumber::TypeMismatch);
    // A player who is found but has a null name is an error, unlike a player who is not found.
    OpenSession.SessionDatabase.execute(R"(INSERT INTO "PlayerNames" VALUES (5, NULL, '5'))");
    EXPECT_EQ(tmtest::errorNumberOf([] { LookupPlayerName("5", SessionNames, NumericSearch); }),
              ErrorNumber::InvalidUseOfNull);

    QFile::remove(lookupFolder() + "/TMPlayerDB.mdb");
    // A missing lookup file just gives no name, whereas a closed session database raises an error.
    EXPECT_EQ(LookupPlayerName("4242", LookupNames, NumericSearch), "");
    OpenSession.SessionDatabase.close();
    EXPECT_EQ(tmtest::errorNumberOf([] { LookupPlayerName("20012", SessionNames, NumericSearch); }),
              ErrorNumber::ObjectClosed);
}

namespace {

// The session database's options as the settings readers see them.
class SessionOptions final : public SessionSettingsSource {
public:
    explicit SessionOptions(QVariantMap firstRow) : m_row(std::move(firstRow)) {}
    bool sessionOpen() const override { return true; }
    bool useSessionSettings() const override { return false; }
    bool settingsTableExists() const override { return true; }
    // A field absent from the map counts as absent from the settings table, which is how an older
    // session is imitated.
    bool settingsFieldExists(const QString& field) const override { return m_row.contains(field); }
    std::optional<QVariant> firstRowValue(const QString& field) const override {
        return m_row.value(field);
    }
    std::optional<QVariant> sectionRowValue(const QString&, int) const override { return {}; }

private:
    QVariantMap m_row;
    // Declared after m_row on purpose: members are built in this order and destroyed in reverse,
    // so the row exists for as long as m_installed does.
    const ScopedInstall m_installed{*this};
};

} // namespace

// Starts without session options, so both answers come from the stored settings; yes reads as 1.
TEST(PlayerNameSource, SessionOptionsReplaceTheSettingsWhereTheyApply) {
    SettingsStore::save("WTCP", "Settings", "LookupTMPlayerDB", "1");
    SettingsStore::save("WTCP", "Settings", "TextBasedNumber", "yes");
    EXPECT_EQ(GetPlayerNameSource(), 1);
    EXPECT_EQ(GetTextBasedNumberSearch(), 1);
    {
        // The values differ from the stored settings, so each answer shows where it came from.
        SessionOptions options({{"TM2NameSource", 3}, {"TM2TextBasedNumber", 0}});
        EXPECT_EQ(GetPlayerNameSource(), 3);
        EXPECT_EQ(GetTextBasedNumberSearch(), 0);
        // Turns the preference round while the session options are still there: the stored
        // settings win again.
        SettingsStore::save("WTCP", "Settings", "OverrideDbSettings", "yes");
        EXPECT_EQ(GetPlayerNameSource(), 1);
        EXPECT_EQ(GetTextBasedNumberSearch(), 1);
    }
    SettingsStore::save("WTCP", "Settings", "OverrideDbSettings", "no");
    // The choice is made field by field: the source comes from the session, while the missing
    // search option falls back to the stored yes.
    SessionOptions older({{"TM2NameSource", 2}}); // no TM2TextBasedNumber field
    EXPECT_EQ(GetPlayerNameSource(), 2);
    EXPECT_EQ(GetTextBasedNumberSearch(), 1);
}
