// The tables selected in the main window, loaded into the simulated base station or taken out,
// assigned to this computer or released.

#include "session/provisioning/TableSelection.h"

#include "LoadingFixture.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "fixtures/FaultyDisk.h"
#include "link/CommandSet.h"
#include "platform/SettingsStore.h"
#include "session/OwedStationCommands.h"
#include "session/TableLoading.h"
#include "session/TableSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

class TableSelection : public tmtest::Loading {
protected:
    // Section A: a Mitchell of three tables (one winner), section B: a Howell of four.
    db::Database& openTwoSections() { return open(SessionBuilder().mitchell(3).howell(4)); }
    CommandReply update(bool add, bool showReport = false) {
        return UpdateSelectedTablesInServer(add, showReport, false, report);
    }
    // The tables the station holds, as "section code-table".
    QStringList held() {
        QStringList keys;
        for (const auto& [key, table] : station().tables())
            keys.append(QString::number(key.first) + "-" + QString::number(key.second));
        return keys;
    }
    static int statusCount() {
        return OpenSession.SessionDatabase
            .lookup(R"(SELECT Count(*) FROM "Tables" WHERE "Status" <> 0)")
            .toInt16();
    }

    QString report;
};

} // namespace

TEST_F(TableSelection, APacketProtocolAddLoadsTheSelectedTablesThenTheScoreSettingsAndWinners) {
    openTwoSections();
    windows.select({"1-2", "2-1", "2-4"});

    EXPECT_FALSE(update(true, true).failed());
    EXPECT_EQ(held(), (QStringList{"1-2", "2-1", "2-4"}));
    for (const auto& [key, table] : station().tables())
        EXPECT_FALSE(table.settings.empty());
    // After the loop: the score settings of the one group, then the winners of every section
    // worked on, by ID (the section byte is the code minus 1 in the packet protocol).
    const std::vector<int> all = codes();
    EXPECT_EQ(std::vector<int>(all.end() - 3, all.end()), (std::vector<int>{21, 27, 27}));
    EXPECT_EQ(station().memory().sectionWinners, (std::map<int, uint8_t>{{0, 1}, {1, 0}}));
    EXPECT_EQ(station().memory().scoreSettings.size(), 1u);

    EXPECT_TRUE(windows.selectedAtRefill.isEmpty());
    EXPECT_EQ(windows.waitTexts,
              (QStringList{"", "Adding table A 2", "Adding table B 1", "Adding table B 4"}));
    EXPECT_FALSE(windows.waitShown);
    EXPECT_THAT(windows.refills, testing::ElementsAre(false));
    EXPECT_EQ(windows.reports, QStringList{report});
    EXPECT_TRUE(report.startsWith("Adding section A - table 2: OK\r\n"));
    EXPECT_EQ(statusCount(), 3);
}

TEST_F(TableSelection, AResetTerminalGoesIntoEverySettingsOfTheAdd) {
    openTwoSections();
    windows.select({"1-1", "2-2"});
    UpdateSelectedTablesInServer(true, false, true, report);
    EXPECT_EQ(station().tables().at({1, 1}).settings,
              BuildTableSettings(SectionId(1), true, false));
    EXPECT_EQ(station().tables().at({2, 2}).settings,
              BuildTableSettings(SectionId(2), true, false));
    EXPECT_TRUE(windows.reports.isEmpty());
}

TEST_F(TableSelection, ARemoveDeletesTheSelectedTablesAndStillSendsTheSettingsAndWinners) {
    db::Database& db = openTwoSections();
    db.execute(R"(UPDATE "Tables" SET "Status" = 1)");
    station().tables()[{2, 3}] = {};
    windows.select({"2-3", "2-4"});

    EXPECT_FALSE(update(false).failed());
    EXPECT_EQ(codes(), (std::vector<int>{6, 6, 21, 27}));
    EXPECT_TRUE(station().tables().empty());
    EXPECT_EQ(report, "Deleting section B - table 3: OK\r\n"
                      "Deleting section B - table 4: table not in server\r\n");
    // A table not held is where the delete leads: its row is written too.
    EXPECT_EQ(field(2, 3, "Status").toInt16(), 0);
    EXPECT_EQ(field(2, 4, "Status").toInt16(), 0);
    EXPECT_EQ(windows.waitTexts, (QStringList{"", "Removing table B 3", "Removing table B 4"}));
}

