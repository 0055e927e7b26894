// The scoring program's requests in Tables.UpdateFromRound, handled against the simulated base
// station. The builder's Mitchell of five tables plays five rounds of two boards a table.

#include "session/provisioning/TableUpdateRequests.h"

#include "LoadingFixture.h"
#include "common/ProgramState.h"
#include "session/SectionTable.h"
#include "session/TableLoading.h"
#include "session/TableSettings.h"

#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

// Writes request codes into Tables.UpdateFromRound, runs a pass of ProcessTableUpdateRequests, and
// checks the commands sent, the codes left in the rows and the report shown. The fixture first
// loads tables into the simulated station and marks where its command log stands, so that a test
// sees just the commands of the pass. The tests cover the codes one by one, the hand-over between
// two instances through the same field, refused sections, a lost connection and a session without
// the field.
const SectionId A(1);

class TableUpdateRequests : public tmtest::Loading {
protected:
    // The session open with the tables loaded; the commands of the loads are left out of
    // sentSince().
    void openLoaded(bool packet, std::initializer_list<int16_t> tables = {1, 2, 3, 4},
                    bool withField = true) {
        useStation(packet ? sim::StationOptions{} : ByteStationOptions());
        SessionBuilder builder;
        builder.mitchell(m_tables);
        // Without this call the session lacks the UpdateFromRound column, so request() and code()
        // cannot be used on it.
        if (withField)
            builder.updateFromRound();
        open(builder);
        for (const int16_t table : tables) {
            db::Recordset row = tablesRow(1, table);
            QString ignored;
            AddTableToServer(A, table, ignored, row, false, 0);
        }
        // Taken after the last load: sentSince() and sentCount() start at this index, and any
        // command sent earlier is ignored.
        m_loaded = station().executed().size();
    }
    static void request(int16_t table, int code) {
        OpenSession.SessionDatabase.execute(
            R"(UPDATE "Tables" SET "UpdateFromRound" = ? WHERE "Section" = 1 AND "Table" = ?)",
            {code, table});
    }
    // A null result stands for a deleted row as well as for an empty field; a cleared request
    // gives 0 instead, which is how the tests tell a deletion from a clearing.
    static QVariant code(int16_t table) {
        const db::Value value = OpenSession.SessionDatabase.lookup(
            R"(SELECT "UpdateFromRound" FROM "Tables" WHERE "Section" = 1 AND "Table" = ?)",
            {table});
        return value.isNull() ? QVariant() : QVariant(value.toInt16());
    }
    // The commands since the loads, without the end of the pass (score settings 21, winners 27).
    std::vector<int> sentSince() {
        std::vector<int> sent;
        const std::vector<Bytes>& all = station().executed();
        for (size_t i = m_loaded; i < all.size(); ++i)
            if (all[i].at(0) != 21 && all[i].at(0) != 27)
                sent.push_back(all[i].at(0));
        return sent;
    }
    // Unlike sentSince(), this also counts codes 21 and 27, so a test can see whether the pass
    // reached its closing commands.
    int sentCount(int commandCode) {
        int count = 0;
        const std::vector<Bytes>& all = station().executed();
        for (size_t i = m_loaded; i < all.size(); ++i)
            count += all[i].at(0) == commandCode ? 1 : 0;
        return count;
    }

    // The number of tables in the Mitchell, and with it the number of rounds; a test that changes
    // it must do so before openLoaded() builds the session.
    int m_tables = 5;

private:
    size_t m_loaded = 0;
};

// One request for table 2 and its expected outcome. With held false the table is left out of the
// loads, so the station does not know it when the request arrives.
struct RequestCase {
    const char* name;
    bool packet;
    int requestCode;
    bool held;
    std::vector<int> commands;
    QVariant codeAfter; // null: the row is gone
    QString reportPart;
};

} // namespace

