// The players grid's entries on a session file, and the results matrix's double click in its
// four orientations.

#include "LogLines.h"
#include "ShellFakes.h"
#include "ShellFixture.h"

#include "common/SectionAppFlags.h"
#include "common/ValueCrypto.h"
#include "link/LinkState.h"
#include "platform/SettingsStore.h"
#include "platform/VbHelpers.h"
#include "session/LiveSessionState.h"
#include "shell/MatrixActions.h"
#include "shell/PlayerEntry.h"

#include <QTableWidget>

using namespace tally;
using namespace tmtest;

namespace {

// The score correction, opened on the IDs recorded in order.
class RecordedCorrection final : public ScoreCorrectionDialog {
public:
    void showForResult(int32_t id, QWidget*) override { ids.push_back(id); }
    std::vector<int32_t> ids;
};

// A seat's row as it stands in the session file. The name is kept as stored, so it must go through
// DecryptText before it is compared.
struct StoredSeat {
    QString number;
    QString name;
    // Reads -1 once an entry has been stored for the seat.
    int updated = 0;
    double timeLog = 0;
};

// Fills the players grid by hand with the four seats of table A1, so that entries can be made in
// it and read back from the session file.
class PlayerGrid : public ShellTest {
protected:
    PlayerGrid() {
        openSession(SessionBuilder().mitchell(2).playerNumbers().client(computer()));
        QTableWidget* grid = c.flePlayers;
        const QStringList labels = {"A1-N", "A1-E", "A1-S", "A1-W"};
        // Row 0 is the header, so the seats take rows 1 to 4.
        grid->setRowCount(labels.size() + 1);
        grid->setColumnCount(5);
        for (int row = 1; row <= labels.size(); ++row) {
            grid->setItem(row, 1, new QTableWidgetItem(labels[row - 1]));
            // The number follows the row: 100011 for A1-N in row 1, up to 100014 for A1-W in row
            // 4.
            grid->setItem(row, 2, new QTableWidgetItem(QString::number(100010 + row)));
            grid->setItem(row, 3, new QTableWidgetItem("Old name"));
        }
        grid->item(3, 2)->setText(""); // A1-S has no number yet
    }

    // A cell that was never filled has no item and reads as empty text.
    QString cell(int row, int column) const {
        const QTableWidgetItem* item = c.flePlayers->item(row, column);
        return item ? item->text() : QString();
    }
    // Reads from the session file and not from the grid, as the two may differ. Section 1, table 1
    // and round 0 are fixed, so only seats of A1 can be asked for.
    static StoredSeat stored(const char* direction) {
        db::Recordset row = OpenSession.SessionDatabase.openForwardOnly(
            R"(SELECT "Number", "Name", "Updated", "TimeLog" FROM "PlayerNumbers"
               WHERE "Section"=1 AND "Table"=1 AND "Direction"=? AND "Round"=0)",
            {QString(direction)});
        return {row["Number"].toText(), row["Name"].toText(), row["Updated"].toInt32(),
                row["TimeLog"].toDouble()};
    }
    // The answer is queued before the double click, since the input box is answered inside that
    // call. An empty optional is no answer at all, which differs from an empty text.
    void enterNumber(int row, const std::optional<QString>& answer) {
        c.flePlayers->setCurrentCell(row, PlayerEntry::kNumberColumn);
        prompts().answerInput(answer);
        window.playerEntry().flePlayers_DblClick();
    }
};

TEST_F(PlayerGrid, NumbersAreShownPlainAndStoredAsTyped) {
    // Shown and stored may differ: 0123 appears as 123 but keeps its leading zero in the file. The
    // highest number here, 2147483647, is the largest a signed 32-bit integer holds and is still
    // accepted.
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
        // The first case empties the name cell, so each case starts with the old name again.
        c.flePlayers->item(1, 3)->setText("Old name");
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
    // One log line for each of the three entries stored so far.
    EXPECT_EQ(logLines("/TMProLog.log").filter("(manual correction)").size(), 3);

    // 0, letters and nothing store nothing.
    for (const std::optional<QString>& ignored :
         {std::optional<QString>("0"), std::optional<QString>("12a"), std::optional<QString>(""),
          std::optional<QString>()}) {
        enterNumber(1, ignored);
        // The number of the last accepted case must still be there; 12a is refused as a whole and
        // not read as 12.
        EXPECT_EQ(stored("N").number, "2147483647");
    }
}