// Every table of a load is loaded, owed or named in the report, which is shown though it was not
// asked for: a table without an answer is owed and the next is sent; a port gone on the way ends
// the load, and the tables after it are not sent, their rows as they were. Section A of three
// tables, table 2's add the one hit; in both protocols, and in another language.
TEST_F(TableSelection, EveryTableOfALoadIsLoadedOwedOrNamed) {
    const QString waits = "Adding section A - table 2: stored; the base station has not taken it "
                          "yet: it is sent again once the base station answers.\r\n";
    const QString notSent = "Adding section A - table 3: not sent, as the work stopped before it: "
                            "the row is as it was.\r\n";
    const struct {
        const char* name;
        bool byteProtocol;
        uint8_t afterCode; // the fault follows this command's run for table 1 (the add's
                           // for table 2)
        sim::Fault fault;
        QStringList held;  // after the load
        QString statuses;  // Tables.Status of tables 1 to 3 after the load
        QStringList lines; // the report holds these
        QStringList heldAfterHousekeeping;
        int language = English; // of the report
    } cases[] = {
        {"no answer, packet",
         false,
         5,
         lostAnswers(),
         {"1-1", "1-2", "1-3"},
         "111",
         {waits},
         {"1-1", "1-2", "1-3"}},
        {"no answer, byte",
         true,
         12,
         refusal(3),
         {"1-1", "1-3"},
         "111",
         {"Adding section A - table 2: Failed. Connection with server lost\r\n", waits},
         {"1-1", "1-2", "1-3"}},
        {"port gone, packet",
         false,
         5,
         {sim::FaultKind::PortGone, 1},
         {"1-1", "1-2"},
         "110",
         {waits, notSent},
         {"1-1", "1-2"}},
        {"port gone, packet, in German",
         false,
         5,
         {sim::FaultKind::PortGone, 1},
         {"1-1", "1-2"},
         "110",
         {"Hinzufügen von Gruppe A - Tisch 2: gespeichert; die Basisstation hat es noch nicht "
          "übernommen: es wird erneut gesendet, sobald die Basisstation antwortet.\r\n",
          "Hinzufügen von Gruppe A - Tisch 3: nicht gesendet, da die Arbeit vorher beendet "
          "wurde: die Zeile ist unverändert.\r\n"},
         {"1-1", "1-2"},
         German},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.byteProtocol)
            useStation(ByteStationOptions());
        else
            useStation({});
        open(SessionBuilder().mitchell(3));
        ProgramStatus.ServerConnected = true;
        windows.select({"1-1", "1-2", "1-3"});
        injectAfterCommand(c.afterCode, c.afterCode == 5 ? 2 : 1, c.fault);
        report.clear();
        windows.reports.clear();

        SetLanguage(c.language);
        EXPECT_TRUE(update(true).failed());
        SetLanguage(English);
        EXPECT_EQ(held(), c.held);
        QString statuses;
        for (int table = 1; table <= 3; ++table)
            statuses += QString::number(field(1, table, "Status").toInt16());
        EXPECT_EQ(statuses, c.statuses);
        const std::vector<OwedStationCommand> owed{
            OwedTableCommand{OwedTableCommand::Kind::Load, 1, 2, false, false}};
        EXPECT_EQ(OwedStationCommands(OpenSession.SessionDatabase).owed(), owed);
        ASSERT_EQ(windows.reports, QStringList{report});
        for (const QString& line : c.lines)
            EXPECT_TRUE(report.contains(line)) << report.toStdString();

        SendOwedStationCommands();
        EXPECT_EQ(held(), c.heldAfterHousekeeping);
        OpenSession.SessionDatabase.close();
    }
}

