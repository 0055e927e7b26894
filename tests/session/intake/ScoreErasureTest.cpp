// Taking results back: at the table through the result-erased record, and from the
// received-results list against the simulated base station. The builder's Mitchell of three
// tables plays three rounds of three boards a table.

#include "session/intake/ScoreErasure.h"

#include "IntakeFixture.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "platform/SettingsStore.h"
#include "session/OwedStationCommands.h"
#include "session/TableLoading.h"
#include "session/provisioning/LoadingFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

class ScoreErasure : public tmtest::Loading {
protected:
    // Section A with table 1 loaded in the base station.
    void openLoaded() {
        open(SessionBuilder().mitchell(3, 3));
        db::Recordset row = tablesRow(1, 1);
        QString ignored;
        AddTableToServer(SectionId(1), 1, ignored, row, false, 0);
    }
    int16_t board() { return int16_t(station().tables().at({1, 1}).rounds.at(1).boards.at(0)); }

    // 3 NT made by pair 3 playing NS at table A1, round 1.
    int32_t store(const QString& contract = "3 NT", int16_t boardNumber = 0) {
        ReceivedResult result;
        result.Section = SectionId(1);
        result.Table = 1;
        result.Round = 1;
        result.Board = boardNumber ? boardNumber : board();
        result.PairNS = 3;
        result.PairEW = 7;
        result.Contract = contract;
        result.Result = "=";
        result.LeadCard = "H5";
        result.Declarer = 3;
        result.Direction = "NS";
        result.DateLog = QDate(2026, 12, 1);
        result.TimeLog = QTime(12, 0);
        return StoreReceivedResult(result);
    }
    static void setEraseRecords(bool on) {
        SettingsStore::save(kSettingsApp, "Settings", "EraseRecords", on ? "yes" : "no");
    }
    // The record as the read pass handles it: stored, committed, then its actions.
    RecordOutcome erasedAtTable(int16_t boardNumber) {
        const IntakeRecord record =
            ReadIntakeRecord({1, 0x30, 0, 1, uint8_t(boardNumber)}, WireProtocol::Packet);
        db::Transaction transaction(OpenSession.SessionDatabase);
        RecordOutcome outcome = HandleResultErasedRecord(record);
        EXPECT_NE(outcome.disposition, RecordDisposition::Failed);
        transaction.commit();
        RunAfterCommit(outcome, pass);
        return outcome;
    }
    // ID, Contract, Result, LeadCard, Declarer, NS/EW, Remarks, Erased of every row, newest
    // first.
    static QString rows() {
        QStringList all;
        db::Recordset row = OpenSession.SessionDatabase.openForwardOnly(
            R"(SELECT "ID", "PairNS", "PairEW", "Contract", "Result", "LeadCard", "Declarer",
                      "NS/EW", "Remarks", "Erased" FROM "ReceivedData" ORDER BY "ID" DESC)");
        for (; !row.eof(); row.moveNext()) {
            QStringList fields;
            for (int i = 0; i < 10; ++i)
                fields.append(row[i].toText());
            all.append(fields.join('|'));
        }
        return all.join('\n');
    }

    static QString programLog() {
        return tmtest::readTextFile(GetLogFileLocation() + "/TMProLog.log");
    }

    tmtest::RecordingResultViews views;
    ReadPassState pass;

private:
    const ReceivedResultViews::ScopedInstall m_views{views};
};

TEST_F(ScoreErasure, AtTheTableTheNewestRowGetsAnEntryOrIsDeleted) {
    openLoaded();
    for (const bool deleteRows : {false, true}) {
        SCOPED_TRACE(deleteRows ? "EraseRecords yes" : "EraseRecords no");
        OpenSession.SessionDatabase.execute(R"(DELETE FROM "ReceivedData")");
        setEraseRecords(deleteRows);
        const int32_t older = store("2 NT");
        const int32_t newest = store();
        views.listRows.clear();
        views.listRows.emplace_back(newest, ReceivedResult());

        erasedAtTable(board());

        if (deleteRows) {
            EXPECT_EQ(rows(), QString::number(older) + "|3|7|2 NT|=|H5|3|NS||0");
            EXPECT_TRUE(views.listRows.empty());
            EXPECT_TRUE(programLog().trimmed().endsWith(
                "A1, 3-7, round 1, board " + QString::number(board()) +
                ", 3 NT = by pair 3 NS Result erased (record erased)"));
        } else {
            const int32_t entry = newest + 1;
            EXPECT_EQ(rows().section('\n', 0, 1),
                      QString::number(entry) + "|3|7|3 NT|=|H5|3|NS|Result erased|-1\n" +
                          QString::number(newest) + "|3|7|3 NT|=|H5|3|NS||0");
            ASSERT_EQ(views.listIds(), (std::vector<int32_t>{newest, entry}));
            EXPECT_TRUE(views.listRows.back().second.Erased);
            EXPECT_TRUE(programLog().trimmed().endsWith("A1, 3-7, round 1, board " +
                                                        QString::number(board()) +
                                                        ", 3 NT = by pair 3 NS Result erased"));
        }
        ASSERT_EQ(views.clearedCells.size(), 1u);
        EXPECT_EQ(views.clearedCells[0], std::make_tuple(1, int16_t(1), int16_t(3), board()));
        EXPECT_TRUE(pass.ResultsChanged);
        views.clearedCells.clear();
        pass = ReadPassState();
    }
}

