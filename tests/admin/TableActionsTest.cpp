// The director's actions that change both the tables' rows and the base station: loading and
// removing tables from the main window, deleting and logging off in the tables window, and the
// scoring program's request to add a table. Under another program's write lock nothing changes
// on either side; without an answer from the base station the row is written and the command
// owed, and the housekeeping brings the base station to the row. Section A has ID and link
// number 1.

#include "admin/ShowTablesWindow.h"

#include "AdminFixture.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "session/InstanceProperties.h"
#include "session/OwedStationCommands.h"
#include "session/provisioning/TableSelection.h"
#include "session/provisioning/TableUpdateRequests.h"

#include <QRegularExpression>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

class TableActions : public tmtest::Admin {
protected:
    // An action on the selected tables (keys "1-1"), and what it starts from and comes to: each
    // row as "table:Status,LogOnOff,UpdateFromRound", the base station's tables as
    // "table[ on][ rounds]".
    struct Action {
        const char* name;
        uint8_t command; // the code whose answer the base station loses
        int captionText; // of the report's waiting line; 0: no report is shown
        QStringList rowsBefore;
        QStringList heldBefore;
        QStringList rowsAfter;    // of both tables selected
        QStringList heldAfter;    // of both tables selected
        QStringList rowsOneAfter; // of table 1 alone selected
        QStringList heldOneAfter;
        std::function<void(TableActions&, const QStringList&)> run;
    };

    void prepare(const Action& action, bool byteProtocol = false) {
        if (byteProtocol)
            useByteProtocol();
        else
            useStation({});
        open(SessionBuilder().mitchell(2).updateFromRound());
        for (const QString& row : action.rowsBefore) {
            const QStringList parts = row.split(QRegularExpression("[:,]"));
            OpenSession.SessionDatabase.execute(
                R"(UPDATE "Tables" SET "Status" = ?, "LogOnOff" = ?, "UpdateFromRound" = ?
                   WHERE "Section" = 1 AND "Table" = ?)",
                {parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[0].toInt()});
        }
        for (const QString& held : action.heldBefore) {
            holdTable(1, held.section(' ', 0, 0).toInt(), 2);
            station().tables()[{1, held.section(' ', 0, 0).toInt()}].loggedOn =
                held.contains(" on");
        }
        tablesLists.mainKeys = {"1-1", "1-2"};
        ProgramStatus.ServerConnected = true;
    }
    static QStringList rows() {
        QStringList found;
        db::Recordset all = OpenSession.SessionDatabase.openForwardOnly(
            R"(SELECT "Table", "Status", "LogOnOff", "UpdateFromRound" FROM "Tables"
               ORDER BY "Table")");
        for (; !all.eof(); all.moveNext())
            found << QString("%1:%2,%3,%4")
                         .arg(all[0].toInt16())
                         .arg(all[1].toInt16())
                         .arg(all[2].toInt16())
                         .arg(all[3].toInt16());
        return found;
    }
    QStringList held() {
        QStringList found;
        for (const auto& [key, table] : station().tables())
            found << QString::number(key.second) + (table.loggedOn ? " on" : "") +
                         (table.rounds.empty() ? "" : " rounds");
        return found;
    }
    static size_t owedCount() {
        return OwedStationCommands(OpenSession.SessionDatabase).owed().size();
    }

    // The main window's popup items over the selected tables.
    static void fromMainWindow(TableActions& test, bool add, const QStringList& keys) {
        test.windows.refillTables(true);
        test.windows.select(keys);
        QString report;
        UpdateSelectedTablesInServer(add, true, false, report);
    }
    // The tables window's buttons over the selected tables.
    static void fromTablesWindow(TableActions&, bool remove, const QStringList& keys) {
        frmShowTables shown;
        auto* list = shown.findChild<QTreeWidget*>("lvwTafels");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setSelected(
                keys.contains(list->topLevelItem(i)->data(0, Qt::UserRole).toString()));
        tmtest::prompts().answerMessage(PromptResult::Yes);
        shown.logOffOrDeleteTables(remove);
    }

    static std::vector<Action> actions() {
        return {
            {"add to server",
             5,
             664,
             {"1:0,1,0", "2:0,1,0"},
             {},
             {"1:1,2,0", "2:1,2,0"},
             {"1 rounds", "2 rounds"},
             {"1:1,2,0", "2:0,1,0"},
             {"1 rounds"},
             [](TableActions& t, const QStringList& k) { fromMainWindow(t, true, k); }},
            {"remove from server",
             6,
             669,
             {"1:1,1,0", "2:1,1,0"},
             {"1", "2"},
             {"1:0,2,0", "2:0,2,0"},
             {},
             {"1:0,2,0", "2:1,1,0"},
             {"2"},
             [](TableActions& t, const QStringList& k) { fromMainWindow(t, false, k); }},
            {"delete in the tables window",
             6,
             669,
             {"1:1,1,0", "2:1,1,0"},
             {"1", "2"},
             {"1:0,2,0", "2:0,2,0"},
             {},
             {"1:0,2,0", "2:1,1,0"},
             {"2"},
             [](TableActions& t, const QStringList& k) { fromTablesWindow(t, true, k); }},
            {"log off in the tables window",
             11,
             680,
             {"1:1,1,0", "2:1,1,0"},
             {"1 on", "2 on"},
             {"1:1,2,0", "2:1,2,0"},
             {"1", "2"},
             {"1:1,2,0", "2:1,1,0"},
             {"1", "2 on"},
             [](TableActions& t, const QStringList& k) { fromTablesWindow(t, false, k); }},
            // Table 1 asks to be added.
            {"the scoring program's request to add",
             5,
             0,
             {"1:0,1,1", "2:0,1,0"},
             {},
             {"1:1,2,0", "2:0,1,0"},
             {"1 rounds"},
             {"1:1,2,0", "2:0,1,0"},
             {"1 rounds"},
             [](TableActions&, const QStringList&) { ProcessTableUpdateRequests(); }},
        };
    }
};

} // namespace

