// The director's entries in the players grid, on a session database: what is stored, shown,
// logged and followed up.

#include "session/provisioning/PlayerEntry.h"

#include "common/MonitorGrids.h"
#include "common/SectionAppFlags.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "link/LinkFixture.h"
#include "link/LinkState.h"
#include "platform/LongStep.h"
#include "platform/SettingsStore.h"
#include "platform/VbHelpers.h"
#include "session/LiveSessionState.h"
#include "session/ProvisioningFixture.h"
#include "session/SectionTable.h"

#include <QTableWidget>
#include <QTimer>
#include <memory>

using namespace tally;
using namespace tmtest;

namespace {

// The follow-ups as calls recorded in order.
class RecordedFollowUps final : public PlayerEntryFollowUps {
public:
    void sendChangedNames() override { calls << "sendChangedNames"; }
    void publishTablePlayers(const QString& appSessionGuid, int16_t section,
                             int16_t table) override {
        calls << QStringLiteral("publishTablePlayers(%1,%2,%3)")
                     .arg(appSessionGuid)
                     .arg(section)
                     .arg(table);
    }
    QStringList calls;
};

struct StoredSeat {
    QString number;
    QString name;
    int updated = 0;
    double timeLog = 0;
};

// Section A of a two-table Mitchell open, its section table built, and the players grid as the
// main window holds it: the header row and one row for each seat of table 1, numbered and named.
class PlayerGrid : public Provisioning {
protected:
    PlayerGrid() {
        session(SessionBuilder().mitchell(2).playerNumbers());
        LoadSectionTable();
        const QStringList labels = {"A1-N", "A1-E", "A1-S", "A1-W"};
        grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
        FormatPlayersGrid(&grid, labels.size() + 1);
        for (int row = 1; row <= labels.size(); ++row) {
            grid.setItem(row, 1, new QTableWidgetItem(labels[row - 1]));
            SetGridLineKey(&grid, row, 1, {1, 1});
            grid.setItem(row, 2, new QTableWidgetItem(QString::number(100010 + row)));
            grid.setItem(row, 3, new QTableWidgetItem("Old name"));
        }
        grid.item(3, 2)->setText(""); // A1-S has no number yet
    }

    QString cell(int row, int column) const {
        const QTableWidgetItem* item = grid.item(row, column);
        return item ? item->text() : QString();
    }
    static StoredSeat stored(const char* direction) {
        db::Recordset row = OpenSession.SessionDatabase.openForwardOnly(
            R"(SELECT "Number", "Name", "Updated", "TimeLog" FROM "PlayerNumbers"
               WHERE "Section"=1 AND "Table"=1 AND "Direction"=? AND "Round"=0)",
            {QString(direction)});
        return {row["Number"].toText(), row["Name"].toText(), row["Updated"].toInt32(),
                row["TimeLog"].toDouble()};
    }
    static QStringList programLog() { return LinkTest::logLines("TMProLog.log"); }
    void enterNumber(int row, const std::optional<QString>& answer) {
        grid.setCurrentCell(row, PlayerEntry::kNumberColumn);
        prompts().answerInput(answer);
        entry.flePlayers_DblClick();
    }

    QTableWidget grid;
    RecordedFollowUps followUps;
    PlayerEntry entry{&grid, followUps};
};

TEST_F(PlayerGrid, NumbersAreShownPlainAndStoredAsTyped) {
    const struct Case {
        QString typed;
        QString shown;
        QString stored;
        QString nameCell;
    } cases[] = {
        {"0123", "123", "0123", ""},
        {"-5", "-5", "-5", "Old name"},
        {"2147483647", "2147483647", "2147483647", "Old name"},
    };
    for (const Case& test : cases) {
        grid.item(1, 3)->setText("Old name");
        enterNumber(1, test.typed);
        EXPECT_EQ(cell(1, 2), test.shown);
        EXPECT_EQ(cell(1, 3), test.nameCell);
        const StoredSeat seat = stored("N");
        EXPECT_EQ(seat.number, test.stored);
        EXPECT_EQ(seat.updated, -1);
    }
    // Stamped with today's day number and the time of day in single precision.
    EXPECT_DOUBLE_EQ(stored("N").timeLog,
                     DateSerialOf(QDate(2026, 12, 14)) + double(float(20.0 / 24.0)));
    EXPECT_EQ(programLog().filter("(manual correction)").size(), 3);
    EXPECT_EQ(programLog().last(), "A1, N " + GetText(719) + ": 2147483647 '' (manual correction)");

    // 0, letters and nothing store nothing.
    for (const std::optional<QString>& ignored :
         {std::optional<QString>("0"), std::optional<QString>("12a"), std::optional<QString>(""),
          std::optional<QString>()}) {
        enterNumber(1, ignored);
        EXPECT_EQ(stored("N").number, "2147483647");
    }
}

