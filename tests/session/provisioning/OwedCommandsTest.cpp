// The commands a session owes the base station, sent again by the housekeeping: they belong to
// the session's tables at the base station and keep their order.

#include "session/OwedStationCommands.h"

#include "LoadingFixture.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "session/provisioning/TableSelection.h"

#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

class OwedCommands : public tmtest::Loading {
protected:
    OwedCommands() { ProgramStatus.ServerConnected = true; }

    // Loads the tables of the open session from the main window's list.
    void load(const QStringList& keys) {
        windows.select(keys);
        QString report;
        UpdateSelectedTablesInServer(true, false, false, report);
    }
    // The number of boards of every round the base station holds for section 1's table.
    std::vector<size_t> heldRounds(int table) {
        std::vector<size_t> boards;
        for (const auto& [round, held] : station().tables().at({1, table}).rounds)
            boards.push_back(held.boards.size());
        return boards;
    }
    static std::vector<OwedStationCommand> owed() {
        return OwedStationCommands(OpenSession.SessionDatabase).owed();
    }
    static QStringList notices() {
        QStringList texts;
        for (const auto& message : tmtest::prompts().messages())
            texts << message.text;
        return texts;
    }
};

const OwedStationCommand kLoadOfTable2 =
    OwedTableCommand{OwedTableCommand::Kind::Load, 1, 2, false, false};

} // namespace

// Session "first" (rounds of 2 boards) owes the load of table A2; session "second" (rounds of 3
// boards) is loaded onto the same base station meanwhile. Opened again, "first" does not write its
// movement over the second's tables: its load is kept, and the director is told once which tables
// of which session wait. Once "first" is loaded again, the owed load goes out.
TEST_F(OwedCommands, ACommandOwedInOneSessionWaitsWhileTheBaseStationHoldsAnothersTables) {
    const QString first = SessionBuilder().mitchell(3, 2).build(tmtest::tempRoot() + "/first.tsd");
    const QString second =
        SessionBuilder().mitchell(3, 3).build(tmtest::tempRoot() + "/second.tsd");

    open(first);
    injectAfterCommand(5, 2, lostAnswers()); // the add of table 2 carried out, its answer lost
    load({"1-1", "1-2"});
    ASSERT_EQ(owed(), std::vector<OwedStationCommand>{kLoadOfTable2});

    open(second);
    load({"1-1", "1-2", "1-3"});
    EXPECT_EQ(heldRounds(2), (std::vector<size_t>{3, 3, 3}));

    open(first);
    ASSERT_EQ(owed(), std::vector<OwedStationCommand>{kLoadOfTable2});
    tmtest::prompts().answerMessage(PromptResult::Ok);
    SetLanguage(Dutch);
    EXPECT_EQ(SendOwedStationCommands(), 1);
    SetLanguage(English);
    EXPECT_EQ(SendOwedStationCommands(), 1);
    EXPECT_EQ(heldRounds(2), (std::vector<size_t>{3, 3, 3})) << "the second session's table";
    EXPECT_EQ(owed(), std::vector<OwedStationCommand>{kLoadOfTable2});
    // The director reads it in the language; the error log keeps it in English.
    ASSERT_EQ(notices().size(), 1) << notices().join('\n').toStdString();
    EXPECT_TRUE(notices()[0].contains("de sessie first.tsd zijn geladen. De tafels A2 van deze "
                                      "sessie zijn in het basisstation niet bijgewerkt"))
        << notices()[0].toStdString();
    EXPECT_TRUE(errorLog().contains("the session first.tsd. Tables A2 of this session were not "
                                    "updated at the base station"))
        << errorLog().toStdString();

    load({"1-1", "1-2", "1-3"});
    EXPECT_EQ(SendOwedStationCommands(), 0);
    EXPECT_EQ(heldRounds(2), (std::vector<size_t>{2, 2, 2}));
    EXPECT_EQ(notices().size(), 1);
}

// An owed load the base station refuses when it is sent again (its memory full): the session no
// longer holds the table as loaded either, and the command is struck off.
TEST_F(OwedCommands, AnOwedLoadRefusedWhenSentAgainTakesItsRowBack) {
    db::Database& db = open(SessionBuilder().mitchell(2));
    db.execute(R"(UPDATE "Tables" SET "Status" = 1 WHERE "Table" = 2)");
    OwedStationCommands(db).add(kLoadOfTable2);
    station().inject(refusal(8));

    EXPECT_EQ(SendOwedStationCommands(), 0);
    EXPECT_EQ(field(1, 2, "Status").toInt16(), 0);
    EXPECT_TRUE(station().tables().empty());
    EXPECT_TRUE(owed().empty());
    EXPECT_TRUE(errorLog().contains("refused a command the session owed it"));
}

// The owed commands go out in their order: after one without an answer none is sent, and the
// next housekeeping sends them all, the first first.
TEST_F(OwedCommands, TheOwedCommandsAfterOneWithoutAnAnswerWait) {
    db::Database& db = open(SessionBuilder().mitchell(2));
    db.execute(R"(UPDATE "Tables" SET "Status" = 1)");
    const OwedStationCommand loadOfTable1 =
        OwedTableCommand{OwedTableCommand::Kind::Load, 1, 1, false, false};
    {
        OwedStationCommands owed(db);
        owed.add(loadOfTable1);
        owed.add(kLoadOfTable2);
    }
    injectAfterCommand(5, 1, lostAnswers());

    EXPECT_EQ(SendOwedStationCommands(), 2);
    EXPECT_EQ(commands(5).size(), 1u) << "the second load went out before the first";
    EXPECT_EQ(owed(), (std::vector<OwedStationCommand>{loadOfTable1, kLoadOfTable2}));

    EXPECT_EQ(SendOwedStationCommands(), 0);
    const std::vector<Bytes> adds = commands(5);
    ASSERT_EQ(adds.size(), 3u);
    EXPECT_EQ(adds[1], adds[0]);
    EXPECT_NE(adds[2], adds[0]);
    EXPECT_FALSE(heldRounds(1).empty());
    EXPECT_FALSE(heldRounds(2).empty());
}