TEST_F(TableUpdateRequests, EachCodeSendsItsCommandsAndClearsTheRow) {
    // A table the station does not hold is loaded whole, whatever round was asked for: five 14s
    // for the five rounds, although the request says round 3.
    const std::vector<int> reload = {10, 5, 28, 30, 14, 14, 14, 14, 14, 8, 12};
    // A plain code is the first round to renew: 3 sends three 14s, for rounds 3, 4 and 5, while -3
    // sends none because it only deletes. 600 is also taken as a round; it fails before any
    // command goes out, yet its row is cleared, so a bad request does not come back on each pass.
    const RequestCase cases[] = {
        {"3",
         true,
         3,
         true,
         {10, 9, 15, 14, 14, 14, 13, 8},
         0,
         "Updating movement section A - table 2: OK\r\n"},
        {"-3 deletes only",
         true,
         -3,
         true,
         {10, 9, 15, 13, 8},
         0,
         "Deleting old movement data section A - table 2: "},
        {"256, packet", true, 256, true, {10, 12, 19}, 0, ""},
        {"-256, packet", true, -256, true, {10, 12, 19}, 0, ""},
        {"256, byte", false, 256, true, {10, 12, 19}, 0, ""},
        {"-256, byte", false, -256, true, {10, 12, 19}, 0, ""},
        {"997, packet",
         true,
         997,
         true,
         {10, 13, 12, 19},
         0,
         "Updating settings section A - table 2: OK\r\n"},
        {"997, byte",
         false,
         997,
         true,
         {10, 12},
         0,
         "Updating settings section A - table 2: OK\r\n"},
        {"998, packet", true, 998, true, {10, 12, 19}, 0, "Resetting section A - table 2: OK. "},
        {"998, byte", false, 998, true, {10}, 0, "Movement updated by external program\r\n\r\n"},
        {"999 held", true, 999, true, {10, 6}, QVariant(), "Deleting section A - table 2: OK\r\n"},
        {"999 not held", true, 999, false, {10}, QVariant(), ""},
        {"600",
         true,
         600,
         true,
         {},
         0,
         "Updating movement section A - table 2: failed (Error: 6) round 600\r\n"},
        {"a table not held", true, 3, false, reload, 0, "Adding section A - table 2: OK\r\n"},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        windows.reports.clear();
        if (c.held)
            openLoaded(c.packet);
        else
            openLoaded(c.packet, {1, 3, 4});
        request(2, c.requestCode);

        EXPECT_TRUE(HasPendingTableUpdates());
        ProcessTableUpdateRequests();

        EXPECT_EQ(sentSince(), c.commands);
        EXPECT_EQ(code(2), c.codeAfter);
        EXPECT_FALSE(HasPendingTableUpdates());
        ASSERT_EQ(windows.reports.size(), 1);
        EXPECT_TRUE(windows.reports[0].startsWith("Movement updated by external program\r\n\r\n"));
        EXPECT_TRUE(windows.reports[0].contains(c.reportPart)) << windows.reports[0].toStdString();
        EXPECT_FALSE(windows.waitShown);
        // Both signs send the same commands, so only the settings held by the station show the
        // difference: the last flag is set for 256 and not for -256.
        if (c.requestCode == 256 || c.requestCode == -256) {
            EXPECT_EQ(station().tables().at({1, 2}).settings,
                      BuildTableSettings(A, false, c.requestCode == 256));
        }
        if (c.requestCode == 999) {
            EXPECT_EQ(station().tables().count({1, 2}), 0u);
        }
    }
}

TEST_F(TableUpdateRequests, AnInstanceWithAPartnerHandsTheCodeAsWrittenOn) {
    // Seven tables give seven rounds, so that request 7 names an existing round and -5 leaves
    // rounds 1 to 4.
    m_tables = 7;
    openLoaded(true);
    RunningSession.ConcurrentInstanceStarted = true;
    request(1, 7);
    request(2, -5);
    request(3, 261);
    request(4, 1005); // the partner's: not touched here
    ProcessTableUpdateRequests();
    // Handing on adds 1000 to the size of the code and keeps its sign: 7 becomes 1007, -5 becomes
    // -1005 and 261 becomes 1261. A code already in that range, such as 1005, is not shifted
    // again.
    EXPECT_EQ(code(1), 1007);
    EXPECT_EQ(code(2), -1005);
    EXPECT_EQ(code(3), 1261);
    EXPECT_EQ(code(4), 1005);
    EXPECT_EQ(sentCount(27), 1);

    // The partner handles them as written and clears them.
    ProgramStatus.ConcurrentInstanceMode = true;
    // Clears the fourth request, so what is pending now is just the three codes handed on above.
    request(4, 0);
    ASSERT_TRUE(HasPendingTableUpdates());
    ProcessTableUpdateRequests();
    for (const int16_t table : {1, 2, 3})
        EXPECT_EQ(code(table), 0) << table;
    EXPECT_EQ(station().tables().at({1, 2}).rounds.size(), 4u); // -5: deleted from round 5 on
    EXPECT_EQ(station().tables().at({1, 1}).rounds.size(), 7u);
    // 261 sets the same settings flag as 256 does, so the flag has survived the hand-over.
    EXPECT_EQ(station().tables().at({1, 3}).settings, BuildTableSettings(A, false, true));
}

