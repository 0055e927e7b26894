#include "ShellFixture.h"

#include "appserver/AppServerFixture.h"
#include "appserver/AppServerStandIn.h"
#include "appserver/QueuedAppPublication.h"
#include "support/AppServerSettings.h"

#include "admin/RegionSelectionDialog.h"
#include "common/ProgramState.h"
#include "common/ResultColumns.h"
#include "common/Settings.h"
#include "link/LinkState.h"
#include "platform/SettingsStore.h"
#include "session/ReadPassServices.h"
#include "session/ReceivedResults.h"
#include "session/intake/ReadPass.h"
#include "session/intake/RecordHandlers.h"
#include "session/intake/RecordKind.h"
#include "database/SessionOpen.h"
#include "session/LiveSessionState.h"
#include "session/SectionTable.h"
#include "shell/MainWindow.h"
#include "shell/MainLoop.h"
#include "shell/MainWindowSessionViews.h"
#include "shell/SessionWork.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDialog>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

using namespace tally;
using namespace tmtest;

namespace {

// The main window with its own views, the base station in-process on its port.
class SessionViewsWiring : public ShellTest {
protected:
    SessionViewsWiring() {
        StationLink.PacketMode = 1;
        StationLink.ServerFirmwareText = "1.2.7";
        StationLink.ServerFound = true;
        ProgramStatus.ServerConnected = true;
    }
    // The players grid's rows from row 1, "label|number|name" each.
    QStringList playerRows() const {
        QStringList rows;
        for (int row = 1; row < c.flePlayers->rowCount(); ++row) {
            QStringList cells;
            for (int column = 1; column <= 3; ++column) {
                const QTableWidgetItem* item = c.flePlayers->item(row, column);
                cells << (item ? item->text() : QString());
            }
            rows << cells.join('|');
        }
        return rows;
    }
    // The list's layout and scroll range, which the view sets from a timer.
    static void settle() {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }

    StationOnPort line;
    MainWindowSessionViews displays{window};
    const ScopedService<SessionViews> m_displaysSet{window.services().views, displays};
};

// A result the read pass stored reaches the main window's list when the pass ends.
TEST_F(SessionViewsWiring, TheEndOfAReadPassShowsWhatItStored) {
    openSession(SessionBuilder().mitchell(2));
    displays.fillReceivedDataList();
    ASSERT_EQ(c.lvwReceivedData->topLevelItemCount(), 0);

    ReceivedResult result;
    result.Section = SectionId{1};
    result.Table = 1;
    result.Round = 1;
    result.Board = 1;
    result.Contract = "4 S";
    result.Result = "=";
    result.Direction = "N";
    StoreReceivedResult(result);
    ReadPassViews::current().formatMonitorGrids();
    ReadPassViews::current().refreshResultDisplays();
    EXPECT_EQ(c.lvwReceivedData->topLevelItemCount(), 1);
}

// The main window's views with the program's app publication, whose uploads go to a stand-in
// of the app server, for the steps a kill after the record's commit left undone.
class NextOpen : public SessionViewsWiring, public ::testing::WithParamInterface<ShownAgainBy> {
protected:
    NextOpen() { PublishToStandIn(server); }

    // A record whose handler defers a step shown again that way, and what shows the step.
    struct Scenario {
        Bytes record;
        std::function<bool()> shown;
        bool publishedToApp = false;
    };
    // A new way of showing a step again has no case here: the switch warns, the test fails.
    std::optional<Scenario> scenarioOf(ShownAgainBy by) {
        using S = Scenario;
        switch (by) {
        case ShownAgainBy::ResultViewsAtOpen:
            return S{kResult, [this] { return c.lvwReceivedData->topLevelItemCount() == 1; }};
        case ShownAgainBy::TablesListsAtOpen:
            return S{{5, 0x00, 0}, [this] {
                        const QTreeWidgetItem* table = tableFive();
                        return table && !table->icon(4).isNull();
                    }};
        case ShownAgainBy::FreshPlayState:
            return S{{5, 0x80, 0, 2, 0x0B, 0x02, 0x24}, [] {
                        const TablePlayEntry& state =
                            RunningSession.TablePlayState(SectionId(1), 5);
                        return state.Round == 0 && state.Board == 0 && state.NextItem == 0;
                    }};
        case ShownAgainBy::AppScoresAtOpen:
            // The result's two items (its NS and its EW pair), in one upload to its app session.
            return S{kResult,
                     [this] {
                         const QString session = RunningSession.SectionTable[1].GUID;
                         return uploadedResults() ==
                                QStringList{session + " 3 NS", session + " 3 EW"};
                     },
                     true};
        }
        return std::nullopt;
    }