// Under another program's write lock neither the rows nor the base station change, whatever
// reports the lock; once the lock is gone the same action writes every row and the base station
// holds what they say. In the byte protocol, which prepares no table groups in the session
// before it loads.
TEST_F(TableActions, UnderAnotherProgramsLockNothingChangesThenEverything) {
    for (const Action& action : actions()) {
        SCOPED_TRACE(action.name);
        prepare(action, true);
        const QStringList before = rows();
        windows.reports.clear();
        {
            db::Database other = db::Database::open(OpenSession.SessionDatabase.name());
            db::Transaction otherWrites(other);
            try {
                action.run(*this, {"1-1", "1-2"});
            } catch (const TmError& error) {
                EXPECT_EQ(error.number(), ErrorNumber::Locked) << error.description().toStdString();
            }
            EXPECT_EQ(held(), action.heldBefore);
        }
        // The tables window reports the lock as the other actions' error box says it.
        if (QString(action.name).contains("tables window"))
            EXPECT_EQ(windows.reports, QStringList{GetText(1713) + "\r\n"});
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(owedCount(), 0u);

        action.run(*this, {"1-1", "1-2"});
        EXPECT_EQ(rows(), action.rowsAfter);
        EXPECT_EQ(held(), action.heldAfter);
        EXPECT_EQ(owedCount(), 0u);
        OpenSession.SessionDatabase.close();
    }
}

// The base station's answer lost after the session was written: the row says what the action
// did, the command is owed and said in the report as waiting, and the housekeeping's sending
// brings the base station to the row and strikes the command off.
TEST_F(TableActions, ACommandWithoutAnAnswerIsOwedAndSentAgain) {
    for (const Action& action : actions()) {
        SCOPED_TRACE(action.name);
        prepare(action);
        bool mute = true;
        const sim::BaseStation::Command original = station().command(action.command);
        station().setCommand(action.command,
                             [original, &mute](sim::BaseStation& s, const Bytes& command) {
                                 if (!mute)
                                     return original(s, command);
                                 s.inject({sim::FaultKind::MuteAnswer, 0, 1});
                                 return sim::Reply{7, {}};
                             });
        windows.reports.clear();
        action.run(*this, {"1-1"});
        EXPECT_EQ(rows(), action.rowsOneAfter);
        EXPECT_EQ(held(), action.heldBefore);
        EXPECT_EQ(owedCount(), 1u);
        if (action.captionText != 0) {
            ASSERT_FALSE(windows.reports.isEmpty());
            EXPECT_TRUE(windows.reports.last().contains(
                GetText(action.captionText) +
                " A - table 1: stored; the base station has not taken it yet"))
                << windows.reports.last().toStdString();
        }

        mute = false;
        EXPECT_EQ(SendOwedStationCommands(), 0);
        EXPECT_EQ(owedCount(), 0u);
        EXPECT_EQ(rows(), action.rowsOneAfter);
        EXPECT_EQ(held(), action.heldOneAfter);
        OpenSession.SessionDatabase.close();
    }
}