// The fault: a board already taken back got a second entry, or, with EraseRecords yes, lost
// its entry and so got its result back.
TEST_F(ScoreErasure, AtTheTableABoardAlreadyErasedOrWithoutRowsIsLeftAlone) {
    openLoaded();
    store();
    ASSERT_EQ(erasedAtTable(board()).disposition, RecordDisposition::Stored);
    const QString erased = rows();
    for (const bool deleteRows : {false, true}) {
        setEraseRecords(deleteRows);
        pass = ReadPassState();
        views.clearedCells.clear();
        EXPECT_EQ(erasedAtTable(board()).disposition, RecordDisposition::NotForStoring);
        EXPECT_EQ(rows(), erased);
        EXPECT_TRUE(views.clearedCells.empty());
        EXPECT_THAT(pass.PassChangedBoards, testing::ElementsAre(board()));
    }
    // No row at all: nothing stored, the board still checked.
    pass = ReadPassState();
    EXPECT_EQ(erasedAtTable(9).disposition, RecordDisposition::NotForStoring);
    EXPECT_EQ(rows(), erased);
    EXPECT_THAT(pass.PassChangedBoards, testing::ElementsAre(9));
}

TEST_F(ScoreErasure, FromTheListEachRowIsReportedAndErasedWhateverTheBaseStationSays) {
    const struct {
        const char* name;
        bool connected;
        std::optional<int> answer; // the base station's answer to command 17, when forced
        const char* outcome;
    } cases[] = {
        {"not connected", false, {}, "Only from database, OK"},
        {"connected", true, {}, "OK"},
        // The session keeps its erasure, and says where the score stays.
        {"refused", true, 8,
         "refused by the base station (Error: 8): the score is erased in the session file and "
         "stays in the base station"},
    };
    openLoaded();
    const sim::BaseStation::Command erase = station().command(17);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramStatus.ServerConnected = c.connected;
        station().setCommand(17, erase);
        if (c.answer)
            station().setCommand(17, [code = *c.answer](sim::BaseStation&, const Bytes&) {
                return sim::Reply{uint8_t(code), {}};
            });
        const int32_t id = store();
        views.selected = QStringList{QString::number(id)};
        const size_t sentBefore = commands(17).size();

        DeleteSelectedScores(false);

        EXPECT_EQ(commands(17).size() - sentBefore, c.connected ? 1u : 0u);
        ASSERT_EQ(windows.reports.size(), 1);
        EXPECT_EQ(windows.reports.takeLast(),
                  QStringLiteral("Erasing score for section A, table 1, round 1, board %1: %2\r\n")
                      .arg(board())
                      .arg(c.outcome));
        EXPECT_EQ(rows().section('\n', 0, 0).section('|', 8), "Result erased|-1");
        EXPECT_FALSE(windows.waitShown);
    }
}