class EverySectionInTheApp final : public SectionAppFlags {
public:
    bool showInApp(int) const override { return true; }
};

TEST_F(PlayerGrid, AnEntryIsSentToTheTerminalsAndItsTableToTheApp) {
    EverySectionInTheApp inApp;
    const SectionAppFlags::ScopedInstall inAppInstalled(inApp);
    const QString guid = RunningSession.SectionTable[1].GUID;
    const QString published = "publishTablePlayers(" + guid + ",1,1)";
    const struct Case {
        int16_t packetMode;
        bool serverFound;
        const char* appPublication;
        QStringList calls;
    } cases[] = {
        {1, true, "yes", {"sendChangedNames", published}},
        {0, true, "yes", {published}},         // the byte protocol takes no names
        {1, false, "yes", {published}},        // no base station found
        {1, true, "no", {"sendChangedNames"}}, // nothing is published to the app
    };
    for (const Case& test : cases) {
        followUps.calls.clear();
        StationLink.PacketMode = test.packetMode;
        StationLink.ServerFound = test.serverFound;
        SettingsStore::save(kSettingsApp, "App", "AppPublication", test.appPublication);
        enterNumber(2, "77");
        EXPECT_EQ(followUps.calls, test.calls)
            << test.packetMode << test.serverFound << test.appPublication;
    }
}

TEST_F(PlayerGrid, TheCursorMovesToTheNextRowWithoutANumber) {
    enterNumber(1, "42");
    EXPECT_EQ(grid.currentRow(), 3);
    EXPECT_EQ(grid.currentColumn(), 2);
    enterNumber(4, "43"); // the last row stays
    EXPECT_EQ(grid.currentRow(), 4);
}

TEST_F(PlayerGrid, ATooHighNumberIsRefusedWithItsMessageAndLogLine) {
    prompts().answerMessage(PromptResult::Ok);
    enterNumber(1, "99999999999");
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages().front().text,
              "Invalid or too high number. Please enter a correct player number.");
    EXPECT_EQ(LinkTest::logLines("ErrLog.log"),
              QStringList{"EnterPlayerNumber error; ErrNr=6; ErrDesc=Overflow"});
    EXPECT_EQ(stored("N").number, "100011");
}

TEST_F(PlayerGrid, DeleteStoresBlanksAndANameIsStoredWithTheNumberOfItsRow) {
    grid.setCurrentCell(2, PlayerEntry::kNameColumn);
    entry.flePlayers_KeyDown(46);
    EXPECT_EQ(cell(2, 2), "");
    EXPECT_EQ(cell(2, 3), "");
    EXPECT_EQ(grid.currentColumn(), PlayerEntry::kNumberColumn);
    StoredSeat seat = stored("E");
    EXPECT_EQ(seat.number, " ");
    EXPECT_EQ(DecryptText(seat.name).trimmed(), "");
    EXPECT_EQ(seat.updated, -1);

    grid.setCurrentCell(4, PlayerEntry::kNameColumn);
    prompts().answerInput(QString("Ann Smith"));
    entry.flePlayers_KeyDown(13);
    seat = stored("W");
    EXPECT_EQ(seat.number, "100014");
    EXPECT_EQ(DecryptText(seat.name).trimmed(), "Ann Smith");
}

TEST_F(PlayerGrid, ASeatOfNoSectionIsRefusedAndNothingIsStored) {
    grid.item(1, 1)->setText("Q1-N");
    SetGridLineKey(&grid, 1, 1, {7, 1}); // no section of the table has ID 7
    grid.setCurrentCell(1, PlayerEntry::kNumberColumn);
    prompts().answerMessage(PromptResult::Ok);
    entry.flePlayers_KeyDown(46);
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages().front().icon, PromptIcon::Exclamation);
    EXPECT_EQ(stored("N").number, "100011");
    // The grid shows what is stored, not what was refused.
    EXPECT_EQ(cell(1, 2), "100011");
    EXPECT_EQ(cell(1, 3), "Old name");
    EXPECT_TRUE(programLog().filter("(manual correction)").isEmpty());
    EXPECT_TRUE(followUps.calls.isEmpty());
}

TEST_F(PlayerGrid, AStorageFailureFromTheNameBoxGoesToTheErrorBox) {
    OpenSession.SessionDatabase.execute(R"(DROP TABLE "PlayerNumbers")");
    grid.setCurrentCell(1, PlayerEntry::kNameColumn);
    prompts().answerInput(QString("Ann"));
    prompts().answerMessage(PromptResult::Yes); // the error box: go on
    entry.flePlayers_DblClick();
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages().front().icon, PromptIcon::Critical);
    EXPECT_EQ(cell(1, 3), "Old name");
}

