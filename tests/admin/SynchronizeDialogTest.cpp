// The synchronisation of the simulated base station's tables with the session's. This computer
// is client 1; section A has ID and link number 1.

#include "admin/SynchronizeDialog.h"

#include "AdminFixture.h"
#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "platform/SettingsStore.h"
#include "session/OwedStationCommands.h"

#include <QCheckBox>
#include <QRadioButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

const QString kServerHalf = "Tables in server\r\n\r\n";
const QString kClientHalf = "\r\n\r\nTables in client\r\n\r\n";

class Synchronize : public tmtest::Admin {
protected:
    // Section A of four tables served by the computers given (0 none), client 1 this one.
    void openServedBy(int programMode, const std::vector<int>& computers) {
        SettingsStore::save(kSettingsApp, "Settings", "Programmode", QString::number(programMode));
        open(SessionBuilder().mitchell(int(computers.size())).client("ONE").client("TWO"));
        OpenSession.ThisClientID = 1;
        for (size_t i = 0; i < computers.size(); ++i)
            OpenSession.SessionDatabase.execute(
                R"(UPDATE "Tables" SET "ComputerID" = ? WHERE "Table" = ?)",
                {computers[i], int(i + 1)});
    }
    // Runs the dialog with the options set: `set` names the check boxes and option buttons to
    // check, `cleared` the check boxes to clear.
    QString run(const QStringList& set = {}, const QStringList& cleared = {}) {
        frmSynchronize dialog;
        for (const QString& name : set)
            if (auto* option = dialog.findChild<QRadioButton*>(name))
                option->setChecked(true);
            else
                dialog.findChild<QCheckBox*>(name)->setChecked(true);
        for (const QString& name : cleared)
            dialog.findChild<QCheckBox*>(name)->setChecked(false);
        dialog.synchronize();
        EXPECT_EQ(windows.reports.size(), 1);
        return windows.reports.value(0);
    }
    std::vector<int> computers() {
        std::vector<int> all;
        db::Recordset rows =
            OpenSession.SessionDatabase.openDynaset(db::TableRows{"Tables", {}, {}, R"("Table")"});
        for (; !rows.eof(); rows.moveNext())
            all.push_back(rows["ComputerID"].toInt16());
        return all;
    }
    bool held(int table) { return station().tables().count({1, table}) > 0; }
};

