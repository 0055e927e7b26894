/*
 * Tests the two raw table editors on a real session database: frmDataEditor, which edits the rows
 * of a chosen table, and frmEditDatabase, which shows the movement. The fixture opens a session
 * with two sections and one received result; the tests then find the widgets by object name and
 * edit through the grid's model. Results are read back from that model and through
 * OpenSession.SessionDatabase, a connection apart from the editor's own, so an edit counts once it
 * is in the database. Message boxes are answered in advance through tmtest::prompts().
 */
#include "database/RawTableEditors.h"

#include "OpenSessionFixture.h"
#include "database/RawTableEditorModel.h"
#include "fixtures/FaultyDisk.h"
#include "platform/SettingsStore.h"
#include "platform/VbHelpers.h"
#include "support/TestHarness.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <tuple>

using namespace tally;
using namespace tally::db;
using namespace std::chrono_literals;

namespace {

// Both the object name and the widget type must match. A miss records a failure with the name and
// returns null.
template <typename T> T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(name);
    EXPECT_TRUE(found) << name;
    return found;
}

QStringList comboItems(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Looks the column up by its header text and returns the display text, so a date comes back as the
// grid formats it. An unknown column fails the test and yields an empty string.
QString cell(QAbstractItemModel* model, int row, const QString& column) {
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == column)
            return model->index(row, c).data().toString();
    }
    ADD_FAILURE() << "no column " << column.toStdString();
    return {};
}

// Returns -1 for an unknown column without recording a failure, unlike cell().
int columnOf(QAbstractItemModel* model, const QString& column) {
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == column)
            return c;
    }
    return -1;
}

// Section, table and round of every row of the grid, in its order.
std::vector<std::array<int, 3>> movementOrder(QAbstractItemModel* model) {
    // Arrays compare element by element, so the result can be checked with a plain is_sorted for
    // the order section, table, round.
    std::vector<std::array<int, 3>> rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows.push_back({cell(model, r, "Section").toInt(), cell(model, r, "Table").toInt(),
                        cell(model, r, "Round").toInt()});
    return rows;
}

class RawTableEditors : public tmtest::OpenSessionTest {
protected:
    void SetUp() override {
        openSession(
            tmtest::SessionBuilder().mitchell(3).mitchell(2).property("Session", 10, "Club pairs"));
        // The date is stored as a day serial number, and ID is left out so that the database
        // assigns it.
        OpenSession.SessionDatabase.execute(
            R"(INSERT INTO "ReceivedData" ("Section", "Table", "Round", "Board", "Contract", )"
            R"("Erased", "DateLog") VALUES (1, 1, 1, 1, '3 NT', 0, ?))",
            {DateSerialOf(QDate(2026, 12, 14))});
    }
    void choose(frmDataEditor& editor, const QString& table) {
        auto* tables = child<QComboBox>(editor, "cboTabel");
        // findText gives -1 for an unknown name, which clears the selection instead of choosing a
        // table.
        tables->setCurrentIndex(tables->findText(table));
    }
};

} // namespace

TEST_F(RawTableEditors, TheDataEditorOffersTheSessionTablesOnly) {
    frmDataEditor editor;
    EXPECT_EQ(editor.windowTitle(), "Database editor");
    EXPECT_EQ(child<QLabel>(editor, "lblTabel")->text(), "&Table:");
    // The system table has to exist, or its absence from the list below would not show that the
    // editor filters it out.
    ASSERT_TRUE(OpenSession.SessionDatabase.hasTable("MSysDbProperties"));
    const QStringList tables = comboItems(child<QComboBox>(editor, "cboTabel"));
    EXPECT_EQ(tables, QStringList({"BiddingData", "Clients", "PlayData", "PlayerNumbers",
                                   "ReceivedData", "RoundData", "Section", "Tables"}));
    EXPECT_EQ(child<QComboBox>(editor, "cboTabel")->currentIndex(), -1);
    // The editor itself is never shown here, so isVisible would be false in any case; isHidden
    // tells whether the grid was hidden on its own account.
    EXPECT_TRUE(child<QTableView>(editor, "TDBGrid1")->isHidden());
}

