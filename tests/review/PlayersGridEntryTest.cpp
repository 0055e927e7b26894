// Entries into the players grid as the program fills it: each row stores into the seat it
// shows, in its own section and round, and an entry that is not stored is not left shown.

#include "review/ReviewFixture.h"
#include "review/SessionGrids.h"

#include "common/MonitorGrids.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "session/provisioning/PlayerEntry.h"

#include <QTableWidget>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

class NoFollowUps final : public PlayerEntryFollowUps {
public:
    void sendChangedNames() override {}
    void publishTablePlayers(const QString&, int16_t, int16_t) override {}
};

// Sections A and B, both with a table 1, their numbers not entered each round; B's seats were
// stored in round 2 (numbers once entered each round), A's in none.
class FilledPlayersGrid : public tmtest::ReviewFixture {
protected:
    FilledPlayersGrid() {
        SessionBuilder builder;
        builder.mitchell(2).letter("A").mitchell(2).letter("B").playerNumbers();
        open(builder);
        setting("Programmode", "0");
        execute(R"(UPDATE "PlayerNumbers" SET "Round"=2 WHERE "Section"=2)");
        execute(R"(UPDATE "PlayerNumbers" SET "Name"=? || "Section" || "Table" || "Direction")",
                {QString("Stored ")});
        RefreshPlayerNamesView(&grid);
    }

    int rowOf(const QString& label) const {
        for (int row = 1; row < grid.rowCount(); ++row)
            if (GridCellText(&grid, row, 1) == label)
                return row;
        ADD_FAILURE() << label.toStdString();
        return 0;
    }
    void enter(const QString& label, int column, const QString& answer) {
        grid.setCurrentCell(rowOf(label), column);
        tmtest::prompts().answerInput(answer);
        entry.flePlayers_DblClick();
    }
    QString shown(const QString& label, int column) const {
        return GridCellText(&grid, rowOf(label), column);
    }
    // "number name" of every seat at table 1 facing `direction`, by section.
    static QStringList stored(const QString& direction) {
        QStringList seats;
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
            R"(SELECT "Section", "Round", "Number", "Name" FROM "PlayerNumbers"
               WHERE "Table"=1 AND "Direction"=? ORDER BY "Section")",
            {direction});
        for (; !rows.eof(); rows.moveNext())
            seats << QString("%1/%2 %3 %4")
                         .arg(rows[0].toText(), rows[1].toText(), rows[2].toText(),
                              DecryptText(rows[3].toText()));
        return seats;
    }

    QTableWidget grid;
    NoFollowUps followUps;
    PlayerEntry entry{&grid, followUps};
};

TEST_F(FilledPlayersGrid, EachRowStoresIntoItsOwnSectionAndRound) {
    ASSERT_EQ(shown("B1-E", 4), ""); // the round is not shown
    enter("B1-E", PlayerEntry::kNameColumn, "Ann");
    enter("A1-E", PlayerEntry::kNumberColumn, "77");
    EXPECT_TRUE(tmtest::prompts().messages().empty());
    EXPECT_EQ(stored("E"), (QStringList{"1/0 77 " + shown("A1-E", 3), "2/2 200012 Ann"}));
    EXPECT_EQ(shown("B1-E", 3), "Ann");
    EXPECT_EQ(stored("N"), (QStringList{"1/0 100011 Stored 11N", "2/2 200011 Stored 21N"}));
}

// The seat's row went away after the grid was filled, or storing fails: the grid shows what the
// session holds, the name as stored.
TEST_F(FilledPlayersGrid, AnEntryNotStoredIsNotLeftShown) {
    execute(R"(DELETE FROM "PlayerNumbers" WHERE "Section"=2 AND "Direction"='S')");
    tmtest::prompts().answerMessage(PromptResult::Ok);
    enter("B1-S", PlayerEntry::kNameColumn, "Ann");
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages().back().text,
              "The seat B1-S in round 2 has no player row in the session; the entry is not "
              "stored.");
    // In the director's language.
    SetLanguage(Spanish);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    enter("B1-S", PlayerEntry::kNameColumn, "Ann");
    SetLanguage(English);
    EXPECT_EQ(tmtest::prompts().messages().back().text,
              "El asiento B1-S en la ronda 2 no tiene fila de jugador en la sesión; la entrada no "
              "se guarda.");
    EXPECT_EQ(shown("B1-S", 3), "Stored 21S");
    EXPECT_EQ(shown("B1-S", 2), "200013");

    execute(R"(CREATE TRIGGER "Held" BEFORE UPDATE ON "PlayerNumbers"
               BEGIN SELECT RAISE(ABORT, 'held'); END)");
    tmtest::prompts().clear();
    tmtest::prompts().answerMessage(PromptResult::Ok);
    enter("A1-W", PlayerEntry::kNumberColumn, "77");
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(shown("A1-W", 2), "100014");
    EXPECT_EQ(shown("A1-W", 3), "Stored 11W");
    EXPECT_EQ(stored("W"), (QStringList{"1/0 100014 Stored 11W", "2/2 200014 Stored 21W"}));
}

} // namespace
