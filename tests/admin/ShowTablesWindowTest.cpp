// The tables window over the simulated base station. Section A has ID and link number 1.

#include "admin/ShowTablesWindow.h"

#include "AdminFixture.h"
#include "database/SessionHandle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

// Adds to the administration fixture a shortcut to the window's list and short forms for selecting
// rows and queueing answers.
class ShowTables : public tmtest::Admin {
protected:
    // Also remembers the list of the newest window, so list() and selectAll() may be used only
    // after this call and while the returned window is alive.
    std::unique_ptr<frmShowTables> window() {
        auto shown = std::make_unique<frmShowTables>();
        m_list = shown->findChild<QTreeWidget*>("lvwTafels");
        return shown;
    }
    QTreeWidget& list() { return *m_list; }
    void selectAll() { list().selectAll(); }
    void answer(PromptResult result) { tmtest::prompts().answerMessage(result); }

private:
    QTreeWidget* m_list = nullptr;
};

// Tables 1 to 4 have log states 0 to 3 and must show pictures 2, 0, 1 and 1. Picture 0 goes with
// the text "error", which appears both for state 1 and for table 5, whose state is refused.
TEST_F(ShowTables, TheStatusColumnShowsTheLogStateOrError) {
    useByteProtocol();
    holdTable(1, 1, 0);
    holdTable(1, 2, 1);
    holdTable(1, 3, 2);
    holdTable(1, 4, 3);
    holdTable(1, 5, 0);
    // Lets the first four requests for a state through, so that the fifth meets the refusal.
    injectAfterCommand(10, 4, refusal(10)); // table 5 is not found when its state is asked
    const auto shown = window();
    ASSERT_EQ(list().topLevelItemCount(), 5);
    const int pictures[] = {2, 0, 1, 1, 0};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QTreeWidgetItem* item = list().topLevelItem(i);
        EXPECT_EQ(item->data(3, Qt::UserRole + 1).toInt(), pictures[i]);
        EXPECT_EQ(item->text(3), pictures[i] ? "" : "error");
        EXPECT_EQ(item->text(0), "A");
        EXPECT_EQ(item->text(1), QString::number(i + 1));
    }
    EXPECT_EQ(shown->findChild<QLabel*>("lblTables")->text(), "5");
}

// Every column shown has room for its header, "Mode" is not shown at all; in a larger font too.
TEST_F(ShowTables, EveryHeaderShowsWhole) {
    useByteProtocol();
    holdTable(1, 12, 0);
    const QFont original = QApplication::font();
    // 0 stands for the font as it is, 14 for a larger one.
    for (const int points : {0, 14}) {
        SCOPED_TRACE(points);
        if (points > 0) {
            QFont large = QApplication::font();
            large.setPointSize(points);
            // Set before the window is built, so that its columns are sized with the larger font.
            QApplication::setFont(large);
        }
        const auto shown = window();
        shown->show();
        // Lets the window finish its layout; the column widths are measured only after that.
        QCoreApplication::processEvents();
        const QHeaderView* header = list().header();
        EXPECT_TRUE(list().isColumnHidden(2));
        for (const int column : {0, 1, 3})
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
                << list().headerItem()->text(column).toStdString();
    }
    // The font belongs to the whole application and would otherwise stay large for later tests.
    // The checks above are EXPECTs, which do not leave the test, so this line is reached even when
    // one fails.
    QApplication::setFont(original);
}