// The base station runs the command but its answer is lost once: the link sends the command
// again, and the base station answers the second run as it stands then (the table held, not
// held, not logged on). That answer is the command done: the row keeps what the action wrote,
// nothing is owed, the base station holds what the row says, and the report says no failure.
// In both protocols, each of which sends a command again after a lost answer.
TEST_F(TableActions, ACommandWhoseAnswerIsLostOnceIsDoneByTheAnswerToItsRepeat) {
    for (const bool byteProtocol : {false, true}) {
        for (const Action& action : actions()) {
            SCOPED_TRACE(std::string(action.name) + (byteProtocol ? ", byte" : ", packet"));
            prepare(action, byteProtocol);
            int runs = 0;
            const sim::BaseStation::Command original = station().command(action.command);
            station().setCommand(action.command,
                                 [original, &runs](sim::BaseStation& s, const Bytes& command) {
                                     const sim::Reply reply = original(s, command);
                                     if (++runs == 1)
                                         s.inject({sim::FaultKind::MuteAnswer, 0, 1});
                                     return reply;
                                 });
            windows.reports.clear();
            action.run(*this, {"1-1"});
            EXPECT_EQ(runs, 2) << "the command was not sent again";
            EXPECT_EQ(rows(), action.rowsOneAfter);
            EXPECT_EQ(held(), action.heldOneAfter);
            EXPECT_EQ(owedCount(), 0u);
            for (const QString& report : windows.reports) {
                EXPECT_FALSE(report.contains("Failed", Qt::CaseInsensitive))
                    << report.toStdString();
                EXPECT_FALSE(report.contains("not taken it yet")) << report.toStdString();
            }
            EXPECT_EQ(SendOwedStationCommands(), 0);
            EXPECT_EQ(rows(), action.rowsOneAfter);
            EXPECT_EQ(held(), action.heldOneAfter);
            OpenSession.SessionDatabase.close();
        }
    }
}

// The owed commands live in a session property: a value written before table commands were
// owed still reads, every kind reads back as written, and a part that is none of them (a
// later program's, a damaged one) is passed over.
TEST_F(TableActions, TheOwedCommandsReadTheirStoredTextOfEveryKind) {
    db::Database& db = open(SessionBuilder().mitchell(2));
    const struct {
        const char* stored;
        std::vector<OwedStationCommand> read;
    } cases[] = {
        {"S:1,2,3,4,0,0,64|E:1,2,3,5",
         {OwedScoreCommand{true, 1, 2, 3, 4, {0, 0, 64}}, OwedScoreCommand{false, 1, 2, 3, 5, {}}}},
        {"L:1,2,1,0|D:3,4|O:5,6",
         {OwedTableCommand{OwedTableCommand::Kind::Load, 1, 2, true, false},
          OwedTableCommand{OwedTableCommand::Kind::Remove, 3, 4},
          OwedTableCommand{OwedTableCommand::Kind::LogOff, 5, 6}}},
        {"L:1,2,2,0|D:3|X:1,2|O:-1,2|E:1,2,3,5", {OwedScoreCommand{false, 1, 2, 3, 5, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteMemoProperty(db, OwedStationCommands::propertyName(), c.stored);
        EXPECT_EQ(OwedStationCommands(db).owed(), c.read);

        // Written back whole, each the same again.
        OwedStationCommands owed(db);
        owed.add(OwedTableCommand{OwedTableCommand::Kind::Load, 7, 8, false, true});
        std::vector<OwedStationCommand> expected = c.read;
        expected.push_back(OwedTableCommand{OwedTableCommand::Kind::Load, 7, 8, false, true});
        EXPECT_EQ(OwedStationCommands(db).owed(), expected);
    }
}