// The scoring program holds the session's write lock: the entry waits for it as the window
// waits (the window's timers run, the main loop's tick does not), and when the lock outlasts the
// wait the director is told to try again, nothing is stored, and no box offers to end the
// program. Once the lock is let go inside the wait, the entry is stored.
TEST_F(PlayerGrid, AnEntryUnderTheScoringProgramsLockWaitsAsTheWindowAndSaysToTryAgain) {
    db::Database scoringProgram = OpenSession.SessionDatabase.openAgain();
    auto writing = std::make_unique<db::Transaction>(scoringProgram);
    {
        const db::LockWait::Limit shortWait(OpenSession.SessionDatabase, 30); // the wait, shortened
        prompts().answerMessage(PromptResult::Ok);
        enterNumber(1, "4711");
    }
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages().front().text,
              "The scoring program is writing to the session file at the moment. Nothing has "
              "been changed; please try again in a moment.");
    EXPECT_EQ(prompts().messages().front().buttons, PromptButtons::Ok);
    EXPECT_EQ(programEndCount(), 0);
    EXPECT_EQ(stored("N").number, "100011");
    EXPECT_EQ(cell(1, 2), "100011");

    bool tickHeld = false;
    QTimer::singleShot(0, &testScope(), [&] {
        tickHeld = LongStep::ticksHeld();
        writing->commit();
    });
    enterNumber(1, "4711");
    EXPECT_TRUE(tickHeld);
    EXPECT_EQ(stored("N").number, "4711");
}

// Sections whose rows read alike: "A" of two sessions, "a" served as A, and "A" of an orphaned
// section that no session holds. Each row is found by the section ID the grid keeps with it.
class AlikeRows : public Provisioning {
protected:
    AlikeRows() {
        db::Database& db = session(SessionBuilder()
                                       .mitchell(2)
                                       .letter("A")
                                       .mitchell(2)
                                       .letter("A")
                                       .mitchell(2)
                                       .letter("b")
                                       .mitchell(2)
                                       .letter("a")
                                       .playerNumbers());
        db.execute(R"(INSERT INTO "Session" ("ID", "Name", "GUID", "ShowInApp") )"
                   R"(SELECT 2, 'Evening', "GUID" || '2', "ShowInApp" FROM "Session")");
        db.execute(R"(UPDATE "Section" SET "Session"=2 WHERE "ID"=2)");
        db.execute(R"(UPDATE "Section" SET "Session"=99 WHERE "ID"=4)"); // orphaned
        LoadSectionTable();
        FormatPlayersGrid(&grid, 5);
        const QStringList labels = {"A1-N", "A1-N", "b1-N", "a1-N"};
        for (int row = 1; row <= 4; ++row) {
            grid.setItem(row, 1, new QTableWidgetItem(labels[row - 1]));
            SetGridLineKey(&grid, row, 1, {int16_t(row), 1});
            grid.setItem(row, 2, new QTableWidgetItem(QString::number(100000 * row + 11)));
        }
    }

    static QStringList storedNames() {
        QStringList names;
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
            R"(SELECT "Number", "Name" FROM "PlayerNumbers"
               WHERE "Table"=1 AND "Direction"='N' ORDER BY "Section")");
        for (; !rows.eof(); rows.moveNext())
            names << rows[0].toText() + " " + DecryptText(rows[1].toText()).trimmed();
        return names;
    }

    QTableWidget grid;
    RecordedFollowUps followUps;
    PlayerEntry entry{&grid, followUps};
};

TEST_F(AlikeRows, ANameIsStoredInTheSectionOfItsOwnRowOnly) {
    const QStringList before = storedNames();
    ASSERT_EQ(before, (QStringList{"100011 ", "200011 ", "300011 ", "400011 "}));
    for (const int row : {2, 3, 1}) {
        grid.setCurrentCell(row, PlayerEntry::kNameColumn);
        prompts().answerInput(QString("Name %1").arg(row));
        entry.flePlayers_DblClick();
        EXPECT_TRUE(prompts().messages().empty()) << row;
    }
    EXPECT_EQ(storedNames(),
              (QStringList{"100011 Name 1", "200011 Name 2", "300011 Name 3", "400011 "}));

    // The orphaned section is no section of the open session: refused, nothing stored.
    prompts().answerMessage(PromptResult::Ok);
    grid.setCurrentCell(4, PlayerEntry::kNameColumn);
    prompts().answerInput(QString("Name 4"));
    entry.flePlayers_DblClick();
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(storedNames().last(), "400011 ");
    EXPECT_EQ(GridCellText(&grid, 4, PlayerEntry::kNameColumn), "");
}

} // namespace