// Answers yes for whatever section is asked about, so the flag never holds back an upload.
class EverySectionInTheApp final : public SectionAppFlags {
public:
    bool showInApp(int) const override { return true; }
};

TEST_F(PlayerGrid, AnEntryIsSentToTheTerminalsAndItsTableToTheApp) {
    ShellFakes fakes{window.services()};
    EverySectionInTheApp inApp;
    const SectionAppFlags::ScopedInstall inAppInstalled(inApp);
    // Publication is switched on and a base station in packet mode is present, so a single entry
    // goes out both ways.
    SettingsStore::save(kSettingsApp, "App", "AppPublication", "yes");
    StationLink.PacketMode = 1;
    StationLink.ServerFound = true;
    enterNumber(2, "77");
    const QString guid = RunningSession.SectionTable[1].GUID;
    // The whole list is compared: one call to the terminals, then one upload for the app, and
    // nothing else. The GUID belongs to the session built for this test, so it is read and not
    // written out.
    EXPECT_EQ(fakes.calls, (QStringList{"sendUpdatedPlayerNames(1)",
                                        "uploadPlayers(manual entry: " + guid + ",1,1)"}));
}

TEST_F(PlayerGrid, TheCursorMovesToTheNextRowWithoutANumber) {
    // Row 2 already has a number, 100012, so the cursor passes it and stops at row 3, which has
    // none.
    enterNumber(1, "42");
    EXPECT_EQ(c.flePlayers->currentRow(), 3);
    EXPECT_EQ(c.flePlayers->currentColumn(), 2);
    // Row 3 is still without a number, but the search does not start again from the top.
    enterNumber(4, "43"); // the last row stays
    EXPECT_EQ(c.flePlayers->currentRow(), 4);
}

TEST_F(PlayerGrid, ATooHighNumberIsRefusedWithItsMessageAndLogLine) {
    prompts().answerMessage(PromptResult::Ok);
    // Eleven digits are beyond 2147483647, so the conversion overflows, which is error 6 in the
    // log line below.
    enterNumber(1, "99999999999");
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages().front().text,
              "Invalid or too high number. Please enter a correct player number.");
    EXPECT_EQ(logLines("/ErrLog.log"),
              QStringList{"EnterPlayerNumber error; ErrNr=6; ErrDesc=Overflow"});
    // The refusal comes before anything is stored: the seat keeps the number it had.
    EXPECT_EQ(stored("N").number, "100011");
}

TEST_F(PlayerGrid, DeleteStoresBlanksAndANameIsStoredWithTheNumberOfItsRow) {
    c.flePlayers->setCurrentCell(2, PlayerEntry::kNameColumn);
    // 46 is the Delete key. Pressed in the name column, it clears both the number and the name and
    // moves the cursor to the number column.
    window.playerEntry().flePlayers_KeyDown(46);
    EXPECT_EQ(cell(2, 2), "");
    EXPECT_EQ(cell(2, 3), "");
    EXPECT_EQ(c.flePlayers->currentColumn(), PlayerEntry::kNumberColumn);
    StoredSeat seat = stored("E");
    // A cleared number is stored as one blank, not as empty text.
    EXPECT_EQ(seat.number, " ");
    // Even a blank name is stored encrypted, so it is decrypted and trimmed before the comparison.
    EXPECT_EQ(DecryptText(seat.name).trimmed(), "");
    EXPECT_EQ(seat.updated, -1);

    c.flePlayers->setCurrentCell(4, PlayerEntry::kNameColumn);
    prompts().answerInput(QString("Ann Smith"));
    // 13 is the Enter key, which opens the input box for the name.
    window.playerEntry().flePlayers_KeyDown(13);
    seat = stored("W");
    // The name entry also writes the number shown in its row, 100010 + 4 for A1-W.
    EXPECT_EQ(seat.number, "100014");
    EXPECT_EQ(DecryptText(seat.name).trimmed(), "Ann Smith");
}