// Erasing from the list while another program holds the session's write lock: the session
// refuses the erasures before the base station is told anything; the two still agree, and once
// the lock is gone the same erasure reaches both. An erasure the base station does not answer is
// owed, reported, and sent again by the housekeeping once it answers.
TEST_F(ScoreErasure, FromTheListTheSessionIsWrittenBeforeTheBaseStationIsTold) {
    openLoaded();
    ProgramStatus.ServerConnected = true;
    auto& scores = station().tables().at({1, 1}).rounds.at(1).scores;
    scores[uint8_t(board())] = {17, 3, 5};
    const int32_t id = store();
    views.selected = QStringList{QString::number(id)};
    {
        db::Database other = db::Database::open(OpenSession.SessionDatabase.name());
        db::Transaction otherWrites(other);
        EXPECT_THROW(DeleteSelectedScores(false), TmError);
    }
    EXPECT_TRUE(commands(17).empty());
    EXPECT_EQ(scores.count(uint8_t(board())), 1u);
    EXPECT_EQ(rows().count('\n'), 0) << "nothing erased in the session";

    bool mute = true;
    const sim::BaseStation::Command erase = station().command(17);
    station().setCommand(17, [erase, &mute](sim::BaseStation& s, const Bytes& command) {
        if (!mute)
            return erase(s, command);
        s.inject({sim::FaultKind::MuteAnswer, 0, 1});
        return sim::Reply{7, {}};
    });
    DeleteSelectedScores(false);
    EXPECT_EQ(rows().section('\n', 0, 0).section('|', 8), "Result erased|-1");
    EXPECT_EQ(scores.count(uint8_t(board())), 1u);
    ASSERT_EQ(windows.reports.size(), 1);
    EXPECT_TRUE(windows.reports[0].contains("the base station has not taken the erasure yet"))
        << windows.reports[0].toStdString();
    ASSERT_EQ(OwedStationCommands(OpenSession.SessionDatabase).owed().size(), 1u);

    mute = false;
    EXPECT_EQ(SendOwedStationCommands(), 0);
    EXPECT_EQ(scores.count(uint8_t(board())), 0u);
    EXPECT_TRUE(OwedStationCommands(OpenSession.SessionDatabase).owed().empty());
}

TEST_F(ScoreErasure, FromTheListDeletingRemovesTheRowsAndTheirListRows) {
    openLoaded();
    const int32_t first = store();
    const int32_t second = store("4 S");
    views.listRows = {{first, ReceivedResult()}, {second, ReceivedResult()}};
    views.selected = QStringList{QString::number(first), QString::number(second)};

    DeleteSelectedScores(true);

    EXPECT_EQ(rows(), QString());
    EXPECT_TRUE(views.listRows.empty());
    EXPECT_EQ(windows.reports.size(), 1);
}

// The fault: the look-up of a vanished ID left the recordset where it stood, so another row
// was erased in its place.
TEST_F(ScoreErasure, FromTheListARowWhoseResultVanishedIsReportedAndNothingElseIsErased) {
    openLoaded();
    const int32_t kept = store();
    const int32_t vanished = store("4 S");
    OpenSession.SessionDatabase.execute(R"(DELETE FROM "ReceivedData" WHERE "ID" = ?)", {vanished});
    views.selected = QStringList{QString::number(vanished)};

    DeleteSelectedScores(true);

    EXPECT_EQ(rows().section('|', 0, 0), QString::number(kept));
    ASSERT_EQ(windows.reports.size(), 1);
    EXPECT_EQ(windows.reports[0],
              QStringLiteral("Deleting score %1: failed (no such record)\r\n").arg(vanished));
}

// An erasure from the list owed across a kill (its answer lost, the program ended, the session
// opened again): when the table entered the board again meanwhile and the result was read, the
// erasure is struck off unsent, and the result stays on both sides; otherwise it is sent. Erased
// with an entry and with the row deleted.
TEST_F(ScoreErasure, AnOwedErasureIsStruckOffOnceTheBoardWasEnteredAgain) {
    const struct {
        const char* name;
        bool deleteRows;
        bool enteredAgain;
        bool heldAfter; // the base station holds a score for the board once the owed are sent
    } cases[] = {
        {"entry, not entered again", false, false, false},
        {"entry, entered again", false, true, true},
        {"row deleted, not entered again", true, false, false},
        {"row deleted, entered again", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openLoaded();
        ProgramStatus.ServerConnected = true;
        auto& scores = station().tables().at({1, 1}).rounds.at(1).scores;
        const uint8_t played = uint8_t(board());
        scores[played] = {17, 3, 5};
        views.selected = QStringList{QString::number(store())};
        const sim::BaseStation::Command erase = station().command(17);
        station().setCommand(17, [](sim::BaseStation& s, const Bytes&) {
            s.inject({sim::FaultKind::MuteAnswer, 0, 1});
            return sim::Reply{7, {}};
        });
        DeleteSelectedScores(c.deleteRows);
        station().setCommand(17, erase);
        ASSERT_EQ(OwedStationCommands(OpenSession.SessionDatabase).owed().size(), 1u);

        if (c.enteredAgain) {
            scores[played] = {20, 4, 9};
            store("4 S");
        }
        EXPECT_EQ(SendOwedStationCommands(), 0);
        EXPECT_EQ(scores.count(played), c.heldAfter ? 1u : 0u);
        EXPECT_EQ(rows().section('\n', 0, 0).section('|', 9),
                  c.enteredAgain ? "0" : (c.deleteRows ? "" : "-1"));
        EXPECT_TRUE(OwedStationCommands(OpenSession.SessionDatabase).owed().empty());
        OpenSession.SessionDatabase.close();
        windows.reports.clear();
    }
}

} // namespace
