// The update-movement and close-rounds dialog, offscreen, against the simulated base station,
// with scripted prompts and windows. The builder's Mitchell of three tables plays three rounds
// of three boards a table.

#include "session/movement/UpdateMovementDialog.h"

#include "common/ProgramState.h"
#include "common/Texts.h"
#include "platform/SettingsStore.h"
#include "session/OwedStationCommands.h"
#include "session/TableLoading.h"
#include "session/intake/IntakeFixture.h"
#include "session/provisioning/LoadingFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

// Each test opens a session, loads part of it into the simulated station, works the dialog through
// its widgets and then compares what the session database, the station, the log and the report
// hold. Call openLoaded before heldRound, sentSince or commandsSince, since they rely on the
// loaded tables and on the count taken at its end.
class UpdateMovementDialog : public tmtest::Loading {
protected:
    // Section A with tables 1 and 2 loaded; table 3 stays out of the base station.
    void openLoaded(const SessionBuilder& builder = SessionBuilder().mitchell(3, 3)) {
        open(builder);
        for (const int16_t table : {1, 2}) {
            db::Recordset row = tablesRow(1, table);
            QString ignored;
            AddTableToServer(SectionId(1), table, ignored, row, false, 0);
        }
        // The station's list of executed commands already holds the loading traffic. Its length
        // here is the baseline, so sentSince and commandsSince see just what the dialog caused. A
        // second openLoaded moves the baseline along.
        m_loaded = station().executed().size();
    }
    std::unique_ptr<frmUpdateMovement> showDialog(int16_t doWhat) {
        auto dialog = std::make_unique<frmUpdateMovement>();
        // The mode goes in before the window is shown, because the tests read the title, captions
        // and round list straight after this helper returns.
        dialog->pub_frmUpdateMovement_DoWhat = doWhat;
        dialog->show();
        return dialog;
    }
    // Looks a widget up by object name and type, and both must match. A miss is recorded under the
    // control's name but does not end the test, and null is returned.
    template <typename Control> static Control* control(QWidget& dialog, const char* name) {
        auto* found = dialog.findChild<Control*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Picks the commands sent since loading whose first byte is the given code, in the order the
    // station executed them.
    std::vector<Bytes> sentSince(int code) {
        std::vector<Bytes> sent;
        const std::vector<Bytes>& all = station().executed();
        for (size_t i = m_loaded; i < all.size(); ++i)
            if (all[i].at(0) == code)
                sent.push_back(all[i]);
        return sent;
    }
    size_t commandsSince() { return station().executed().size() - m_loaded; }
    // Hands out the station's own round by reference, so writing to its scores plants a result as
    // if the table had entered it. The section is fixed at 1, and the table has to be loaded:
    // openLoaded leaves table 3 out.
    sim::BaseStation::Round& heldRound(int table, int round) {
        return station().tables().at({1, table}).rounds.at(round);
    }
    static int receivedRows() {
        return OpenSession.SessionDatabase.lookup(R"(SELECT Count(*) FROM "ReceivedData")")
            .toInt32();
    }

    // A member, so that it can reach the fixture's helpers, and void, because its ASSERT lines
    // return from it on failure.
    void expectOwedMarkSentAgain(bool playedMeanwhile);

    tmtest::RecordingResultViews views;

private:
    // Holds a reference to views and must stay declared after it: members are destroyed in reverse
    // order, so the installation ends while the recorder still exists.
    const ReceivedResultViews::ScopedInstall m_views{views};
    size_t m_loaded = 0;
};

// A stand-alone result that differs from the not-played mark {0, 0, 64} in each byte, so a check
// can tell a kept result from an overwritten one.
const ScoreBytes kPlayed{17, 3, 5};

} // namespace