TEST_F(TableSelection, TheWinnersOfTheSectionsWorkedOnFollowAlsoAStoppedAdd) {
    openTwoSections();
    windows.select({"1-1", "2-1", "2-2"});
    injectAfterCommand(12, 2, refusal(12)); // the third add

    EXPECT_FALSE(update(true).failed());
    EXPECT_EQ(windows.selectedAtRefill, QStringList{"2-2"});
    const std::vector<int> all = codes();
    EXPECT_EQ(std::vector<int>(all.end() - 4, all.end()), (std::vector<int>{5, 21, 27, 27}));
    EXPECT_TRUE(
        report.endsWith("Adding section B - table 2: Failed. Unknown error (error code 12)\r\n"));
}

TEST_F(TableSelection, ATableWhoseRowIsGoneIsReportedAndSkipped) {
    // The scoring program deleted the row after the list was filled: nothing goes to the base
    // station for that table, and no other table's row is written in its place.
    const QString round = QString(18, ' ') + "Adding round ";
    const QString rounds = round + "1: OK\r\n" + round + "2: OK\r\n" + round + "3: OK\r\n";
    for (const bool add : {true, false}) {
        SCOPED_TRACE(add ? "add" : "remove");
        useStation({});
        db::Database& db = openTwoSections();
        db.execute(R"(UPDATE "Tables" SET "Status" = ?, "LogOnOff" = 1)", {add ? 0 : 1});
        if (!add)
            for (const int table : {1, 2, 3})
                station().tables()[{1, table}] = {};
        windows.select({"1-1", "1-2", "1-3"});
        db.execute(R"(DELETE FROM "Tables" WHERE "Section" = 1 AND "Table" = 2)");
        report.clear();

        update(add);
        const QString verb = add ? "Adding" : "Deleting";
        EXPECT_EQ(report, verb + " section A - table 1: OK\r\n" + (add ? rounds : "") + verb +
                              " section A - table 2: failed (Error: 3021)\r\n" + verb +
                              " section A - table 3: OK\r\n" + (add ? rounds : ""));
        EXPECT_EQ(commands(add ? 5 : 6).size(), 2u);
        EXPECT_EQ(held(), add ? (QStringList{"1-1", "1-3"}) : (QStringList{"1-2"}));
        EXPECT_EQ(statusCount(), add ? 2 : 4); // B's four tables stay loaded after a remove
        EXPECT_EQ(db.lookup(R"(SELECT Count(*) FROM "Tables" WHERE "LogOnOff" = 2)").toInt16(), 2);
        EXPECT_TRUE(windows.selectedAtRefill.isEmpty());
        db.close();
    }
}