TEST_F(Synchronize, TheStationsTablesAreTakenKeptOrLeftByTheOptions) {
    struct Case {
        const char* name;
        QStringList set;
        QStringList cleared;
        const char* table3; // the line of table 3, another computer's
        int computer3;
    } const cases[] = {
        {"take over",
         {},
         {},
         "Section A - table 3 added to client (take over from other client)",
         1},
        {"leave", {}, {"chkTakeOver"}, "Section A - table 3 belongs to other client", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStation({});
        windows.reports.clear();
        openServedBy(1, {1, 0, 2});
        for (const int table : {1, 2, 3})
            holdTable(1, table, table == 1 ? 0 : 32); // 32: logged on
        holdTable(3, 2);                              // a section the session does not have
        const QString report = run(c.set, c.cleared);
        EXPECT_EQ(report, kServerHalf +
                              "Section A - table 1 in server & client\r\n"
                              "Section A - table 2 added to client\r\n" +
                              c.table3 + "\r\n" +
                              "Obsolete table found for section C - table 2. Deleting section C - "
                              "table 2: OK\r\n" +
                              kClientHalf + "Section A - table 1 in server & client\r\n");
        EXPECT_EQ(computers(), (std::vector<int>{1, 1, c.computer3}));
        EXPECT_EQ(field(1, 1, "LogOnOff").toInt16(), 2);
        EXPECT_EQ(field(1, 2, "LogOnOff").toInt16(), 1);
        EXPECT_EQ(field(1, 2, "Status").toInt16(), 1);
        EXPECT_FALSE(station().tables().count({3, 2}));
    }
}

TEST_F(Synchronize, AnObsoleteTableStaysWithoutTheOption) {
    openServedBy(1, {1});
    holdTable(1, 1);
    holdTable(1, 7);
    EXPECT_EQ(run({}, {"chkDeleteObsolete"}),
              kServerHalf +
                  "Section A - table 1 in server & client\r\n"
                  "Obsolete table found for section A - table 7. Not deleted.\r\n" +
                  kClientHalf + "Section A - table 1 in server & client\r\n");
    EXPECT_TRUE(held(7));
}

TEST_F(Synchronize, ClientTablesMissingInTheStationAreReleasedDeletedOrAdded) {
    struct Case {
        const char* name;
        QStringList set;
        const char* line;
    } const cases[] = {
        {"release", {}, "Section A - table 1 removed from client\r\n"},
        {"delete", {"chkDeleteFromSession"}, "Section A - table 1 deleted from session\r\n"},
        {"add", {"optTablesInClient_0"}, "Adding section A - table 1: OK\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStation({});
        windows.reports.clear();
        openServedBy(1, {1});
        const QString report = run(c.set);
        EXPECT_TRUE(
            report.startsWith(kServerHalf + "No tables in server\r\n\r\n" + kClientHalf + c.line))
            << report.toStdString();
        const QString name = c.name;
        if (name == "delete")
            EXPECT_THAT(computers(), testing::IsEmpty());
        else
            EXPECT_THAT(computers(), testing::ElementsAre(name == "add" ? 1 : 0));
        EXPECT_EQ(held(1), name == "add");
        if (name != "delete") {
            EXPECT_EQ(field(1, 1, "LogOnOff").toInt16(), 2);
        }
    }
}

// With the dialog's defaults every table the program mode serves stays in the base station with
// the results it holds and its log-on state, whatever computer its row names. In program mode 0
// one computer serves every table: the row names this computer, none (as the scoring program
// leaves it there) or another (a session first run in the network mode, a laptop replaced during
// the event). In the network mode the defaults take the others' and nobody's tables over.
TEST_F(Synchronize, TheDefaultsRemoveNoTableTheProgramModeServes) {
    struct Case {
        int programMode;
        int owner; // the row's computer
        const char* outcome;
        int ownerAfter;
    } const cases[] = {
        {0, 1, "in server & client", 1},
        {0, 2, "in server & client", 2},
        {0, 0, "in server & client", 0},
        {1, 1, "in server & client", 1},
        {1, 2, "added to client (take over from other client)", 1},
        {1, 0, "added to client", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.programMode << ", owner " << c.owner);
        useStation({});
        windows.reports.clear();
        openServedBy(c.programMode, {c.owner});
        holdTable(1, 1, 32); // logged on
        holdRound(1, 1, 1, 1, 1, {1, 2}, {{1, {"4 S", "=", "H5", "", "N"}, 1}});
        const QString report = run();
        EXPECT_TRUE(report.startsWith(kServerHalf + "Section A - table 1 " + c.outcome + "\r\n" +
                                      kClientHalf))
            << report.toStdString();
        EXPECT_FALSE(report.contains("Deleting")) << report.toStdString();
        EXPECT_FALSE(report.contains("Adding")) << report.toStdString();
        ASSERT_TRUE(held(1));
        const auto& kept = station().tables()[{1, 1}];
        EXPECT_EQ(kept.status, 32);
        ASSERT_EQ(kept.rounds.count(1), 1u);
        EXPECT_EQ(kept.rounds.at(1).scores.size(), 1u);
        EXPECT_EQ(field(1, 1, "LogOnOff").toInt16(), 1); // logged on
        EXPECT_THAT(computers(), testing::ElementsAre(c.ownerAfter));
    }
}

TEST_F(Synchronize, ALinkDyingWhileAddingEndsTheClientHalfWithTheReportSoFar) {
    openServedBy(1, {1, 1});
    injectAfterCommand(5, 1, {sim::FaultKind::PortGone, 1});
    const QString report = run({"optTablesInClient_0"});
    EXPECT_TRUE(report.startsWith(kServerHalf + "No tables in server\r\n\r\n" + kClientHalf +
                                  "Adding section A - table 1: Failed."))
        << report.toStdString();
    // Table 2 is not sent, and said so.
    EXPECT_TRUE(report.contains("Adding section A - table 2: not sent, as the work stopped before "
                                "it: the row is as it was.\r\n"))
        << report.toStdString();
    EXPECT_EQ(field(1, 2, "Status").toInt16(), 0);
}

// Tables loaded into the base station are written to the session first: under another
// program's write lock neither side changes and the report names the lock; once it is gone the
// rows and the base station agree. In the byte protocol, which prepares no table groups in the
// session before it loads.
TEST_F(Synchronize, TablesAddedUnderAnotherProgramsLockChangeNeitherSideUntilItGoes) {
    useByteProtocol();
    openServedBy(1, {1, 1});
    const auto statuses = [] {
        std::vector<int> all;
        db::Recordset rows =
            OpenSession.SessionDatabase.openDynaset(db::TableRows{"Tables", {}, {}, R"("Table")"});
        for (; !rows.eof(); rows.moveNext())
            all.push_back(rows["Status"].toInt16() * 10 + rows["LogOnOff"].toInt16());
        return all;
    };
    const std::vector<int> before = statuses();
    {
        db::Database other = db::Database::open(OpenSession.SessionDatabase.name());
        db::Transaction otherWrites(other);
        EXPECT_EQ(run({"optTablesInClient_0"}),
                  kServerHalf + "No tables in server\r\n\r\n" + kClientHalf +
                      "Error: 3218 (Could not update; currently locked (database is locked).)\r\n");
    }
    EXPECT_EQ(statuses(), before);
    EXPECT_FALSE(held(1));
    EXPECT_FALSE(held(2));

    windows.reports.clear();
    const QString report = run({"optTablesInClient_0"});
    EXPECT_TRUE(report.contains("Adding section A - table 1: OK\r\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("Adding section A - table 2: OK\r\n")) << report.toStdString();
    EXPECT_EQ(statuses(), (std::vector<int>{12, 12})); // loaded, logged off
    EXPECT_TRUE(held(1));
    EXPECT_TRUE(held(2));
    EXPECT_TRUE(OwedStationCommands(OpenSession.SessionDatabase).owed().empty());
}

} // namespace

namespace {

TEST_F(Synchronize, ADatabaseErrorEndsTheRunInTheReportAndKeepsTheRowsWritten) {
    openServedBy(1, {1, 1});
    OpenSession.SessionDatabase.execute(
        R"(CREATE TRIGGER "Refused" BEFORE UPDATE ON "Tables" WHEN NEW."Table" = 2
           BEGIN SELECT RAISE(ABORT, 'row locked'); END)",
        {});
    const QString report = run();
    EXPECT_TRUE(report.startsWith(kServerHalf + "No tables in server\r\n\r\n" + kClientHalf +
                                  "Section A - table 1 removed from client\r\nError: "))
        << report.toStdString();
    EXPECT_TRUE(report.contains("row locked"));
    EXPECT_EQ(computers(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(errorLog().contains("frmSynchronize.Synchronize"));
}

} // namespace