TEST_F(UpdateMovementDialog, NothingIsSentWithoutASectionOrWithoutAYes) {
    const struct {
        int16_t doWhat;
        QString question;
    } cases[] = {
        {frmUpdateMovement::UpdateMovement,
         "Any results already entered will be deleted from the selected round onwards. "
         "Continue?"},
        {frmUpdateMovement::CloseRounds, "Any missing results up to the selected round will be "
                                         "marked as 'Not played'. Continue?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doWhat);
        openLoaded();
        // The checks below index the recorded messages from 0, so those of the previous case have
        // to go first.
        tmtest::prompts().clear();
        const auto dialog = showDialog(c.doWhat);
        auto* sections = control<QListWidget>(*dialog, "lstSections");
        ASSERT_EQ(sections->count(), 1);
        EXPECT_EQ(sections->item(0)->text(), "Section A");
        EXPECT_TRUE(sections->item(0)->isSelected());

        // The only section comes up selected; deselecting it leads to the refusal, which comes
        // before the yes/no question.
        sections->item(0)->setSelected(false);
        // Answers are queued before the click because click() runs the button's handler before it
        // returns, prompts included.
        tmtest::prompts().answerMessage(PromptResult::Ok);
        control<QPushButton>(*dialog, "cmdUpdate")->click();
        ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
        EXPECT_EQ(tmtest::prompts().messages()[0].text, "Please select one or more sections.");
        EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Exclamation);

        sections->item(0)->setSelected(true);
        tmtest::prompts().answerMessage(PromptResult::No);
        control<QPushButton>(*dialog, "cmdUpdate")->click();
        ASSERT_EQ(tmtest::prompts().messages().size(), 2u);
        const MessageRequest& question = tmtest::prompts().messages()[1];
        EXPECT_EQ(question.text, c.question);
        EXPECT_EQ(question.buttons, PromptButtons::YesNo);
        // The second button of the yes/no pair is the default, so the destructive choice needs a
        // deliberate Yes.
        EXPECT_EQ(question.defaultButton, 2);

        // Neither the missing section nor the No may have any effect: no command goes out, no
        // report appears, and the dialog stays open for another try.
        EXPECT_EQ(commandsSince(), 0u);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(windows.reports.isEmpty());
    }
}

TEST_F(UpdateMovementDialog, TheEmptyRoundsOptionIsOfferedBeyondRoundOneAndWarnsWhenTicked) {
    openLoaded();
    const auto dialog = showDialog(frmUpdateMovement::UpdateMovement);
    EXPECT_EQ(dialog->windowTitle(), "Update movement");
    auto* rounds = control<QComboBox>(*dialog, "cboUpdateFromRound");
    auto* emptyRounds = control<QCheckBox>(*dialog, "chkEmptyRounds");
    ASSERT_EQ(rounds->count(), 3);
    EXPECT_EQ(rounds->currentText(), "1");
    EXPECT_TRUE(emptyRounds->isHidden());

    // The list starts at round 1 and its index at 0, so index 2 is round 3, the number that the
    // option's text must then name.
    rounds->setCurrentIndex(2);
    EXPECT_FALSE(emptyRounds->isHidden());
    EXPECT_EQ(emptyRounds->text(),
              "Erase results from prior rounds and continue Tallymakers from round 3.");
    tmtest::prompts().answerMessage(PromptResult::Ok);
    emptyRounds->click();
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.startsWith("WARNING!\r\rEnabling this"));
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Exclamation);
    emptyRounds->click(); // clearing it says nothing

    // The box is ticked again so that going back to round 1 is tested with the option on. It must
    // then be cleared as well as hidden, or an option that can't be seen would still apply.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    emptyRounds->click();
    rounds->setCurrentIndex(0);
    EXPECT_TRUE(emptyRounds->isHidden());
    EXPECT_FALSE(emptyRounds->isChecked());

    // Closing rounds has no such option.
    tmtest::prompts().clear();
    // Opened while the first dialog still exists, in the other mode. Its round 3 would show the
    // option in update mode, so the check at the end proves that the mode hides it.
    const auto closing = showDialog(frmUpdateMovement::CloseRounds);
    EXPECT_EQ(closing->windowTitle(), "Close rounds");
    EXPECT_EQ(control<QLabel>(*closing, "Label1")->text(), "Close round 1 to:");
    EXPECT_EQ(control<QPushButton>(*closing, "cmdUpdate")->text(), "&Close rounds");
    control<QComboBox>(*closing, "cboUpdateFromRound")->setCurrentIndex(2);
    EXPECT_TRUE(control<QCheckBox>(*closing, "chkEmptyRounds")->isHidden());
}