// Two sections whose letters give one link number ("A" and "a" of one session, or "A" and "B"
// in each of two sessions of the file) would share their tables in the base station: the later
// one is named, in one notice and one error-log line, and none of its tables is sent; sections
// with letters of their own, in one session or two, all load.
TEST_F(TableSelection, ASectionWhoseLinkNumberAnEarlierSectionHoldsIsNamedAndNotLoaded) {
    const QString holds = "which gives it the section number on the terminals that section %1 "
                          "holds.";
    const struct {
        const char* name;
        QStringList letters;
        int evening; // the first section of the file's second session; 0: one session
        QStringList held;
        QStringList named; // "<section> <letters> <holder>"
    } cases[] = {
        {"A and a of one session", {"A", "a"}, 0, {"1-1", "1-2"}, {"2 A 1"}},
        {"A and B in each of two sessions",
         {"A", "B", "A", "B"},
         3,
         {"1-1", "1-2", "2-1", "2-2"},
         {"3 A 1", "4 B 2"}},
        {"letters of their own in two sessions",
         {"A", "B", "c", "D"},
         3,
         {"1-1", "1-2", "2-1", "2-2", "3-1", "3-2", "4-1", "4-2"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useStation({});
        SessionBuilder builder;
        for (const QString& letter : c.letters)
            builder.mitchell(2).letter(letter);
        db::Database& db = session(builder);
        if (c.evening != 0) {
            db.execute(R"(INSERT INTO "Session" ("ID", "Name", "GUID")
                          VALUES (2, 'evening', '{0A1B2C3D-0000-4000-8000-000000000002}'))");
            db.execute(R"(UPDATE "Section" SET "Session" = 2 WHERE "ID" >= ?)", {c.evening});
        }
        NormaliseTableGroups();
        LoadSectionTable();
        const size_t notices = tmtest::prompts().messages().size();
        const qsizetype logLines = errorLog().count('\n');
        if (!c.named.isEmpty())
            tmtest::prompts().answerMessage(PromptResult::Ok);
        ReportSectionsWithoutLinkNumber();

        QStringList lines;
        for (const QString& named : c.named) {
            const QStringList parts = named.split(' ');
            lines << "Section " + parts[0] + " has the letter \"" + parts[1] + "\", " +
                         holds.arg(parts[2]);
        }
        if (c.named.isEmpty()) {
            EXPECT_EQ(tmtest::prompts().messages().size(), notices);
        } else {
            ASSERT_EQ(tmtest::prompts().messages().size(), notices + 1);
            const QString notice = tmtest::prompts().messages().back().text;
            EXPECT_TRUE(notice.startsWith(lines.join('\r') + "\r\r")) << notice.toStdString();
        }
        const QString log = errorLog();
        EXPECT_EQ(log.count('\n') - logLines, c.named.size()) << log.toStdString();
        for (const QString& line : lines)
            EXPECT_TRUE(log.contains("module=LoadSectionTable; " + line +
                                     " Its tables are not loaded.\r\n"))
                << line.toStdString();

        windows.refillTables(true);
        windows.selectAllTables();
        report.clear();
        EXPECT_FALSE(update(true).failed());
        EXPECT_EQ(held(), c.held);
        EXPECT_EQ(statusCount(), c.held.size());
        for (const QString& named : c.named) {
            const QStringList parts = named.split(' ');
            for (const QString table : {"1", "2"}) {
                const QString refused = "Adding section " + parts[1] + " - table " + table +
                                        ": refused, the letter \"" + parts[1] +
                                        "\" gives the section the number on the terminals that "
                                        "section " +
                                        parts[2] + " holds\r\n";
                EXPECT_TRUE(report.contains(refused)) << (refused + report).toStdString();
            }
        }
        db.close();
    }
}

TEST_F(TableSelection, AByteProtocolBaseStationHoldsFewerTablesASectionTheMoreSectionsItServes) {
    useStation(ByteStationOptions());
    db::Database& db = open(SessionBuilder().mitchell(1));
    OpenSession.ThisClientID = 3;
    const struct Case {
        std::vector<int> tables; // this computer's tables in each section
        bool tooMany;
    } cases[] = {
        {{}, false},
        {{128, 128}, false},
        {{1, 129}, true},
        {{40, 64, 64}, false},
        {{40, 64, 70}, true},
        {{32, 32, 32, 32, 32}, false},
        {{1, 1, 1, 1, 33}, true},
        {std::vector<int>(16, 16), false},
        {{17, 1, 1, 1, 1, 1, 1, 1, 1}, true},
        {std::vector<int>(17, 8), false},
        {{9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.tables));
        db.execute(R"(DELETE FROM "Tables")");
        // Another computer's tables do not count.
        for (int table = 1; table <= 200; ++table)
            db.execute(
                R"(INSERT INTO "Tables" ("Section", "Table", "ComputerID") VALUES (1, ?, 2))",
                {table});
        for (size_t section = 0; section < c.tables.size(); ++section)
            for (int table = 1; table <= c.tables[section]; ++table)
                db.execute(
                    R"(INSERT INTO "Tables" ("Section", "Table", "ComputerID") VALUES (?, ?, 3))",
                    {int(section) + 10, table});
        EXPECT_EQ(TooManyTablesForServer(), c.tooMany);
    }
}

TEST_F(TableSelection, AByteProtocolAddOfTooManyTablesIsRefusedBeforeAnythingIsSent) {
    useStation(ByteStationOptions());
    db::Database& db = openTwoSections();
    OpenSession.ThisClientID = 1;
    for (int table = 5; table <= 133; ++table)
        db.execute(R"(INSERT INTO "Tables" ("Section", "Table", "ComputerID") VALUES (2, ?, 1))",
                   {table});
    windows.select({"1-1"});
    tmtest::prompts().answerMessage(PromptResult::Ok);

    EXPECT_FALSE(update(true).failed());
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text,
              "For one or more sections the number of tables is too large. The tables cannot be "
              "added to the server. Use more servers and split up the sections among the servers "
              "to use this number of sections and tables.");
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(station().executed().empty());
    EXPECT_TRUE(windows.waitTexts.isEmpty());
    EXPECT_EQ(windows.selectedTableKeys(), QStringList{"1-1"});
}

TEST_F(TableSelection, AnEmptyByteProtocolBaseStationGetsTheScoreSettingsFirst) {
    sim::StationOptions options = ByteStationOptions();
    options.firmware = "1.2.0"; // server type 3 takes score settings
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty" : "holding a table");
        useStation(options);
        openTwoSections();
        if (!empty)
            station().tables()[{2, 4}] = {};
        windows.select({"1-1"});

        update(true);
        const std::vector<int> all = codes();
        EXPECT_EQ(std::vector<int>(all.begin(), all.begin() + 3),
                  empty ? (std::vector<int>{7, 21, 5}) : (std::vector<int>{7, 5, 14}));
        OpenSession.SessionDatabase.close();
    }
}