TEST_F(ShowTables, LogOffReportsEachAnswerAndWritesOnlyTablesOfTheMainList) {
    open(SessionBuilder().mitchell(4));
    for (int table = 1; table <= 4; ++table) {
        holdTable(1, table, 2);
        station().tables()[{1, table}].loggedOn = true;
    }
    station().tables()[{1, 3}].loggedOn = false;
    // Every row starts at 1, so a 2 found later can only come from the log-off.
    OpenSession.SessionDatabase.execute(R"(UPDATE "Tables" SET "LogOnOff" = 1)", {});
    // Only tables 1 and 3 are in the main list, so only their rows may be written.
    tablesLists.mainKeys = {"1-1", "1-3"};
    const auto shown = window();
    selectAll();
    // Table 2 vanishes before it is logged off, table 4 is answered with a code of its own.
    station().tables().erase({1, 2});
    // The command for the vanished table 2 counts as well, so after three commands the refusal
    // falls on table 4.
    injectAfterCommand(11, 3, refusal(19));
    answer(PromptResult::Yes);
    shown->logOffOrDeleteTables(false);
    ASSERT_EQ(windows.reports.size(), 1);
    EXPECT_EQ(windows.reports[0],
              "Logging off section A - table 1: OK\r\n"
              "Logging off section A - table 2: Failed. Table not found in server\r\n"
              "Logging off section A - table 3: OK (the table was not logged on)\r\n"
              "Logging off section A - table 4: failed( Error:19)\r\n");
    EXPECT_EQ(field(1, 1, "LogOnOff").toInt16(), 2);
    // Not logged on is where the log-off leads: the row says so.
    EXPECT_EQ(field(1, 3, "LogOnOff").toInt16(), 2);
    // The keys are places in the main list counted from 1: table 3, the second key there, appears
    // as 2.
    EXPECT_EQ(tablesLists.shownStates, (std::map<int, int16_t>{{1, 2}, {2, 2}}));
    // Table 3 was not logged on and gets no line of its own, so table 1's is still the last.
    EXPECT_EQ(logLines("TMProLog.log").last(), "Section A - table 1 logged off from server");
    EXPECT_THAT(windows.refills, testing::ElementsAre(false));
    EXPECT_EQ(list().topLevelItemCount(), 3); // read again
}

// The station is emptied and the report is the same in both passes. Only with a session do the
// rows change, Status from 1 to 0 and LogOnOff from 1 to 2.
TEST_F(ShowTables, DeleteWritesTheRowsOnlyWithASession) {
    for (const bool withSession : {true, false}) {
        SCOPED_TRACE(withSession);
        useStation({});
        open(SessionBuilder().mitchell(2));
        OpenSession.SessionDatabase.execute(R"(UPDATE "Tables" SET "Status" = 1, "LogOnOff" = 1)",
                                            {});
        // Changed after the database is opened, so the rows can still be read in the pass that
        // counts as having no session.
        OpenSession.SessionOpen = withSession;
        holdTable(1, 1);
        holdTable(1, 2);
        const auto shown = window();
        selectAll();
        answer(PromptResult::Yes);
        shown->logOffOrDeleteTables(true);
        EXPECT_TRUE(station().tables().empty());
        EXPECT_EQ(windows.reports.last(), "Deleting section A - table 1: OK\r\n"
                                          "Deleting section A - table 2: OK\r\n");
        EXPECT_EQ(field(1, 2, "Status").toInt16(), withSession ? 0 : 1);
        EXPECT_EQ(field(1, 2, "LogOnOff").toInt16(), withSession ? 2 : 1);
        EXPECT_EQ(shown->findChild<QPushButton*>("cmdServerRecovery")->isEnabled(), withSession);
        EXPECT_EQ(list().isHidden(), withSession);
    }
}