TEST_F(UpdateMovementDialog, UpdatingFromRoundThreeWithEmptyRoundsRebuildsEachTableFromRoundOne) {
    openLoaded();
    const auto dialog = showDialog(frmUpdateMovement::UpdateMovement);
    control<QComboBox>(*dialog, "cboUpdateFromRound")->setCurrentIndex(2);
    tmtest::prompts().answerMessage(PromptResult::Ok); // the warning
    control<QCheckBox>(*dialog, "chkEmptyRounds")->click();
    tmtest::prompts().answerMessage(PromptResult::Yes);
    control<QPushButton>(*dialog, "cmdUpdate")->click();

    // Table 3 is listed too: its update fails at the first step and is reported.
    const std::vector<Bytes> deletes = sentSince(15);
    // Only the two loaded tables get this far. Each command ends in 1 although round 3 was chosen,
    // because with the empty rounds option the table is rebuilt from the first round.
    ASSERT_EQ(deletes.size(), 2u);
    for (const Bytes& command : deletes)
        EXPECT_EQ(command.back(), 1);
    // One report covers all the tables, and the failure of table 3 does not take away the success
    // of table 1.
    ASSERT_EQ(windows.reports.size(), 1);
    EXPECT_TRUE(windows.reports[0].contains("Updating movement section A - table 1: OK\r\n"));
    EXPECT_TRUE(windows.reports[0].contains("Updating movement section A - table 3: failed"));
    const QStringList log = logLines("TMProLog.log").mid(2); // after the two loads
    // Two lines for three listed tables: the failed table 3 leaves none. The line names round 3,
    // the round chosen in the dialog, not the round the rebuild starts from.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("Section A - table 1 movement updated from round 3 ("));
    EXPECT_TRUE(log[0].endsWith(", Manual update)"));
    EXPECT_TRUE(windows.waitTexts.contains("Updating movement for table A 2"));
    EXPECT_FALSE(windows.waitShown);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(UpdateMovementDialog, ClosingTwoRoundsStoresTheBoardsWithoutAResultAsNotPlayed) {
    openLoaded();
    // Round 1 complete at table 1, round 2 with its first board only; table 2 has no results.
    for (const uint8_t board : heldRound(1, 1).boards)
        heldRound(1, 1).scores[board] = kPlayed;
    // A copy of the round's three boards. The first gets a result, so round2[1] and round2[2] are
    // the two boards left to be marked.
    const Bytes round2 = heldRound(1, 2).boards;
    heldRound(1, 2).scores[round2[0]] = kPlayed;
    // The pairs come from the session database's round-2 row of the table.
    OpenSession.SessionDatabase.execute(
        R"(UPDATE "RoundData" SET "NSPair" = 21, "EWPair" = 22 WHERE "Table" = 1 AND "Round" = 2)");

    const auto dialog = showDialog(frmUpdateMovement::CloseRounds);
    control<QComboBox>(*dialog, "cboUpdateFromRound")->setCurrentIndex(1);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    control<QPushButton>(*dialog, "cmdUpdate")->click();

    // One command for each missing board of table 1. Table 2 has no results at all and adds none,
    // so closing does not fill up a table that has not played.
    EXPECT_EQ(sentSince(17).size(), 2u);
    for (const int board : {round2[1], round2[2]})
        EXPECT_EQ(heldRound(1, 2).scores.at(board), (ScoreBytes{0, 0, 64})) << board;
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        R"(SELECT "Table", "Round", "Board", "PairNS", "PairEW", "Declarer", "NS/EW", "Remarks",
                  "Contract", "Erased" FROM "ReceivedData" ORDER BY "ID")");
    // Sorted by ID, the rows come in the order they were stored, which has to be the order of the
    // boards in the round.
    for (const int board : {round2[1], round2[2]}) {
        ASSERT_FALSE(rows.eof());
        EXPECT_EQ(rows[0].toInt16(), 1);
        EXPECT_EQ(rows[1].toInt16(), 2);
        EXPECT_EQ(rows[2].toInt16(), board);
        // The numbers 21 and 22 were written to the session database after loading, so finding
        // them here shows that the pairs are not taken from the station's copy of the movement.
        EXPECT_EQ(rows[3].toInt16(), 21);
        EXPECT_EQ(rows[4].toInt16(), 22);
        // A board without a result still gets a declarer: the north-south pair, with "N" as its
        // seat, while the contract stays empty.
        EXPECT_EQ(rows[5].toInt16(), 21);
        EXPECT_EQ(rows[6].toText(), "N");
        EXPECT_EQ(rows[7].toText(), "Not played");
        EXPECT_EQ(rows[8].toText(), "");
        EXPECT_FALSE(rows[9].toBool());
        rows.moveNext();
    }
    EXPECT_TRUE(rows.eof());
    // Both result views are told of the two new rows, and with the same IDs.
    EXPECT_EQ(views.listRows.size(), 2u);
    EXPECT_EQ(views.matrixIds(), views.listIds());
    EXPECT_EQ(
        logLines("TMProLog.log").mid(2), // after the two loads
        (QStringList{QStringLiteral("A1, 21-22, round 2, board %1, Not played").arg(round2[1]),
                     QStringLiteral("A1, 21-22, round 2, board %1, Not played").arg(round2[2])}));
    // Table 2 holds no result at all; table 3 is not in the base station and gets no line.
    ASSERT_EQ(windows.reports.size(), 1);
    EXPECT_EQ(windows.reports[0], "Boards marked as Not played for table A1: 2\r\n"
                                  "Boards marked as Not played for table A2: 0\r\n");
    EXPECT_FALSE(windows.waitShown);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(UpdateMovementDialog, ABoardTheBaseStationRefusesIsReportedAndNotStored) {
    openLoaded();
    for (const uint8_t board : heldRound(1, 1).boards)
        heldRound(1, 1).scores[board] = kPlayed;
    const Bytes round2 = heldRound(1, 2).boards;
    heldRound(1, 2).scores[round2[0]] = kPlayed;
    // The station's normal handler is kept before it is replaced, so that the new one can pass on
    // everything it does not refuse.
    const sim::BaseStation::Command store = station().command(17);
    const int refused = round2[1];
    // A score command ends with the board and its three score bytes. For the mark these are board,
    // 0, 0, 64, so the last byte tells the mark and the fourth from the end the board. Only the
    // mark for round2[1] is refused; the one for round2[2] reaches the normal handler.
    station().setCommand(17, [store, refused](sim::BaseStation& s, const Bytes& command) {
        return command.back() != 64 || command[command.size() - 4] != refused
                   ? store(s, command)
                   : sim::Reply{sim::kNotFound, {}};
    });

    // The report reads in the director's language throughout, "Not played" too.
    ProgramStatus.CurrentLanguage = German;
    const auto dialog = showDialog(frmUpdateMovement::CloseRounds);
    control<QComboBox>(*dialog, "cboUpdateFromRound")->setCurrentIndex(1);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    control<QPushButton>(*dialog, "cmdUpdate")->click();

    // The lookup gives a single value, so the row count after it is needed to show that the
    // refused board left no row beside this one.
    EXPECT_EQ(OpenSession.SessionDatabase.lookup(R"(SELECT "Board" FROM "ReceivedData")").toInt16(),
              round2[2]);
    EXPECT_EQ(receivedRows(), 1);
    ASSERT_EQ(windows.reports.size(), 1);
    // The refused board's line comes before the count of its table, and the count includes only
    // the board that was stored: 1 of 2. The line for table 2 follows and is not compared.
    EXPECT_TRUE(windows.reports[0].startsWith(
        QStringLiteral(
            "A - Tisch 1, Runde 2, Board %1: Nicht gespielt fehlgeschlagen (Fehler: 10)\r\n"
            "Boards als Nicht gespielt markiert für Tisch A1: 1\r\n")
            .arg(refused)))
        << windows.reports[0].toStdString();
}

// Closing rounds while another program holds the session's write lock: the session refuses the
// marks before the base station is told anything, so the two still agree. Once the lock is gone
// the same close stores and marks both boards.
TEST_F(UpdateMovementDialog, ClosingUnderAnotherProgramsLockChangesNeitherTheSessionNorTheStation) {
    openLoaded();
    for (const uint8_t board : heldRound(1, 1).boards)
        heldRound(1, 1).scores[board] = kPlayed;
    const Bytes round2 = heldRound(1, 2).boards;
    heldRound(1, 2).scores[round2[0]] = kPlayed;
    // A second connection to the same database plays the other program. Its open transaction holds
    // the write lock until it is reset.
    std::optional<db::Database> other = db::Database::open(OpenSession.SessionDatabase.name());
    std::optional<db::Transaction> otherWrites(std::in_place, *other);
    {
        const auto dialog = showDialog(frmUpdateMovement::CloseRounds);
        control<QComboBox>(*dialog, "cboUpdateFromRound")->setCurrentIndex(1);
        tmtest::prompts().answerMessage(PromptResult::Yes);
        tmtest::prompts().answerMessage(PromptResult::Ok); // the lock's box
        control<QPushButton>(*dialog, "cmdUpdate")->click();
    }
    ASSERT_EQ(tmtest::prompts().messages().size(), 2u);
    EXPECT_EQ(tmtest::prompts().messages()[1].text, GetText(1713));
    EXPECT_TRUE(sentSince(17).empty());
    // The one score is the result planted above. With no row stored and nothing owed either, a
    // refused close leaves no trace that could be sent later.
    EXPECT_EQ(heldRound(1, 2).scores.size(), 1u);
    EXPECT_EQ(receivedRows(), 0);
    EXPECT_TRUE(OwedStationCommands(OpenSession.SessionDatabase).owed().empty());

    // The transaction works on the other connection, so it has to end before that connection is
    // closed.
    otherWrites.reset();
    other.reset();
    const auto dialog = showDialog(frmUpdateMovement::CloseRounds);
    control<QComboBox>(*dialog, "cboUpdateFromRound")->setCurrentIndex(1);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    control<QPushButton>(*dialog, "cmdUpdate")->click();
    // Counted since loading, not since the first attempt; as that one sent nothing, both commands
    // belong to this close.
    EXPECT_EQ(sentSince(17).size(), 2u);
    for (const int board : {round2[1], round2[2]})
        EXPECT_EQ(heldRound(1, 2).scores.at(board), (ScoreBytes{0, 0, 64})) << board;
    EXPECT_EQ(receivedRows(), 2);
}

// A mark the base station does not answer (the connection lost on the way) is stored in the
// session with the mark owed, and said so in the report; the housekeeping sends it again once the
// base station answers. A board the table has played meanwhile keeps its result.
void UpdateMovementDialog::expectOwedMarkSentAgain(bool playedMeanwhile) {
    {
        openLoaded();
        for (const uint8_t board : heldRound(1, 1).boards)
            heldRound(1, 1).scores[board] = kPlayed;
        const Bytes round2 = heldRound(1, 2).boards;
        heldRound(1, 2).scores[round2[0]] = kPlayed;
        // With two of the three boards played, round2[2] is the only one missing, so exactly one
        // mark is at stake.
        heldRound(1, 2).scores[round2[1]] = kPlayed;
        bool mute = true;
        const sim::BaseStation::Command store = station().command(17);
        // The handler holds mute by reference, so one installation serves both phases. While mute
        // is true it leaves the score unstored and has the answer suppressed; once it is false,
        // commands go to the normal handler.
        station().setCommand(17, [store, &mute](sim::BaseStation& s, const Bytes& command) {
            if (!mute)
                return store(s, command);
            s.inject({sim::FaultKind::MuteAnswer, 0, 1});
            return sim::Reply{7, {}};
        });
        {
            const auto dialog = showDialog(frmUpdateMovement::CloseRounds);
            control<QComboBox>(*dialog, "cboUpdateFromRound")->setCurrentIndex(1);
            tmtest::prompts().answerMessage(PromptResult::Yes);
            control<QPushButton>(*dialog, "cmdUpdate")->click();
        }
        // The row is in the session although the station holds no score for the board. This gap is
        // what the owed entry records.
        EXPECT_EQ(receivedRows(), 1);
        EXPECT_EQ(heldRound(1, 2).scores.count(round2[2]), 0u);
        const std::vector<OwedStationCommand> owed =
            OwedStationCommands(OpenSession.SessionDatabase).owed();
        ASSERT_EQ(owed.size(), 1u);
        // The entry carries all that is needed to repeat the mark without the dialog: section 1,
        // table 1, round 2, the board and the bytes {0, 0, 64}.
        EXPECT_EQ(owed[0],
                  OwedStationCommand(OwedScoreCommand{true, 1, 1, 2, round2[2], {0, 0, 64}}));
        ASSERT_EQ(windows.reports.size(), 1);
        EXPECT_TRUE(windows.reports[0].startsWith(
            QStringLiteral("A - table 1, round 2, board %1: Not played stored; the base station "
                           "has not taken it yet")
                .arg(round2[2])))
            << windows.reports[0].toStdString();
        windows.reports.clear();

        mute = false;
        // The result goes straight into the station, after the mark became owed and before it is
        // sent again.
        if (playedMeanwhile)
            heldRound(1, 2).scores[round2[2]] = kPlayed;
        ProgramStatus.ServerConnected = true;
        EXPECT_EQ(SendOwedStationCommands(), 0);
        // The entry is gone in both cases. A mark overtaken by a real result is dropped, not kept
        // for another try.
        EXPECT_TRUE(OwedStationCommands(OpenSession.SessionDatabase).owed().empty());
        EXPECT_EQ(heldRound(1, 2).scores.at(round2[2]),
                  playedMeanwhile ? kPlayed : (ScoreBytes{0, 0, 64}));
    }
}

TEST_F(UpdateMovementDialog, AMarkTheBaseStationDoesNotTakeIsOwedAndSentAgain) {
    expectOwedMarkSentAgain(false);
}

TEST_F(UpdateMovementDialog, AnOwedMarkIsNotSentOverAResultEnteredMeanwhile) {
    expectOwedMarkSentAgain(true);
}

TEST_F(UpdateMovementDialog, WithoutAMovementNoRoundIsOfferedAndNothingUpdated) {
    openLoaded();
    // Only the session's movement is deleted; the station keeps its loaded tables. It has to
    // happen before the dialog is shown, which then finds no rounds to list.
    OpenSession.SessionDatabase.execute(R"(DELETE FROM "RoundData")");
    const auto dialog = showDialog(frmUpdateMovement::UpdateMovement);
    EXPECT_EQ(control<QComboBox>(*dialog, "cboUpdateFromRound")->count(), 0);
    EXPECT_TRUE(control<QCheckBox>(*dialog, "chkEmptyRounds")->isHidden());
    auto* update = control<QPushButton>(*dialog, "cmdUpdate");
    EXPECT_FALSE(update->isEnabled());
    // Qt ignores click() on a disabled button, so the handler does not run and no answer needs to
    // be queued.
    update->click();
    EXPECT_TRUE(tmtest::prompts().messages().empty());
    EXPECT_EQ(commandsSince(), 0u);
}

TEST_F(UpdateMovementDialog, ADatabaseFailureShowsTheErrorBoxAndClosesTheWaitWindow) {
    openLoaded();
    for (const uint8_t board : heldRound(1, 1).boards)
        heldRound(1, 1).scores[board] = kPlayed;
    // Leaves two boards of round 2 without a result, so that closing has rows to store and runs
    // into the dropped table.
    heldRound(1, 2).scores[heldRound(1, 2).boards[0]] = kPlayed;
    const auto dialog = showDialog(frmUpdateMovement::CloseRounds);
    control<QComboBox>(*dialog, "cboUpdateFromRound")->setCurrentIndex(1);
    // Dropped once the dialog is up, so the failure strikes during the close and not while the
    // window is being filled.
    OpenSession.SessionDatabase.execute(R"(DROP TABLE "ReceivedData")");
    tmtest::prompts().answerMessage(PromptResult::Yes);
    tmtest::prompts().answerMessage(PromptResult::Yes); // go on after the error box
    control<QPushButton>(*dialog, "cmdUpdate")->click();

    // The question and one error box, although two boards were missing: the failure is not
    // reported once per board.
    ASSERT_EQ(tmtest::prompts().messages().size(), 2u);
    EXPECT_EQ(tmtest::prompts().messages()[1].icon, PromptIcon::Critical);
    EXPECT_TRUE(tmtest::prompts().messages()[1].text.contains("frmUpdateMovement"));
    // Yes in the error box lets the program go on. The wait window must not stay behind, and the
    // report and the closing of the dialog still follow.
    EXPECT_EQ(tmtest::programEndCount(), 0);
    EXPECT_FALSE(windows.waitShown);
    EXPECT_EQ(windows.reports.size(), 1);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(UpdateMovementDialog, ProgramModeOneOffersOnlyTheSectionsThisComputerServes) {
    const struct {
        const char* programMode;
        QStringList sections;
    } cases[] = {{"1", {"Section B"}}, {"0", {"Section A", "Section B", "Section C"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programMode);
        SettingsStore::save(kSettingsApp, "Settings", "Programmode", c.programMode);
        // servedBy applies to the section built just before it: A belongs to computer 2, B to
        // computer 1, and C is given no computer. As computer 1, mode 1 therefore offers B alone,
        // while mode 0 offers all three.
        open(SessionBuilder().mitchell(3).servedBy(2).mitchell(3).servedBy(1).mitchell(1));
        OpenSession.ThisClientID = 1;
        const auto dialog = showDialog(frmUpdateMovement::CloseRounds);
        auto* list = control<QListWidget>(*dialog, "lstSections");
        QStringList offered;
        for (int i = 0; i < list->count(); ++i)
            offered << list->item(i)->text();
        EXPECT_EQ(offered, c.sections);
        // No entry is the current one when the dialog opens, whether one section is offered or
        // several.
        EXPECT_EQ(list->currentItem(), nullptr);
    }
}