TEST_F(TableSelection, TakingOverAnotherComputersTablesIsAskedOnce) {
    for (const PromptResult answer : {PromptResult::No, PromptResult::Yes}) {
        SCOPED_TRACE(answer == PromptResult::Yes ? "yes" : "no");
        db::Database& db = openTwoSections();
        OpenSession.ThisClientID = 4;
        db.execute(R"(UPDATE "Tables" SET "ComputerID" = 7 WHERE "Section" = 2 AND "Table" < 3)");
        db.execute(R"(UPDATE "Tables" SET "ComputerID" = 8 WHERE "Section" = 2 AND "Table" = 4)");
        windows.select({"2-1", "2-2", "2-3", "2-4"});
        tmtest::prompts().clear();
        tmtest::prompts().answerMessage(answer);

        SetTablesClient(true);
        ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
        EXPECT_EQ(tmtest::prompts().messages()[0].text,
                  "One or more tables have been assigned to a different client. Do you want to "
                  "take them over?");
        EXPECT_EQ(tmtest::prompts().messages()[0].buttons, PromptButtons::YesNo);
        const int taken = answer == PromptResult::Yes ? 4 : 7;
        EXPECT_EQ(field(2, 1, "ComputerID").toInt16(), taken);
        EXPECT_EQ(field(2, 2, "ComputerID").toInt16(), taken);
        EXPECT_EQ(field(2, 3, "ComputerID").toInt16(), 4); // free: always assigned
        EXPECT_EQ(field(2, 4, "ComputerID").toInt16(), answer == PromptResult::Yes ? 4 : 8);
        EXPECT_EQ(field(1, 1, "ComputerID").toInt16(), 0);
        EXPECT_THAT(windows.refills, testing::ElementsAre(true));
        EXPECT_EQ(windows.sessionViewRefreshes, 1);
        windows.sessionViewRefreshes = 0;
        db.close();
    }
    EXPECT_TRUE(station().executed().empty());
}