TEST_F(TableUpdateRequests, APartnersLeftoverIsSeenButNotHandledByASingleInstance) {
    openLoaded(true);
    request(3, 1005);
    // Pending does not mean that this instance will handle it: the answer stays true after the
    // pass as well, so a loop that waits for it to turn false would not end here.
    EXPECT_TRUE(HasPendingTableUpdates());
    ProcessTableUpdateRequests();
    EXPECT_EQ(sentSince(), std::vector<int>{});
    EXPECT_EQ(code(3), 1005);
    EXPECT_TRUE(windows.reports.isEmpty());
}

TEST_F(TableUpdateRequests, ASectionWhoseLetterGivesNoNumberIsRefusedAndItsRequestsCleared) {
    openLoaded(true);
    // The percent sign also tests the report: a letter that looks like a format placeholder must
    // come out as text, in upper case.
    OpenSession.SessionDatabase.execute(R"(UPDATE "Section" SET "Letter" = '%s')");
    // The pass works from the section table in memory, so the changed letter has to be loaded into
    // it first.
    LoadSectionTable();
    // Each refusal is captioned as the request's own report line would be.
    const struct {
        int16_t table;
        int code;
        const char* caption;
    } cases[] = {{1, 3, "Updating movement section"},
                 {2, 997, "Updating settings section"},
                 {3, 998, "Resetting section"},
                 {4, 999, "Deleting section"},
                 {5, 256, "Updating movement section"}};
    for (const auto& c : cases)
        request(c.table, c.code);
    ProcessTableUpdateRequests();
    EXPECT_EQ(sentSince(), std::vector<int>{});
    EXPECT_EQ(sentCount(27), 0);
    ASSERT_EQ(windows.reports.size(), 1);
    for (const auto& c : cases) {
        // Table 4 gives 0 and not null: a refused 999 clears the request but leaves the row in
        // place. Table 5 was never loaded and is refused in the same way.
        EXPECT_EQ(code(c.table), 0) << c.table;
        // QString::arg replaces only numbered markers, so the %S parts of this pattern stay as
        // they are and match the letter.
        EXPECT_TRUE(windows.reports[0].contains(
            QString("%1 %S - table %2: refused, the letter \"%S\" gives the section no number "
                    "on the terminals\r\n")
                .arg(c.caption)
                .arg(c.table)))
            << windows.reports[0].toStdString();
    }
}

TEST_F(TableUpdateRequests, ALostConnectionEndsThePassAndTheRestKeepTheirCodes) {
    openLoaded(true);
    for (const int16_t table : {1, 2, 3, 4})
        request(table, 3);
    // The second table's status request gets no answer.
    injectAfterCommand(10, 2, {sim::FaultKind::PortGone, 1, 1});
    ProcessTableUpdateRequests();

    EXPECT_EQ(code(1), 0);
    // The table that failed keeps its code along with those not reached, so a later pass still
    // finds all three requests.
    for (const int16_t table : {2, 3, 4})
        EXPECT_EQ(code(table), 3) << table;
    EXPECT_FALSE(windows.waitShown);
    ASSERT_EQ(windows.reports.size(), 1);
    EXPECT_TRUE(windows.reports[0].contains("Updating movement section A - table 2: failed"))
        << windows.reports[0].toStdString();
}

TEST_F(TableUpdateRequests, ASessionWithoutTheFieldHasNoRequests) {
    openLoaded(true, {1}, false);
    EXPECT_FALSE(HasPendingTableUpdates());
    ProcessTableUpdateRequests();
    EXPECT_EQ(sentSince(), std::vector<int>{});
}

TEST_F(TableUpdateRequests, FindTableRecordPositionsTheRecordset) {
    // No table is loaded into the station; the search works on the database rows alone, which
    // exist for tables 1 to 5.
    openLoaded(true, {});
    db::Recordset rows = OpenSession.SessionDatabase.openDynaset(db::TableRows{"Tables"});
    FindTableRecord(rows, A, 3);
    ASSERT_FALSE(rows.noMatch());
    EXPECT_EQ(rows["Table"].toInt16(), 3);
    // A failed search shows only in noMatch(), so a caller has to test that before reading a field
    // of the row.
    FindTableRecord(rows, A, 9);
    EXPECT_TRUE(rows.noMatch());
}