// Firmware "1.2.7" counts as second generation and "a2.1" does not. The method is called directly,
// so it also runs where the button is hidden; there it ends with a box of its own that needs a
// second answer.
TEST_F(ShowTables, ResetIsOfferedOnlyToSecondGenerationStations) {
    for (const char* firmware : {"1.2.7", "a2.1"}) {
        SCOPED_TRACE(firmware);
        sim::StationOptions options;
        options.firmware = firmware;
        useStation(options);
        open(SessionBuilder().mitchell(2));
        holdTable(1, 1);
        const bool secondGeneration = QString(firmware) == "1.2.7";
        const auto shown = window();
        EXPECT_EQ(!shown->findChild<QPushButton*>("cmdResetTallymaker")->isHidden(),
                  secondGeneration);
        answer(PromptResult::Yes);
        if (!secondGeneration)
            answer(PromptResult::Ok);
        shown->resetOrUpdateTables(false);
        const auto& asked = tmtest::prompts().messages();
        EXPECT_EQ(asked.back().text.startsWith("Settings for Tallymaker Pro have been updated"),
                  !secondGeneration);
        // Removes this pass's messages, so that the last one seen in the next pass is its own.
        tmtest::prompts().clear();
    }
}

TEST_F(ShowTables, RetrieveSaysAllWasSavedOnlyWhenEveryTableWasStored) {
    open(SessionBuilder().mitchell(3));
    for (const int table : {1, 2})
        holdRound(1, table, 1, table, 3, {1}, {{1, {"PASS", {}, {}, {}, "N"}, table}});
    const auto shown = window();
    selectAll();
    answer(PromptResult::Yes);
    answer(PromptResult::Ok);
    shown->retrieveScores();
    EXPECT_EQ(tmtest::prompts().messages().back().text,
              "The results have been retrieved and saved in the session file.");
    EXPECT_TRUE(windows.reports.isEmpty());

    // The success message of the first retrieval would otherwise be found by the loop below and
    // fail it.
    tmtest::prompts().clear();
    // Three of command 16 pass before the port goes, which places the failure within the reading
    // of table 2.
    injectAfterCommand(16, 3, {sim::FaultKind::PortGone, 1});
    answer(PromptResult::Yes);
    answer(PromptResult::Ok); // the read error of table 2
    shown->retrieveScores();
    for (const MessageRequest& message : tmtest::prompts().messages())
        EXPECT_FALSE(message.text.startsWith("The results have been retrieved"));
    ASSERT_EQ(windows.reports.size(), 1);
    EXPECT_TRUE(windows.reports[0].endsWith("\r\nSection A - table 2: failed\r\n"));
}

// No table is held, so the list is empty from the start. The session flag alone then decides
// whether the list is hidden and whether recovery and retrieval are enabled.
TEST_F(ShowTables, AnEmptyStationHidesTheListAndOffersRecoveryOnlyWithASession) {
    for (const bool withSession : {true, false}) {
        SCOPED_TRACE(withSession);
        OpenSession.SessionOpen = withSession;
        const auto shown = window();
        EXPECT_EQ(shown->findChild<QLabel*>("lblTables")->text(), "0");
        EXPECT_EQ(shown->findChild<QPushButton*>("cmdServerRecovery")->isEnabled(), withSession);
        EXPECT_EQ(shown->findChild<QPushButton*>("cmdRetrieveScores")->isEnabled(), withSession);
        EXPECT_EQ(list().isHidden(), withSession);
    }
}

TEST_F(ShowTables, ControlASelectsEveryRowAndControlShiftADoesNot) {
    holdTable(1, 1);
    holdTable(1, 2);
    const auto shown = window();
    // The selection is made on the key's release, so the events sent straight to the list are
    // releases without a press.
    QKeyEvent withShift(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(&list(), &withShift);
    EXPECT_TRUE(list().selectedItems().isEmpty());
    QKeyEvent control(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(&list(), &control);
    EXPECT_EQ(list().selectedItems().size(), 2);

    // The window sees the key whichever of its controls has the focus.
    for (QPushButton* button : shown->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Clears what the previous button's keys selected; otherwise a button that ignored them
        // would still pass.
        list().clearSelection();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, "a");
        // sendEvent delivers at once and does not take ownership, so the events can live on the
        // stack.
        QCoreApplication::sendEvent(button, &press);
        QCoreApplication::sendEvent(button, &release);
        EXPECT_EQ(list().selectedItems().size(), 2);
    }
}

} // namespace