TEST_F(TableSelection, ReleasingTablesClearsTheirComputerAndStatusWithoutACommand) {
    db::Database& db = openTwoSections();
    db.execute(R"(UPDATE "Tables" SET "ComputerID" = 4, "Status" = 1)");
    station().tables()[{1, 2}] = {};
    windows.select({"1-2", "2-2"});

    SetTablesClient(false);
    EXPECT_TRUE(station().executed().empty());
    EXPECT_EQ(held(), QStringList{"1-2"});
    for (const auto& [section, table] : {std::pair{1, 2}, std::pair{2, 2}}) {
        EXPECT_EQ(field(section, table, "ComputerID").toInt16(), 0);
        EXPECT_EQ(field(section, table, "Status").toInt16(), 0);
    }
    EXPECT_EQ(field(1, 1, "ComputerID").toInt16(), 4);
    EXPECT_TRUE(tmtest::prompts().messages().empty());
    EXPECT_THAT(windows.refills, testing::ElementsAre(false));
}

// Under another program's write lock nothing of a release is written: every row as it was, and
// the lock's error reaches the caller; once the lock is gone every row is released.
TEST_F(TableSelection, AReleaseUnderAnotherProgramsLockChangesNoRowOrEveryRow) {
    db::Database& db = openTwoSections();
    db.execute(R"(UPDATE "Tables" SET "ComputerID" = 4, "Status" = 1)");
    windows.select({"1-1", "1-2", "2-1", "2-2", "2-3"});
    {
        db::Database other = db::Database::open(db.name());
        db::Transaction otherWrites(other);
        EXPECT_THROW(SetTablesClient(false), TmError);
    }
    EXPECT_EQ(db.lookup(R"(SELECT COUNT(*) FROM "Tables" WHERE "ComputerID" = 0 OR "Status" = 0)")
                  .toInt32(),
              0);
    SetTablesClient(false);
    EXPECT_EQ(db.lookup(R"(SELECT COUNT(*) FROM "Tables" WHERE "ComputerID" = 0 AND "Status" = 0)")
                  .toInt32(),
              5);
}

// The rows of the tables loaded do not each wait for the disk on the window's thread: they are
// made durable together, on the sync thread, and before the base station hears the first
// command, so that a power cut leaves no table loaded that the session does not hold as loaded
// or owed.
TEST_F(TableSelection, TheRowsOfAnAddWaitForTheDiskOnceAwayFromTheWindowsThread) {
    tmtest::FaultyDisk disk; // before the session opens, so that its files go through it
    openTwoSections();
    windows.select({"1-1", "1-2", "1-3", "2-1", "2-2"});
    const int before = disk.logSyncs();
    const int hereBefore = disk.logSyncsOnThisThread();
    std::optional<int> atFirstAdd;
    const sim::BaseStation::Command add = station().command(5);
    station().setCommand(5, [&](sim::BaseStation& s, const Bytes& command) {
        if (!atFirstAdd)
            atFirstAdd = disk.logSyncs();
        return add(s, command);
    });
    EXPECT_FALSE(update(true).failed());
    EXPECT_EQ(statusCount(), 5);
    EXPECT_EQ(disk.logSyncsOnThisThread() - hereBefore, 0);
    ASSERT_TRUE(atFirstAdd.has_value());
    EXPECT_GE(*atFirstAdd - before, 1) << "the base station heard of rows not yet durable";
    OpenSession.SessionDatabase.close(); // before the disk goes
}

// A movement row the load cannot read ends the add with its error; the tables loaded before keep
// their rows, the others get theirs back as they were, and nothing stays owed.
TEST_F(TableSelection, ADatabaseErrorOnTheWayPutsBackTheTablesNotTaken) {
    db::Database& db = openTwoSections();
    db.execute(R"(UPDATE "RoundData" SET "NSPair" = NULL WHERE "Section" = 1 AND "Table" = 2)");
    windows.select({"1-1", "1-2", "1-3"});

    EXPECT_THROW(update(true), TmError);
    EXPECT_EQ(field(1, 1, "Status").toInt16(), 1);
    EXPECT_EQ(field(1, 2, "Status").toInt16(), 0);
    EXPECT_EQ(field(1, 3, "Status").toInt16(), 0);
    EXPECT_TRUE(OwedStationCommands(OpenSession.SessionDatabase).owed().empty());
    EXPECT_EQ(commands(5).size(), 2u); // the third table is never sent
}