    const QTreeWidgetItem* tableFive() const {
        for (int i = 0; i < c.lvwTafels->topLevelItemCount(); ++i)
            if (c.lvwTafels->topLevelItem(i)->data(0, kItemKeyRole).toString() == "1-5")
                return c.lvwTafels->topLevelItem(i);
        return nullptr;
    }
    // Every result item the stand-in received, "<session GUID> <board> <side>", in order.
    QStringList uploadedResults() const {
        QStringList items;
        for (const sim::ReceivedRequest& request : server.requests()) {
            if (request.operation != "UpdateBoardResults")
                continue;
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            for (const QJsonValue item : body["Items"].toArray())
                items << body["SessionGUID"].toString() + u' ' + item["BoardNo"].toString() +
                             u' ' + item["PairSide"].toString();
        }
        return items;
    }
    // Until the upload queue has sent everything it holds.
    bool uploadsDone() {
        return EventsUntil(
            [this] { return !publication.queuePending() && !publication.queue()->running(); });
    }

    static inline const Bytes kResult = {5, 0x30, 0, 2, 3, 5, 12, 16, 0, 28, 16, 64 + 37};
    const CertificateFiles certificates =
        MakeCertificates(tempRoot() + "/pki", "server", "127.0.0.1");
    const ScopedEnvironment trust{"TALLYMAKER_EXTRA_CA", certificates.authority};
    sim::AppServerStandIn server{certificates.certificate, certificates.key};
    QueuedAppPublication publication;
    const ScopedService<AppPublication> m_publicationSet{window.services().appPublication,
                                                         publication};
};

// A step that a kill came before, after the record's commit, is shown again by the next open
// from what the record's transaction stored, once: one case for each way the program has of
// showing a step again.
TEST_P(NextOpen, AStepAKillLeftUndoneIsShownAgainByTheNextOpen) {
    const ShownAgainBy by = GetParam();
    const std::optional<Scenario> found = scenarioOf(by);
    ASSERT_TRUE(found) << "no scenario for the rebuild " << int(by);
    const Scenario& scenario = *found;
    QString path = openSession(SessionBuilder().mitchell(5).client(computer()));
    ASSERT_TRUE(uploadsDone());
    if (scenario.publishedToApp) {
        OpenSession.SessionDatabase.execute(R"(UPDATE "Session" SET "ShowInApp"=-1)");
        LoadSectionTable();
    }
    // What the table was playing before the kill.
    RunningSession.TablePlayState(SectionId(1), 5) = {1, 1, 7};
    const IntakeRecord record = ReadIntakeRecord(scenario.record, WireProtocol::Packet);
    RecordOutcome outcome;
    {
        db::Transaction transaction(OpenSession.SessionDatabase);
        outcome = HandlerOf(RecognizeRecord(scenario.record, WireProtocol::Packet))(record);
        transaction.commit();
    }
    ASSERT_EQ(outcome.disposition, RecordDisposition::Stored);
    ASSERT_TRUE(std::any_of(outcome.afterCommit.begin(), outcome.afterCommit.end(),
                            [by](const DeferredAction& step) {
                                return step.shownAgainBy == by;
                            }));
    // Killed: none of the steps after the commit ran. The program starts again.
    settle();
    ASSERT_TRUE(uploadsDone());
    ASSERT_FALSE(scenario.shown());
    CloseSessionDatabase();
    ContinueSession(path);
    ASSERT_TRUE(OpenSession.SessionOpen);
    settle();
    ASSERT_TRUE(uploadsDone());
    EXPECT_TRUE(scenario.shown());

    // Shown once: an open after that has nothing more to catch up.
    CloseSessionDatabase();
    ContinueSession(path);
    ASSERT_TRUE(OpenSession.SessionOpen);
    EXPECT_FALSE(publication.queuePending());
    settle();
    EXPECT_TRUE(scenario.shown());
    CloseSessionDatabase();
}

INSTANTIATE_TEST_SUITE_P(EveryRebuild, NextOpen, ::testing::ValuesIn(kAllShownAgainBy),
                         [](const ::testing::TestParamInfo<ShownAgainBy>& test) {
                             return "ShownAgainBy" + std::to_string(int(test.param));
                         });

// A number typed at a table shows in the players grid as soon as the pass that stored it ends,
// without the session being opened again.
TEST_F(SessionViewsWiring, TheEndOfAReadPassShowsThePlayerNumbersItStored) {
    SettingsStore::save(kSettingsApp, "Settings", "LookupTMPlayerDB", "2"); // no name lookup
    openSession(SessionBuilder().mitchell(2));
    displays.refreshPlayerNamesView();
    ASSERT_EQ(playerRows(), QStringList());

    // Table 1 of section A, round 1, seat East: digits 1, 2.
    line.station().queueRecord({1, 0x50, 0, 1, 0x32, 0, 0, 0, 0, 0, 0, 0});
    bool finished = false;
    // A pass at a time until the queue is read.
    while (ReadServerData(finished)) {
    }
    EXPECT_TRUE(line.station().records().empty());
    EXPECT_EQ(playerRows(), QStringList{"A1-E|12|"});
}

// Names the scoring program changed go out on the housekeeping tick, which reads the players
// grid again and leaves the results list as the director left it: selection and scroll.
TEST_F(SessionViewsWiring, NamesPassedOnByTheLoopKeepTheResultsListsSelectionAndScroll) {
    SessionBuilder builder;
    builder.mitchell(2);
    for (int board = 1; board <= 80; ++board)
        builder.result({1, 1 + board % 2, 1, board, 1, 2, "N", "4 S", "="});
    openSession(builder);
    OpenSession.SessionDatabase.execute(R"(UPDATE "Tables" SET "Status"=1)");
    line.station().tables()[{1, 1}].status = 1;
    SessionTableUpdates names;
    const ScopedService<SessionProvisioning> namesSet(window.services().provisioning, names);
    window.resize(1366, 768);
    window.show();
    displays.fillReceivedDataList();
    settle();
    QTreeWidget* list = c.lvwReceivedData;
    ASSERT_GT(list->verticalScrollBar()->maximum(), 20);
    list->topLevelItem(30)->setSelected(true);
    list->verticalScrollBar()->setValue(20);

    OpenSession.SessionDatabase.execute(
        R"(INSERT INTO "PlayerNumbers" ("Section", "Table", "Direction", "Round", "Number",
                                        "Name", "Updated")
           VALUES (1, 1, 'N', 0, '77', 'Alice', -1))");
    window.loop().NextTickReads = false;
    window.loop().timServerCommunication_Timer();
    settle();