TEST_F(PlayerGrid, ASeatOfNoSectionIsRefusedAndNothingIsStored) {
    // The session has no section Q, while table 1 and direction N do exist in section A. A lookup
    // that ignored the letter would overwrite A1-N, which is why that seat is checked below.
    c.flePlayers->item(1, 1)->setText("Q1-N");
    c.flePlayers->setCurrentCell(1, PlayerEntry::kNumberColumn);
    prompts().answerMessage(PromptResult::Ok);
    window.playerEntry().flePlayers_KeyDown(46);
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages().front().icon, PromptIcon::Exclamation);
    EXPECT_EQ(stored("N").number, "100011");
    EXPECT_TRUE(logLines("/TMProLog.log").filter("(manual correction)").isEmpty());
}

TEST_F(PlayerGrid, AStorageFailureFromTheNameBoxGoesToTheErrorBox) {
    // Without its table the entry cannot be stored, so the failure arises after the name has been
    // typed.
    OpenSession.SessionDatabase.execute(R"(DROP TABLE "PlayerNumbers")");
    c.flePlayers->setCurrentCell(1, PlayerEntry::kNameColumn);
    prompts().answerInput(QString("Ann"));
    prompts().answerMessage(PromptResult::Yes); // the error box: go on
    window.playerEntry().flePlayers_DblClick();
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages().front().icon, PromptIcon::Critical);
}

// Orientations 0 and 1 look a result up by the cell's position, 2 and 3 by the headers. With "Pair
// A3" and "Board 5", letter A leads to section 1, and 3 and 5 complete the key {1, 3, 5}, which
// holds 13. In orientation 3 the board is in the row header and the section in the column header.
TEST(MatrixDoubleClick, OpensTheResultOfTheCellInEveryOrientation) {
    // Section A's link number leads to section ID 1.
    RunningSession.SectionTable[1].Letter = "A";
    RunningSession.SectionTable[1].SectionCode = 1;
    RecordedViews views;
    views.cellIds[{2, 1}] = 11; // orientation 0: (column, row)
    views.cellIds[{1, 2}] = 12; // orientation 1: (row, column)
    views.sectionCellIds[{1, 3, 5}] = 13;
    QTableWidget grid(3, 3);
    // The grid owns its items, and setting a new one deletes the one it replaces.
    const auto put = [&grid](int row, int column, const QString& text) {
        grid.setItem(row, column, new QTableWidgetItem(text));
    };
    // An id of 0 means that the cell leads to no result.
    const struct Case {
        int orientation;
        int row;
        int column;
        QString rowHeader;    // column 0 of the row
        QString columnHeader; // row 0 of the column
        int32_t id;
    } cases[] = {
        {0, 1, 2, "", "", 11},
        {1, 1, 2, "", "", 12},
        {2, 1, 2, "Pair A3", "Board 5", 13},
        {3, 1, 2, "Board 5", "Table A3", 13},
        {2, 1, 2, "Pair B3", "Board 5", 0},  // no such section
        {3, 1, 2, "Board 6", "Table A3", 0}, // an empty cell
        {0, 0, 2, "", "", 0},                // a header cell
        {2, 2, 0, "Pair A3", "", 0},
    };
    for (const Case& test : cases) {
        // Both headers are written for each case, even when empty, so no text from an earlier case
        // is read.
        put(test.row, 0, test.rowHeader);
        put(0, test.column, test.columnHeader);
        EXPECT_EQ(
            MatrixActions::ResultIdOfCell(views, grid, test.orientation, test.row, test.column),
            test.id)
            << test.orientation << " " << test.rowHeader.toStdString() << "/"
            << test.columnHeader.toStdString();
    }

    RecordedCorrection correction;
    ShellServices services;
    const ScopedService viewsSet(services.views, views);
    const ScopedService correctionSet(services.scoreCorrection, correction);
    MatrixActions actions(&grid, nullptr, services);
    // Selects orientation 1, so the double click looks up (row, column).
    SettingsStore::save(kSettingsApp, "Settings", "ResultMatrix", "1");
    grid.setCurrentCell(1, 2);
    actions.fleMatrix_DblClick();
    // Cell (2, 2) has no ID in the views, so the second double click opens nothing and 12 stays
    // the only entry.
    grid.setCurrentCell(2, 2);
    actions.fleMatrix_DblClick();
    EXPECT_EQ(correction.ids, std::vector<int32_t>{12});
}

} // namespace