TEST_F(RawTableEditors, ChoosingATableShowsAndEditsItsRows) {
    frmDataEditor editor;
    auto* grid = child<QTableView>(editor, "TDBGrid1");
    choose(editor, "Section");
    EXPECT_FALSE(grid->isHidden());
    // The pointer is fetched once and used after later choices too, so the editor has to keep one
    // model and reload it for each table.
    QAbstractItemModel* rows = grid->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(cell(rows, 1, "Letter"), "B");

    const int letter = columnOf(rows, "Letter");
    EXPECT_TRUE(rows->setData(rows->index(1, letter), "BB"));
    EXPECT_EQ(OpenSession.SessionDatabase.lookup(R"(SELECT "Letter" FROM "Section" WHERE "ID"=2)")
                  .toText(),
              "BB");

    // Values the field cannot take are refused with a message; the stored value stays.
    choose(editor, "Tables");
    const int status = columnOf(rows, "Status");
    // "abc" is not a number, which gives type mismatch (13); 70000 is beyond a 16-bit integer's
    // 32767, which gives overflow (6).
    const struct {
        const char* typed;
        const char* message;
    } refused[] = {{"abc", "Error: 13"}, {"70000", "Error: 6"}};
    for (const auto& r : refused) {
        // The box comes up inside setData, so its answer must be queued before the edit.
        tmtest::prompts().answerMessage(PromptResult::Ok);
        EXPECT_FALSE(rows->setData(rows->index(0, status), r.typed));
        EXPECT_TRUE(tmtest::prompts().messages().back().text.startsWith(r.message))
            << tmtest::prompts().messages().back().text.toStdString();
    }
    choose(editor, "Section");
    tmtest::prompts().answerMessage(PromptResult::Ok);
    EXPECT_FALSE(rows->setData(rows->index(0, letter), "TOOLONG")); // Text 3
    EXPECT_EQ(cell(rows, 0, "Letter"), "A");
    EXPECT_EQ(OpenSession.SessionDatabase.lookup(R"(SELECT "Letter" FROM "Section" WHERE "ID"=1)")
                  .toText(),
              "A");
    // The sum runs over the whole table, so a refused value written to another row would show as
    // well.
    EXPECT_EQ(OpenSession.SessionDatabase.lookup(R"(SELECT SUM("Status") FROM "Tables")").toInt32(),
              0);

    // Booleans are check boxes, dates in the user's format; AutoNumbers are read-only.
    choose(editor, "ReceivedData");
    const int erased = columnOf(rows, "Erased");
    const int dateLog = columnOf(rows, "DateLog");
    EXPECT_EQ(rows->index(0, erased).data(Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_TRUE(rows->setData(rows->index(0, erased), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(cell(rows, 0, "DateLog"), "12/14/26");
    // The text is read month first: 1/2/2027 is January 2, as the stored serial confirms below.
    EXPECT_TRUE(rows->setData(rows->index(0, dateLog), "1/2/2027"));
    EXPECT_FALSE(rows->flags(rows->index(0, columnOf(rows, "ID"))) & Qt::ItemIsEditable);
    Recordset stored =
        OpenSession.SessionDatabase.openForwardOnly(R"(SELECT * FROM "ReceivedData")");
    // True is stored as -1, the Visual Basic value, not as 1.
    EXPECT_EQ(stored["Erased"].variant().toInt(), -1);
    EXPECT_EQ(stored["DateLog"].toDouble(), DateSerialOf(QDate(2027, 1, 2)));
    EXPECT_EQ(cell(rows, 0, "DateLog"), "1/2/27");
}

TEST_F(RawTableEditors, ClosingStoresTheSizeAndClosesTheConnection) {
    {
        frmDataEditor editor;
        editor.show();
        choose(editor, "Section");
        editor.resize(900, 700);
        child<QPushButton>(editor, "cmdClose")->click();
        // The dialog object is still alive here, so the rows are released by closing, not by the
        // destructor.
        EXPECT_EQ(editor.model()->rowCount(), 0);
        EXPECT_EQ(editor.result(), QDialog::Rejected);
    }
    // Sizes are stored in twips, 15 to the pixel: 900 * 15 = 13500 and 700 * 15 = 10500.
    EXPECT_EQ(SettingsStore::get("WTCP", "frmSize", "WindowSizeWidth_frmDataEditor"), "13500");
    EXPECT_EQ(SettingsStore::get("WTCP", "frmSize", "WindowSizeHeight_\"frmDataEditor"), "10500");
    frmDataEditor again;
    again.show();
    EXPECT_EQ(again.size(), QSize(900, 700));
    // 624 + 260 = 884, which is the restored width of 900 less 16 pixels of margin.
    EXPECT_EQ(child<QTableView>(again, "TDBGrid1")->width(), 624 + 260);
}

// An editor destroyed while open (its owner going first) closes its connection while it is
// whole: on a slow disk the close waits in a loop that delivers the window's events.
TEST_F(RawTableEditors, AnEditorDestroyedOpenClosesItsConnectionWhileWhole) {
    tmtest::FaultyDisk disk;
    const std::function<std::unique_ptr<QDialog>()> editors[] = {
        [this] {
            auto editor = std::make_unique<frmDataEditor>();
            editor->show();
            choose(*editor, "Section");
            return std::unique_ptr<QDialog>(std::move(editor));
        },
        [] {
            auto editor = std::make_unique<frmEditDatabase>();
            PrepareMovementEditor(*editor);
            editor->show();
            return std::unique_ptr<QDialog>(std::move(editor));
        },
    };
    for (const auto& open : editors) {
        std::unique_ptr<QDialog> editor = open();
        // The name is taken while the database is open, as the path is needed to reopen it at the
        // end of the pass.
        const QString path = OpenSession.SessionDatabase.name();
        // The editor's connection is the file's last: its close copies the log and syncs.
        OpenSession.SessionDatabase.close();
        disk.slowSyncs(50ms);
        // The resize and the update leave events waiting for the window, so the slow close has
        // something to deliver while the editor is being destroyed.
        editor->resize(700, 500);
        editor->update();
        editor.reset();
        disk.slowSyncs(0ms);
        // The engine removes the log when the last connection closes properly, so a log still
        // there would mean the editor's connection was not closed.
        EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
        OpenSession.SessionDatabase = Database::open(path);
    }
}

TEST_F(RawTableEditors, TheMovementEditorSortsByTableOrByRound) {
    frmEditDatabase editor;
    PrepareMovementEditor(editor);
    EXPECT_EQ(editor.windowTitle(), "Edit movement");
    QAbstractItemModel* rows = child<QTableView>(editor, "TDBGrid1")->model();
    auto byTable = movementOrder(rows);
    ASSERT_EQ(byTable.size(), 9u + 2u);
    EXPECT_TRUE(std::is_sorted(byTable.begin(), byTable.end()));

    editor.sortOption(1)->click();
    EXPECT_EQ(editor.sortOption(1)->text(), "Sort by &round");
    auto byRound = movementOrder(rows);
    // Swaps the last two keys, so the expected order is section, round, table.
    EXPECT_TRUE(std::is_sorted(byRound.begin(), byRound.end(), [](const auto& a, const auto& b) {
        return std::tie(a[0], a[2], a[1]) < std::tie(b[0], b[2], b[1]);
    }));
    // Shows that the click changed the order; sorting back afterwards proves that no row was lost
    // or doubled.
    EXPECT_NE(byRound, byTable);
    std::sort(byRound.begin(), byRound.end());
    EXPECT_EQ(byRound, byTable);
}

TEST_F(RawTableEditors, TheMovementGridFollowsTheWindowDownToNothing) {
    frmEditDatabase editor;
    PrepareMovementEditor(editor);
    editor.show();
    auto* grid = child<QTableView>(editor, "TDBGrid1");
    editor.resize(800, 600);
    EXPECT_EQ(grid->size(), QSize(800 - 16, 600 - 58));
    // Smaller than the margins: 12 - 16 and 50 - 58 are both negative, and the grid has to stop at
    // zero.
    editor.resize(12, 50);
    EXPECT_EQ(grid->size(), QSize(0, 0));
    child<QPushButton>(editor, "cmdClose")->click();
    EXPECT_EQ(editor.model()->rowCount(), 0);
}