    EXPECT_EQ(line.executedCodes().count(29), 1);
    EXPECT_EQ(playerRows(), QStringList{"A1-N|77|Alice"});
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->indexOfTopLevelItem(list->selectedItems().first()), 30);
    EXPECT_EQ(list->verticalScrollBar()->value(), 20);
    window.hide();
}

// Setting the base station to North America with American notation shows the list's results
// in that notation at once, as the matrix does.
TEST_F(SessionViewsWiring, TheResultsListFollowsTheNotationChosenWithTheRegion) {
    openSession(SessionBuilder()
                    .mitchell(2)
                    .result({1, 1, 1, 1, 1, 2, "N", "4 S", "+1"})
                    .result({1, 2, 1, 3, 2, 1, "E", "3 NT", "-2"}));
    displays.fillReceivedDataList();
    const auto results = [this] {
        QStringList texts;
        for (int i = 0; i < c.lvwReceivedData->topLevelItemCount(); ++i)
            texts << c.lvwReceivedData->topLevelItem(i)->text(ResultColumn::Result);
        return texts;
    };
    ASSERT_EQ(results(), QStringList({"+1", "-2"}));
    c.lvwReceivedData->topLevelItem(1)->setSelected(true);

    frmRegionSelection dialog(&window);
    dialog.findChild<QComboBox*>("cboRegion")->setCurrentIndex(1); // North America
    prompts().answerMessage(PromptResult::Ok);
    dialog.findChild<QPushButton*>("cmdSet")->click();
    ASSERT_EQ(line.station().options().region, 2);
    prompts().answerMessage(PromptResult::Yes); // American notation
    dialog.findChild<QPushButton*>("cmdOk")->click();

    EXPECT_EQ(results(), QStringList({"5", "-2"}));
    EXPECT_TRUE(c.lvwReceivedData->topLevelItem(1)->isSelected());
}

// A click that arrives while the base station still holds records opens its dialog only when
// the pass has ended: a dialog's own loop inside the pass would hold the reading until the
// director closed it. The click comes from the window system's queue, as a real one does.
TEST_F(SessionViewsWiring, ADialogClickedOpenDuringAPassWaitsUntilEveryRecordIsStored) {
    SettingsStore::save(kSettingsApp, "Settings", "LookupTMPlayerDB", "2"); // no name lookup
    openSession(SessionBuilder().mitchell(2));
    // Players of table 1, round 1, all four seats; each read takes 200 ms of the clock, so the
    // pass lets the windows take their events after every record.
    for (uint8_t seat = 0; seat < 4; ++seat)
        line.station().queueRecord(
            {1, uint8_t(0x40 | seat << 4), 0, 1, 0x32, 0, 0, 0, 0, 0, 0, 0});
    const sim::BaseStation::Command read = line.station().command(CommandCode::ReadData);
    line.station().setCommand(CommandCode::ReadData, [read](sim::BaseStation& station, const Bytes& in) {
        testClock().advanceMs(200);
        return read(station, in);
    });

    QPushButton opener(QStringLiteral("About"));
    opener.resize(120, 40);
    opener.show();
    QList<size_t> waitingWhenOpen;
    QObject::connect(&opener, &QPushButton::clicked, [&] {
        QDialog dialog(&opener);
        QTimer::singleShot(0, &dialog, [&] {
            waitingWhenOpen << line.station().records().size();
            dialog.accept();
        });
        dialog.exec();
    });
    QWindow* const target = opener.windowHandle();
    ASSERT_NE(target, nullptr);
    const QPointF centre(60, 20);
    const QPointF global = target->mapToGlobal(centre.toPoint());
    using Queue = QWindowSystemInterface;
    Queue::handleMouseEvent<Queue::AsynchronousDelivery>(
        target, centre, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    Queue::handleMouseEvent<Queue::AsynchronousDelivery>(
        target, centre, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);

    bool finished = false;
    // A pass at a time until the queue is read.
    while (ReadServerData(finished)) {
    }
    EXPECT_TRUE(waitingWhenOpen.isEmpty()) << "the dialog opened inside the pass";
    EXPECT_TRUE(line.station().records().empty());
    EXPECT_EQ(playerRows().size(), 4);

    // The click was kept, not dropped: it opens the dialog once the pass has ended.
    QCoreApplication::processEvents();
    EXPECT_THAT(waitingWhenOpen, testing::ElementsAre(0u));
}

} // namespace
