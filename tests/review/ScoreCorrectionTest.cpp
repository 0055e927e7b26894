/*
 * Drives the score correction dialog from opening to OK against a session of three results and
 * checks what reaches the database, the result list, the prompts and the base station. Most tests
 * change row 1 by SQL, open the dialog on it, fill its boxes and press OK through correct(), then
 * read the row back as text. A prompt's answer has to be queued before the action that raises it.
 * Follow-up work is caught by a recorder installed in place of the services, so both its order and
 * its absence after a failed save can be checked.
 */
#include "common/ProgramState.h"
#include "common/ResultColumns.h"
#include "common/SectionAppFlags.h"
#include "common/Settings.h"
#include "common/TextFit.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/LinkFixture.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "platform/LocaleFormats.h"
#include "platform/SettingsStore.h"
#include "review/ScoreEntry.h"
#include "review/frmChangeScore.h"
#include "session/IntakeViews.h"
#include "session/LiveSessionState.h"
#include "session/ProvisioningFixture.h"
#include "session/ReadPassServices.h"
#include "session/ReceivedResults.h"
#include "session/SectionTable.h"
#include "session/SuspiciousContractCheck.h"
#include "support/MainWindowStandIn.h"
#include "support/TestHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <optional>
#include <sqlite3.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

// The values are the numbers in the boxes' object names, so PairNS is txtDetail_4 and Remarks is
// txtDetail_11. Boxes 0 to 3 hold section, table, round and board, which these tests never enter.
enum Box { PairNS = 4, PairEW, Declarer, Direction, Contract, Result, Lead, Remarks };

// One entry: a box and its text, set as it is (or typed key by key through the box's filter).
struct Entry {
    int box;
    QString text;
    // False puts the text in with setText, which raises no key events; true sends a key press for
    // each character, so the dialog can reshape or reject the input as it is typed.
    bool typed = false;
};

// The follow-ups of a save, recorded in the order they happen.
class Recorder final : public AppItemForwarder,
                       public ReceivedResultViews,
                       public SuspiciousContractCheck,
                       public ReadPassViews,
                       public SectionAppFlags {
public:
    // The empty overrides here and below leave no trace in calls; a test that has to notice one of
    // them must make it record first.
    std::optional<qint64> keepCollected(const PassAppItems&, RecordCommit) override {
        return std::nullopt;
    }
    void confirmCollected(qint64) override {}
    void dropCollected(qint64) override {}
    void queuePassItems(const PassAppItems&, const QList<qint64>&) override {}
    void addScoreCollectionToQueue(const QStringList& ids, const QString& guid) override {
        calls << "queue " + ids.join(',') + " " + guid;
    }
    // The flag prints as 0 or 1, so an upload without status display is recorded as "upload 0".
    void initiateProcess(bool showStatus) override {
        calls << QStringLiteral("upload %1").arg(showStatus);
    }
    void addListRow(int32_t, const ReceivedResult&) override {}
    void removeListRow(int32_t) override {}
    QStringList selectedListRows() const override { return {}; }
    // Records ID, section, table, declarer, board, contract, direction and result in that order:
    // result 1 corrected to +1 reads "matrix 1 1 1 3 1 4 S N +1". The three texts go in through
    // one arg call, so a percent sign in one of them is not taken for a placeholder.
    void showInMatrix(int32_t id, const ReceivedResult& r) override {
        calls << QStringLiteral("matrix %1 %2 %3 %4 %5 %6 %7 %8")
                     .arg(id)
                     .arg(r.Section.value)
                     .arg(r.Table)
                     .arg(r.Declarer)
                     .arg(r.Board)
                     .arg(r.Contract, r.Direction, r.Result);
    }
    void clearMatrixCell(SectionId, int16_t, int16_t, int16_t) override {}
    void check(int16_t board) override { calls << QStringLiteral("check %1").arg(board); }
    void formatMonitorGrids() override {}
    void refreshPlayerNamesView() override {}
    void checkSuspiciousContracts(int16_t) override {}
    void refreshResultDisplays() override { calls << "refresh"; }
    bool showInApp(int) const override { return published; }

    QStringList calls;
    // Answers showInApp for any section; a test switches it on to get the queue and upload steps.
    bool published = false;
};

// The recorder in place of the follow-ups' services, with the app publication on and an empty
// changed-boards set.
struct RecordedFollowUps {
    RecordedFollowUps() {
        SettingsStore::save(kSettingsApp, "App", "AppPublication", "yes");
        OpenSession.UpdatedBoards = std::make_unique<cUpdatedBoards>();
    }
    // Declared before the installs, which refer to it: members are destroyed in reverse order, so
    // each install ends while the recorder still exists.
    Recorder recorder;
    const AppItemForwarder::ScopedInstall queue{recorder};
    const ReceivedResultViews::ScopedInstall views{recorder};
    const SuspiciousContractCheck::ScopedInstall checks{recorder};
    const ReadPassViews::ScopedInstall refresh{recorder};
    const SectionAppFlags::ScopedInstall flags{recorder};
};

// Holds one session with three results of board 1 and at most one dialog at a time. The helpers
// read the stored state back as text, so a test compares against literals such as "-1" or "4 S".
class ScoreCorrectionTest : public LinkTest, public tmtest::SessionFixture {
protected:
    // The results get IDs 1 to 3 in this order. Each lists section, table, round, board, the two
    // pairs, direction, contract and result, so result 1 is table 1, pairs 3 and 12, 4 S by North,
    // just made.
    ScoreCorrectionTest() {
        session(SessionBuilder()
                    .mitchell(3, 2)
                    .property("Session", 10, "Club night")
                    .property("ServerStatus", 11, QByteArray(32, '\0'))
                    .result({1, 1, 1, 1, 3, 12, "N", "4 S", "="})
                    .result({1, 2, 1, 1, 1, 2, "N", "3 NT", "+1"})
                    .result({1, 3, 1, 1, 2, 3, "S", "3 NT", "+1"}));
        // Each of the three results is declared by North or South, so the North-South pair is the
        // declarer: 3, 1 and 2.
        execute(R"(UPDATE "ReceivedData" SET "Declarer"="PairNS")");
        LoadSectionTable();
        list.setColumnCount(21);
    }
    // The dialog was given a pointer to list, so it goes first, while the list and the session are
    // still there.
    ~ScoreCorrectionTest() override { dialog.reset(); }

    static void execute(const QString& sql, const db::Params& params = {}) {
        OpenSession.SessionDatabase.execute(sql, params);
    }
    // A column name cannot be bound as a parameter, so it is put into the statement text and must
    // be a plain name from the test; the ID is bound.
    static QString stored(const QString& field, int32_t id = 1) {
        return OpenSession.SessionDatabase
            .lookup(QStringLiteral(R"(SELECT "%1" FROM "ReceivedData" WHERE "ID"=?)").arg(field),
                    {id})
            .toText();
    }
    // Dereferences the property without a check, which relies on the constructor having created
    // ServerStatus.
    static QByteArray stamp() {
        return OpenSession.SessionDatabase.property("ServerStatus")->value.toByteArray();
    }
    // Every stored result row, field by field.
    static QStringList rows() {
        // Ordered by ID so that two snapshots taken around a save can be compared as they are; a
        // difference in any column of any row shows.
        QStringList texts;
        db::Recordset all = OpenSession.SessionDatabase.openForwardOnly(
            R"(SELECT * FROM "ReceivedData" ORDER BY "ID")");
        for (; !all.eof(); all.moveNext()) {
            QStringList fields;
            for (int i = 0; i < all.fieldCount(); ++i)
                fields << all[i].toText();
            texts << fields.join(u'|');
        }
        return texts;
    }
    // Selects how the Result box reads and shows a result. For 4 S just made, 0 takes "=", 1 takes
    // the trick count "10" and 2 takes the level made, "4". The database holds "=" in each case.
    static void notation(int value) {
        SettingsStore::save(kSettingsApp, "Settings", "ResultTPC", QString::number(value));
    }

    // Replaces the dialog of an earlier call, so a test can open it in a loop. The list and the ID
    // are set before activate(), which loads the row. It expects the row to exist; a test for a
    // missing row has to build the dialog itself.
    frmChangeScore& openDialog(int32_t id = 1) {
        dialog = std::make_unique<frmChangeScore>();
        dialog->setResultList(&list);
        dialog->setResultId(id);
        EXPECT_TRUE(dialog->activate());
        return *dialog;
    }
    // Finds a box by its object name and returns null when no box has that number, which the
    // callers do not check.
    QLineEdit* box(int index) const {
        return dialog->findChild<QLineEdit*>(QStringLiteral("txtDetail_%1").arg(index));
    }
    QCheckBox* check(const QString& name) const { return dialog->findChild<QCheckBox*>(name); }
    void enter(const Entry& entry) {
        QLineEdit* target = box(entry.box);
        if (!entry.typed) {
            target->setText(entry.text);
            return;
        }
        target->clear();
        for (const QChar c : entry.text) {
            // The key code is unknown, so the character travels only in the event's text.
            // sendEvent delivers at once, so the event may live on the stack.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &press);
        }
    }
    // Opens the dialog on result 1, enters the entries and presses OK.
    void correct(const std::vector<Entry>& entries) {
        openDialog();
        for (const Entry& entry : entries)
            enter(entry);
        dialog->cmdOkClick();
    }

    // The section table's views as the program installs them (the changed-boards set reads the
    // sections' groups through them).
    const tmtest::ProvisioningServicesInstalled services;
    QTreeWidget list;
    std::unique_ptr<frmChangeScore> dialog;
};

// Stored values are English and relative; the boxes show them in the chosen language and notation.
// Here NT becomes SA, EW becomes OW and HQ becomes HV, and "=" in a contract of three becomes 6 +
// 3 = 9 tricks.
TEST_F(ScoreCorrectionTest, ShowsTheRowInTheLanguageAndNotation) {
    SetLanguage(Dutch);
    notation(1);
    execute(R"(UPDATE "ReceivedData" SET "Contract"='3 NT', "NS/EW"='EW', "LeadCard"='HQ',
               "SuspiciousContract"=2, "Processed3"=-1 WHERE "ID"=1)");
    openDialog();
    EXPECT_EQ(dialog->windowTitle(), RemoveAccelerator(GetText(237)));
    // The position in this list is the box number, from the section letter in box 0 to the lead in
    // box 10.
    const QStringList expected = {"A", "1", "1", "1", "3", "12", "3", "OW", "3 SA", "9", "HV"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(box(i)->text(), expected[i]) << i;
    EXPECT_FALSE(box(3)->isEnabled());
    EXPECT_TRUE(box(PairNS)->isEnabled());
    EXPECT_TRUE(check("chkDetail_3")->isChecked());
    EXPECT_FALSE(check("chkDetail_4")->isChecked());
    EXPECT_FALSE(check("chkDetail_5")->isEnabled());
    // A mark of 2 stands for a contract that was flagged and then validated, so the box is both
    // shown and ticked.
    EXPECT_FALSE(check("chkSuspiciousContract")->isHidden());
    EXPECT_TRUE(check("chkSuspiciousContract")->isChecked());
    // The board's results: the row itself and the two others of board 1.
    EXPECT_EQ(dialog->findChild<QTreeWidget*>("lvlBoardResults")->topLevelItemCount(), 3);
}

TEST_F(ScoreCorrectionTest, AGoneRowClosesTheDialogWithItsMessage) {
    dialog = std::make_unique<frmChangeScore>();
    // The session has only the IDs 1 to 3. openDialog() is not used because it expects activate()
    // to succeed.
    dialog->setResultId(99);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    EXPECT_FALSE(dialog->activate());
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text, GetText(1160));
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(dialog->closed());
}

TEST_F(ScoreCorrectionTest, RefusedEntriesNameTheirBoxAndSaveNothing) {
    // The three notations have their own wording for a wrong result, with the lines joined by
    // carriage returns as the dialog does it.
    const QString relative = GetText(1094) + "\r=, +1, +6, -2, -10.\r" + GetText(1101);
    const QString tricks = GetText(1094) + "\r0, 1, 2, ... , 11, 12, 13\r" + GetText(1101);
    const QString american = GetText(1094) + "\r-10, -2, -1, 3, 7\r" + GetText(1101);
    // Each case gives the notation, the entries, the message and the box that must get the focus.
    // The limits follow from 4 S, which needs 10 tricks: +3 is all 13, so +4 is refused, and -10
    // is none, so -11 is refused. In notation 2 a made contract is entered as a level from 4 to 7,
    // so 3 and 8 are refused. With contract, result and lead all empty and no remark, the contract
    // is the one reported.
    const struct {
        int notation;
        std::vector<Entry> entries;
        QString message;
        int focus;
    } cases[] = {
        {0, {{PairNS, "0"}}, GetText(1106), PairNS},
        {0, {{PairNS, "ab"}}, GetText(1106), PairNS},
        {0, {{PairNS, ""}}, GetText(1106), PairNS},
        {0, {{PairEW, ""}}, GetText(1107), PairEW},
        {0, {{Declarer, "7"}}, "Incorrect declarer number. It should be 3 or  12.", Declarer},
        // The declarer is rounded to a whole number, halves to the even one: 4 and 2.
        {0, {{Declarer, "3.5"}}, "Incorrect declarer number. It should be 3 or  12.", Declarer},
        {0, {{Declarer, "2.5"}}, "Incorrect declarer number. It should be 3 or  12.", Declarer},
        {0, {{Direction, "NE", true}}, GetText(1092), Direction},
        {0, {{Contract, ""}, {Result, ""}, {Lead, ""}}, GetText(1093), Contract},
        {0, {{Contract, "8 S"}}, GetText(1093), Contract},
        {0, {{Contract, "0 NT"}}, GetText(1093), Contract},
        {0, {{Contract, "S"}}, GetText(1093), Contract},
        {0, {{Contract, "4 S xxx"}}, GetText(1093), Contract},
        {0, {{Result, "+4"}}, relative, Result},
        {0, {{Result, "-11"}}, relative, Result},
        {0, {{Result, "+0"}}, relative, Result},
        {0, {{Result, "+ 1"}}, relative, Result},
        {0, {{Result, "1"}}, relative, Result},
        {0, {{Result, ""}}, relative, Result},
        {1, {{Result, "14"}}, tricks, Result},
        {1, {{Result, "-1"}}, tricks, Result},
        // No trick count at all is refused, not saved as 0 tricks.
        {1, {{Result, ""}}, tricks, Result},
        {1, {{Result, "x"}}, tricks, Result},
        {2, {{Result, "3"}}, american, Result},
        {2, {{Result, "0"}}, american, Result},
        {2, {{Result, "8"}}, american, Result},
        {2, {{Result, "-11"}}, american, Result},
        {0, {{Lead, "S1"}}, GetText(1095), Lead},
        {0, {{Lead, "S11"}}, GetText(1095), Lead},
        {0, {{Lead, "Z2"}}, GetText(1095), Lead},
    };
    // No reset of the row is needed between cases, because a refused entry leaves it as it was;
    // the checks at the end of the loop confirm that.
    for (const auto& c : cases) {
        notation(c.notation);
        // Drops the previous case's message, so that the count of one below belongs to this case
        // alone.
        tmtest::prompts().clear();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        correct(c.entries);
        const QString label = QString::number(c.entries[0].box) + " " + c.entries[0].text;
        ASSERT_EQ(tmtest::prompts().messages().size(), 1u) << label.toStdString();
        EXPECT_EQ(tmtest::prompts().messages()[0].text, c.message) << label.toStdString();
        EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Exclamation);
        // Asked of the dialog, focusWidget() gives the child that last received setFocus, so the
        // check does not need the dialog to be the active window.
        EXPECT_EQ(dialog->focusWidget(), box(c.focus)) << label.toStdString();
        EXPECT_FALSE(dialog->closed());
        EXPECT_EQ(stored("Contract"), "4 S");
        EXPECT_EQ(stored("PairNS"), "3");
    }
}

TEST_F(ScoreCorrectionTest, AcceptedEntriesAreStoredInEnglishNotation) {
    // Each case gives the language, the notation, the entries and the six stored fields that must
    // come out. "2.6" rounds to pair 3. The remark "Not played" empties contract and result, and a
    // remark such as "40%-60%" lets both be left empty. PASS drops the result and the lead entered
    // with it. Trick counts are turned into differences: 0 tricks in 4 S are 0 - 10 = -10, and
    // level 5 in notation 2 is 5 - 4 = +1.
    const struct {
        int language, notation;
        std::vector<Entry> entries;
        const char *declarer, *direction, *contract, *result, *lead, *remarks;
    } cases[] = {
        {English, 0, {{Declarer, "03"}}, "3", "N", "4 S", "=", "", ""},
        {English, 0, {{Declarer, "2.6"}}, "3", "N", "4 S", "=", "", ""},
        {English, 0, {{Direction, "ns", true}}, "3", "NS", "4 S", "=", "", ""},
        {English, 0, {{Remarks, "Not played"}}, "3", "N", "", "", "", "Not played"},
        {English,
         0,
         {{Contract, ""}, {Result, ""}, {Remarks, "40%-60%"}},
         "3",
         "N",
         "",
         "",
         "",
         "40%-60%"},
        {English,
         0,
         {{Contract, "PASS"}, {Result, "+1"}, {Lead, "S2"}},
         "3",
         "N",
         "PASS",
         "",
         "",
         ""},
        {English, 0, {{Contract, "5ntx", true}}, "3", "N", "5 NT x", "=", "", ""},
        {English, 0, {{Result, "C"}}, "3", "N", "4 S", "=", "", ""},
        {English, 0, {{Result, "+3"}}, "3", "N", "4 S", "+3", "", ""},
        {English, 0, {{Result, "-10"}}, "3", "N", "4 S", "-10", "", ""},
        {English, 1, {{Result, "10"}}, "3", "N", "4 S", "=", "", ""},
        {English, 1, {{Result, "0"}}, "3", "N", "4 S", "-10", "", ""},
        {English, 2, {{Result, "5"}}, "3", "N", "4 S", "+1", "", ""},
        {English, 2, {{Result, "4"}}, "3", "N", "4 S", "=", "", ""},
        {English, 2, {{Result, "-10"}}, "3", "N", "4 S", "-10", "", ""},
        {English, 0, {{Lead, "x"}}, "3", "N", "4 S", "=", "x", ""},
        {English, 0, {{Lead, "SJ"}}, "3", "N", "4 S", "=", "SJ", ""},
        {English, 0, {{Lead, "D3"}}, "3", "N", "4 S", "=", "D3", ""},
        {English, 0, {{Lead, "Sx"}}, "3", "N", "4 S", "=", "Sx", ""},
        {English, 0, {{Lead, "h 10", true}}, "3", "N", "4 S", "=", "H10", ""},
        {Dutch,
         0,
         {{Direction, "OW"}, {Contract, "3 SA"}, {Lead, "HV"}},
         "3",
         "EW",
         "3 NT",
         "=",
         "HQ",
         ""},
        {Norwegian, 0, {{Lead, "SPJ"}}, "3", "N", "4 S", "=", "SJ", ""},
        {Danish, 0, {{Contract, "4sp", true}, {Lead, "spb", true}}, "3", "N", "4 S", "=", "SJ", ""},
    };
    for (const auto& c : cases) {
        // Accepted entries are saved, so the row is put back before each case; otherwise a case
        // would start from the values the one before it stored.
        execute(R"(UPDATE "ReceivedData" SET "Declarer"=3, "NS/EW"='N', "Contract"='4 S',
                   "Result"='=', "LeadCard"='', "Remarks"='' WHERE "ID"=1)");
        // Language and notation have to be set before the dialog opens, since it fills its boxes
        // in them.
        SetLanguage(c.language);
        notation(c.notation);
        correct(c.entries);
        const std::string label = c.entries[0].text.toStdString();
        EXPECT_TRUE(dialog->closed()) << label;
        EXPECT_EQ(stored("Declarer"), c.declarer) << label;
        EXPECT_EQ(stored("NS/EW"), c.direction) << label;
        EXPECT_EQ(stored("Contract"), c.contract) << label;
        EXPECT_EQ(stored("Result"), c.result) << label;
        EXPECT_EQ(stored("LeadCard"), c.lead) << label;
        EXPECT_EQ(stored("Remarks"), c.remarks) << label;
    }
    // The messages are never cleared in the loop, so this covers all the cases at once.
    EXPECT_TRUE(tmtest::prompts().messages().empty());
}

// Suits have two letters in this language, as in "SPJ" for the jack of spades. "NTJ" has the same
// shape, but notrump is no suit a card can have, so the lead is refused.
TEST_F(ScoreCorrectionTest, ALeadOfTheNotrumpTextFailsInTwoLetterLanguages) {
    SetLanguage(Norwegian);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    correct({{Lead, "NTJ"}});
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text, GetText(1095));
}

// Validating one flagged contract also validates the same contract elsewhere: same board,
// direction, contract and result, in the same group, and itself flagged. Each twin below differs
// from the first in one of these points, so a condition lost from the match shows up under its own
// label.
TEST_F(ScoreCorrectionTest, ValidatingAFlaggedContractValidatesItsTwinsOnly) {
    // Result 1 flagged as "3 NT" "+1" by North; table 3 plays in another group.
    execute(
        R"(UPDATE "ReceivedData" SET "Contract"='3 NT', "Result"='+1', "SuspiciousContract"=0)");
    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=1 WHERE "ID"=1)");
    execute(R"(UPDATE "Tables" SET "Group"=2 WHERE "Table"=3)");
    const struct {
        const char* what;
        int table, board;
        const char *direction, *contract, *result;
        // The mark is 0 for not flagged, 1 for flagged and 2 for validated. Only 1 may turn into
        // 2; a row that was never flagged keeps its 0.
        int mark, expected;
    } twins[] = {
        {"identical", 2, 1, "N", "3 NT", "+1", 1, 2},
        {"identical, already validated", 2, 1, "N", "3 NT", "+1", 2, 2},
        {"identical, never flagged", 2, 1, "N", "3 NT", "+1", 0, 0},
        {"declared by South", 2, 1, "S", "3 NT", "+1", 1, 1},
        {"on another board", 2, 2, "N", "3 NT", "+1", 1, 1},
        {"doubled", 2, 1, "N", "3 NT x", "+1", 1, 1},
        {"another result", 2, 1, "N", "3 NT", "=", 1, 1},
        // The twins are those of the row as it was stored, not as it is corrected.
        {"the corrected result", 2, 1, "N", "3 NT", "+2", 1, 1},
        {"in another group", 3, 1, "N", "3 NT", "+1", 1, 1},
    };
    // The rows go into round 2, away from the fixture's own results of round 1, and take the IDs 4
    // to 12 in the order of the table.
    for (const auto& twin : twins)
        execute(R"(INSERT INTO "ReceivedData" ("Section", "Table", "Round", "Board", "PairNS",
                   "PairEW", "Declarer", "NS/EW", "Contract", "Result", "SuspiciousContract")
                   VALUES (1, ?, 2, ?, 1, 2, 1, ?, ?, ?, ?))",
                {twin.table, twin.board, twin.direction, twin.contract, twin.result, twin.mark});

    openDialog();
    check("chkSuspiciousContract")->setChecked(true);
    // Changes the result in the same save as the tick. The twins are still looked up with the
    // stored "+1", so the row that holds "+2" stays flagged.
    box(Result)->setText("+2");
    dialog->cmdOkClick();
    EXPECT_EQ(stored("SuspiciousContract", 1), "2");
    EXPECT_EQ(stored("Result", 1), "+2");
    // Results 1 to 3 come from the fixture, so the first twin is 4.
    int32_t id = 4;
    for (const auto& twin : twins)
        EXPECT_EQ(stored("SuspiciousContract", id++), QString::number(twin.expected)) << twin.what;
}

TEST_F(ScoreCorrectionTest, TheValidBoxSetsTheMarkOnlyWhereItIsShown) {
    // While the box is shown, its tick decides the mark: ticked gives 2, unticked gives 1, which
    // also takes an earlier validation back. While it is hidden, the save leaves the stored mark
    // alone.
    const struct {
        int shown;  // the mark when the dialog opened
        int stored; // the mark when OK is pressed
        bool ticked;
        int expected;
    } cases[] = {
        {1, 1, false, 1},
        {2, 2, false, 1},
        {2, 2, true, 2},
        // Hidden: the row was not marked when the dialog opened, whatever it holds now.
        {0, 2, false, 2},
        {0, 1, false, 1},
    };
    for (const auto& c : cases) {
        execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=? WHERE "ID"=1)", {c.shown});
        openDialog();
        EXPECT_EQ(check("chkSuspiciousContract")->isHidden(), c.shown == 0);
        // Changes the mark behind the open dialog, to tell what it read on opening from what the
        // row holds at OK.
        execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=? WHERE "ID"=1)", {c.stored});
        check("chkSuspiciousContract")->setChecked(c.ticked);
        dialog->cmdOkClick();
        EXPECT_EQ(stored("SuspiciousContract"), QString::number(c.expected))
            << c.shown << " " << c.stored << " " << c.ticked;
    }
}

// The doubled quotes in the SQL store the contract as 3 NT followed by one quote. That text has to
// find the twin 40001 again, although the dialog replaces it in the corrected row.
TEST_F(ScoreCorrectionTest, MatchingBindsQuotesAndWideIds) {
    // A stored contract holding a quote, and IDs beyond the 16-bit range.
    execute(R"(UPDATE "ReceivedData" SET "Contract"='3 NT''', "Result"='+1',
               "SuspiciousContract"=1)");
    execute(R"(UPDATE "ReceivedData" SET "ID"=40000 WHERE "ID"=1)");
    execute(R"(UPDATE "ReceivedData" SET "ID"=40001 WHERE "ID"=2)");
    openDialog(40000);
    box(Contract)->setText("3 NT");
    check("chkSuspiciousContract")->setChecked(true);
    dialog->cmdOkClick();
    EXPECT_TRUE(dialog->closed());
    EXPECT_EQ(stored("Contract", 40000), "3 NT");
    EXPECT_EQ(stored("SuspiciousContract", 40000), "2");
    EXPECT_EQ(stored("SuspiciousContract", 40001), "2");
    // Result 3 has the same contract and result but was declared by South, so it is no twin and
    // stays flagged.
    EXPECT_EQ(stored("SuspiciousContract", 3), "1");
}

// Saving sets Processed1 or Processed2 to -1 depending on which of the two instances this one is:
// Processed1 when it has started the other, Processed2 when it runs in concurrent mode itself. The
// other column keeps its 0.
TEST_F(ScoreCorrectionTest, SavingMarksTheRowForThePartnerInstance) {
    for (const bool partner : {false, true}) {
        RunningSession.ConcurrentInstanceStarted = !partner;
        ProgramStatus.ConcurrentInstanceMode = partner;
        // Puts all three columns back, so that a -1 left by the first pass cannot satisfy the
        // second.
        execute(R"(UPDATE "ReceivedData" SET "Processed"=-1, "Processed1"=0, "Processed2"=0)");
        openDialog();
        check("chkDetail_0")->setChecked(false);
        dialog->cmdOkClick();
        EXPECT_EQ(stored("Processed"), "0");
        EXPECT_EQ(stored("Processed1"), partner ? "0" : "-1");
        EXPECT_EQ(stored("Processed2"), partner ? "-1" : "0");
    }
}

TEST_F(ScoreCorrectionTest, SavingDatesTheRowAndStoresEveryTick) {
    // The clock is fixed so that the stored date and time can be compared exactly.
    tmtest::testClock().set(QDateTime(QDate(2026, 12, 15), QTime(21, 34, 56)));
    // The expected columns Processed to Processed4 in order, with -1 for a tick. The patterns tick
    // the first, the fourth, the last and then all five boxes, so a tick saved to the wrong column
    // breaks one of them.
    const QString ticks[] = {"-1|0|0|0|0", "0|0|0|-1|0", "0|0|0|0|-1", "-1|-1|-1|-1|-1"};
    for (const QString& expected : ticks) {
        // Each column is first stored as the opposite of its expected value, so a box that is not
        // loaded or not saved fails the test instead of passing by chance.
        const QStringList flags = expected.split(u'|');
        // The boxes open with the opposite ticks.
        execute(R"(UPDATE "ReceivedData" SET "Processed"=?, "Processed1"=?, "Processed2"=?,
                   "Processed3"=?, "Processed4"=?)",
                {flags[0] == "0" ? -1 : 0, flags[1] == "0" ? -1 : 0, flags[2] == "0" ? -1 : 0,
                 flags[3] == "0" ? -1 : 0, flags[4] == "0" ? -1 : 0});
        openDialog();
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(check(QStringLiteral("chkDetail_%1").arg(i))->isChecked(), flags[i] == "0");
            check(QStringLiteral("chkDetail_%1").arg(i))->setChecked(flags[i] != "0");
        }
        dialog->cmdOkClick();
        // Joins the five columns with the same separator as the pattern, so one comparison covers
        // them all.
        const QString saved = OpenSession.SessionDatabase
                                  .lookup(R"(SELECT "Processed" || '|' || "Processed1" || '|' ||
                                             "Processed2" || '|' || "Processed3" || '|' ||
                                             "Processed4" FROM "ReceivedData" WHERE "ID"=1)")
                                  .toText();
        EXPECT_EQ(saved, expected);
    }
    const auto logged = [](const char* field) {
        return OpenSession.SessionDatabase
            .lookup(QStringLiteral(R"(SELECT "%1" FROM "ReceivedData" WHERE "ID"=1)").arg(field))
            .toDateTime();
    };
    EXPECT_EQ(logged("DateLog").date(), QDate(2026, 12, 15));
    EXPECT_EQ(logged("TimeLog").time().toString(Qt::ISODate), "21:34:56");
    // The date and the time are stored apart: DateLog carries no time of day, and TimeLog is read
    // for its time alone.
    EXPECT_EQ(logged("DateLog").time(), QTime(0, 0));
    // The other rows keep theirs.
    EXPECT_EQ(
        OpenSession.SessionDatabase.lookup(R"(SELECT "DateLog" FROM "ReceivedData" WHERE "ID"=2)")
            .toDateTime()
            .date(),
        QDate(1899, 12, 30));
}

// Each box shows its own field of the stored result, read through the list column that
// ListColumnOfBox gives it: every field differs, so two boxes swapped show.
TEST_F(ScoreCorrectionTest, EveryBoxShowsItsOwnFieldOfTheStoredResult) {
    execute(R"(UPDATE "ReceivedData" SET "Table"=2, "Round"=3, "Board"=4, "PairNS"=5,
               "PairEW"=16, "Declarer"=16, "NS/EW"='E', "Contract"='6 NT', "Result"='-2',
               "LeadCard"='SK', "Remarks"='late', "DateLog"=46000, "TimeLog"=0.75
               WHERE "ID"=1)");
    // DateLog counts days from this base, and TimeLog is a fraction of a day: 0.75 x 24 hours is
    // 18:00.
    const QDate date = QDate(1899, 12, 30).addDays(46000);
    const QTime time(18, 0);
    openDialog();
    const struct {
        DetailBox box;
        QString shown;
    } boxes[] = {
        {SectionBox, "A"},   {TableBox, "2"},           {RoundBox, "3"},
        {BoardBox, "4"},     {PairNSBox, "5"},          {PairEWBox, "16"},
        {DeclarerBox, "16"}, {DirectionBox, "E"},       {ContractBox, "6 NT"},
        {ResultBox, "-2"},   {LeadBox, "SK"},           {RemarksBox, "late"},
        {DateBox, ShortDateText(date)}, {TimeBox, TimeText(time)},
    };
    // Stops the build when a box is added to the dialog without a line in the table above.
    static_assert(std::size(boxes) == kDetailBoxes);
    for (const auto& expected : boxes)
        EXPECT_EQ(box(expected.box)->text(), expected.shown) << expected.box;
}

TEST_F(ScoreCorrectionTest, SavingRenewsTheStampOverTheCorrectedRows) {
    correct({{Result, "+1"}});
    // The lowest and the highest row as they now stand: ID, section, table, round, board,
    // pairs, declarer, direction, contract and result, 30 characters.
    const QByteArray text = "111113123N4 S+1"
                            "31311232S3 NT+1";
    const QByteArray renewed = stamp();
    ASSERT_EQ(renewed.size(), 32);
    EXPECT_NE(renewed.left(16), QByteArray(16, '\0'));
    // The stamp is 32 bytes: a 16-byte prefix, then the first 16 bytes of the SHA-256 of that
    // prefix followed by the text. The prefix has to be read from the stored value to repeat the
    // calculation.
    EXPECT_EQ(
        renewed.mid(16),
        QCryptographicHash::hash(renewed.left(16) + text, QCryptographicHash::Sha256).left(16));
}

// Runs the same correction chain twice, first for a section that is not published and then for a
// published one, and compares the recorded calls as whole lists, so an extra, missing or misplaced
// step fails.
TEST_F(ScoreCorrectionTest, FollowUpsRunInOrderAndTheListRowTakesTheCorrection) {
    RecordedFollowUps followUps;
    Recorder& recorder = followUps.recorder;
    tmtest::testClock().set(QDateTime(QDate(2026, 12, 15), QTime(21, 34, 56)));
    // Result 1 is put second on purpose: the list row has to be found by the ID in column 0, not
    // by its position. Each item belongs to the list, which deletes it.
    for (const char* id : {"2", "1", "3"})
        (new QTreeWidgetItem(&list))->setText(0, id);

    // An unpublished section: no app step.
    correct({{Declarer, "2.6"}, {Result, "+1"}, {Lead, "h10", true}, {Remarks, "late"}});
    EXPECT_EQ(recorder.calls, QStringList({"matrix 1 1 1 3 1 4 S N +1", "check 1", "refresh"}));
    EXPECT_FALSE(OpenSession.UpdatedBoards->BoardNumberExists(1, 1));
    // Sub-items 5 to 12 take boxes 4 to 11 as the tests left them, then the date, the time and
    // the processed tick.
    QStringList shown;
    // A box's text goes to the column one above its number, so box 9, the result, lands in column
    // 10. Eight boxes and the three added texts make the eleven columns read here.
    for (int column = 5; column <= 15; ++column)
        shown << list.topLevelItem(1)->text(column);
    EXPECT_EQ(shown, QStringList({"3", "12", "3", "N", "4 S ", "+1", "H10", "late",
                                  ShortDateText(QDate(2026, 12, 15)), TimeText(QTime(21, 34, 56)),
                                  GetText(2421)}));
    // The row of result 2 stays empty in the result column, so no other row was filled.
    EXPECT_EQ(list.topLevelItem(0)->text(10), "");
    // The boxes as the tests left them: an undoubled contract ends in a blank.
    EXPECT_EQ(logLines("/TMProLog.log").last(),
              "Edit score: A1, 3-12, round 1, board 1, 4 S  +1 by pair 3 N, lead=H10 (late)");

    recorder.calls.clear();
    recorder.published = true;
    // Cleared by hand, so that the true seen below must come from the second save.
    RunningSession.RankingsDirty = false;
    // No box is changed, yet OK still saves and runs every follow-up. With the section published,
    // queueing and uploading come before the matrix, the check and the refresh.
    correct({});
    EXPECT_EQ(recorder.calls,
              QStringList({"queue 1 " + RunningSession.SectionTable[1].GUID, "upload 0",
                           "matrix 1 1 1 3 1 4 S N +1", "check 1", "refresh"}));
    EXPECT_TRUE(RunningSession.RankingsDirty);
    EXPECT_TRUE(OpenSession.UpdatedBoards->BoardNumberExists(1, 1));
    EXPECT_FALSE(OpenSession.UpdatedBoards->BoardNumberExists(1, 2));
}

// Both columns start one pixel wide and are registered to follow their contents, so any greater
// width comes from the texts the save writes into the row.
TEST_F(ScoreCorrectionTest, TheCorrectedListRowWidensTheColumnsThatFollowTheirValues) {
    RecordedFollowUps followUps;
    list.setHeaderLabels(QStringList(list.columnCount(), QString())); // only the values widen
    (new QTreeWidgetItem(&list))->setText(0, "1");
    const int columns[] = {ResultColumn::Remarks, ResultColumn::Date};
    for (const int column : columns) {
        list.setColumnWidth(column, 1);
        FollowColumnContents(&list, column);
    }
    correct({{Remarks, "late again"}});
    const QTreeWidgetItem* row = list.topLevelItem(0);
    for (const int column : columns) {
        ASSERT_FALSE(row->text(column).isEmpty()) << column;
        // Strictly wider than the text alone, because a cell also needs room around its text to
        // show it in full.
        EXPECT_GT(list.columnWidth(column),
                  QFontMetrics(list.font()).horizontalAdvance(row->text(column)))
            << column;
    }
}

// The row, its twins and the stamp are saved together or not at all, and the follow-ups run only
// after that has worked. Each pass lets the database refuse one of the three and then checks that
// the tables, the list and the program's state are unchanged.
TEST_F(ScoreCorrectionTest, AFailedSaveChangesNothingAnywhere) {
    RecordedFollowUps followUps;
    Recorder& recorder = followUps.recorder;
    recorder.published = true;
    (new QTreeWidgetItem(&list))->setText(0, "1");
    // Results 1 and 2 are twins: validating 1 validates 2.
    execute(R"(UPDATE "ReceivedData" SET "Contract"='3 NT', "Result"='+1', "NS/EW"='N',
               "SuspiciousContract"=1 WHERE "ID"<=2)");
    // Each step of the save refused in turn by the database.
    const struct {
        const char* step;
        const char* table;
        const char* when;
    } refusals[] = {
        {"the row", "ReceivedData", R"(OLD."ID"=1)"},
        {"its twin", "ReceivedData", R"(OLD."ID"=2)"},
        {"the results stamp", "MSysDbProperties", R"(OLD."Name"='ServerStatus')"},
    };
    for (const auto& refusal : refusals) {
        // The trigger aborts the one update its condition picks out and lets the others through,
        // so a refusal of a later step also shows whether earlier writes were undone.
        execute(QStringLiteral(R"(CREATE TRIGGER "Refuse" BEFORE UPDATE ON "%1" WHEN %2
                                  BEGIN SELECT RAISE(ABORT, 'refused'); END)")
                    .arg(QLatin1String(refusal.table), QLatin1String(refusal.when)));
        const QStringList before = rows();
        const QByteArray stampBefore = stamp();
        tmtest::prompts().clear();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        openDialog();
        check("chkSuspiciousContract")->setChecked(true);
        box(Result)->setText("+2");
        dialog->cmdOkClick();

        ASSERT_EQ(tmtest::prompts().messages().size(), 1u) << refusal.step;
        EXPECT_TRUE(tmtest::prompts().messages()[0].text.startsWith(GetText(1089) + "\r\r"))
            << refusal.step;
        EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Critical);
        // Unlike a locked session or a missing row, a refused write closes the dialog.
        EXPECT_TRUE(dialog->closed());
        EXPECT_EQ(rows(), before) << refusal.step;
        EXPECT_EQ(stamp(), stampBefore) << refusal.step;
        EXPECT_FALSE(OpenSession.UpdatedBoards->BoardNumberExists(1, 1)) << refusal.step;
        EXPECT_FALSE(RunningSession.RankingsDirty) << refusal.step;
        EXPECT_TRUE(recorder.calls.isEmpty()) << recorder.calls.join(", ").toStdString();
        EXPECT_EQ(list.topLevelItem(0)->text(10), "") << refusal.step;
        // The trigger name is used again in the next pass, and the final save has to run without
        // any refusal.
        execute(R"(DROP TRIGGER "Refuse")");
    }

    // Unrefused, the same correction changes all of it.
    openDialog();
    check("chkSuspiciousContract")->setChecked(true);
    box(Result)->setText("+2");
    dialog->cmdOkClick();
    EXPECT_EQ(stored("Result", 1), "+2");
    EXPECT_EQ(stored("SuspiciousContract", 1), "2");
    EXPECT_EQ(stored("SuspiciousContract", 2), "2");
    EXPECT_NE(stamp(), QByteArray(32, '\0'));
    EXPECT_TRUE(OpenSession.UpdatedBoards->BoardNumberExists(1, 1));
    EXPECT_TRUE(RunningSession.RankingsDirty);
    EXPECT_EQ(list.topLevelItem(0)->text(10), "+2");
}

// Another program's connection to the session that holds its write lock while it lives.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &m_connection, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE takes the write lock at once, without anything having to be written. If
        // it fails, held stays false, and the tests assert on it before they rely on the lock.
        held = sqlite3_exec(m_connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) ==
               SQLITE_OK;
    }
    // Closing the connection rolls back its open transaction, which releases the lock.
    ~WriteLockHolder() { sqlite3_close_v2(m_connection); }
    // Not copyable, since two holders of one connection would both close it.
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;

    bool held = false;

private:
    sqlite3* m_connection = nullptr;
};

// While the scoring program holds the session's write lock, the save waits for it a while; if
// the lock outlasts the wait, the director is told which file is locked, nothing is written, and
// the dialog stays with the entries for the next OK.
TEST_F(ScoreCorrectionTest, ASessionLockedByAnotherProgramKeepsTheCorrectionForAnotherTry) {
    (new QTreeWidgetItem(&list))->setText(0, "1");
    const QStringList before = rows();
    openDialog();
    box(Result)->setText("+2");
    tmtest::prompts().answerMessage(PromptResult::Ok);
    {
        // Lives only in this block, so the lock is gone before the second OK below.
        const WriteLockHolder scoringProgram(OpenSession.SessionDatabase.name());
        ASSERT_TRUE(scoringProgram.held);
        QElapsedTimer waited;
        waited.start();
        dialog->cmdOkClick();
        // At least a second has to pass, which tells a save that waits from one that fails on the
        // first busy answer.
        EXPECT_GE(waited.elapsed(), 1000) << "the save gave up at once";
    }
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    const QString text = tmtest::prompts().messages()[0].text;
    EXPECT_TRUE(text.contains(OpenSession.SessionDatabase.name())) << text.toStdString();
    EXPECT_TRUE(text.contains("locked by another program")) << text.toStdString();
    // The entries must survive: the second OK further down enters nothing and relies on the "+2"
    // still in the box.
    EXPECT_FALSE(dialog->closed());
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(list.topLevelItem(0)->text(10), "");
    EXPECT_FALSE(RunningSession.RankingsDirty);

    // Once the other program has let go, OK saves the same entries.
    dialog->cmdOkClick();
    // Still the one message of the first try, so the second OK raised none.
    EXPECT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(dialog->closed());
    EXPECT_EQ(stored("Result"), "+2");
    EXPECT_EQ(list.topLevelItem(0)->text(10), "+2");
}

// While the save waits for the lock, the director sees the wait (the wait pointer and a status
// text) and the window runs; the other program lets go during the wait, and the save goes on.
TEST_F(ScoreCorrectionTest, TheWaitForAnotherProgramsLockIsShownWhileItLasts) {
    const tmtest::MainWindowStandIn mainWindow;
    // A known text in the panel, so that the last check can tell whether the wait put it back.
    SetStatusPanelText(3, "before");
    (new QTreeWidgetItem(&list))->setText(0, "1");
    openDialog();
    box(Result)->setText("+2");
    // Held in an optional so that the timer's function can end the lock early with reset(); built
    // in place because the holder cannot be copied.
    std::optional<WriteLockHolder> scoringProgram(std::in_place,
                                                  OpenSession.SessionDatabase.name());
    ASSERT_TRUE(scoringProgram->held);
    bool shown = false;
    // Context object of the timer: declared last, it is destroyed first, and a timer that has not
    // fired by then is cancelled instead of reaching into variables that are gone.
    const QObject inTheWait;
    // A zero timer fires as soon as events are processed, which here happens inside cmdOkClick()
    // while the save waits for the lock. It notes what the user sees and then releases the lock,
    // so the waiting save can finish.
    QTimer::singleShot(0, &inTheWait, [&] {
        const QCursor* pointer = QApplication::overrideCursor();
        shown = pointer && pointer->shape() == Qt::WaitCursor &&
                StatusPanelText(3) == GetText(1712);
        scoringProgram.reset();
    });
    dialog->cmdOkClick();
    // An empty optional proves that the timer's function ran, and so that events were processed
    // during the wait.
    EXPECT_FALSE(scoringProgram) << "the window did not run during the wait";
    EXPECT_TRUE(shown);
    EXPECT_TRUE(tmtest::prompts().messages().empty());
    EXPECT_TRUE(dialog->closed());
    EXPECT_EQ(stored("Result"), "+2");
    // The wait pointer and the status text are both taken back once the save is through.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(StatusPanelText(3), "before");
}

// The message is the same as for a row that is missing on opening, but here the dialog stays open,
// as entries may already have been made.
TEST_F(ScoreCorrectionTest, ARowDeletedMeanwhileKeepsTheDialogOpen) {
    openDialog();
    execute(R"(DELETE FROM "ReceivedData" WHERE "ID"=1)");
    tmtest::prompts().answerMessage(PromptResult::Ok);
    dialog->cmdOkClick();
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text, GetText(1160));
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Critical);
    EXPECT_FALSE(dialog->closed());
}

// "3a" gets past the check of the pair box, which refuses "ab" and "0" with its own message, and
// fails only in the save. It is therefore reported like a write the database refused, and the
// dialog closes.
TEST_F(ScoreCorrectionTest, APairThatIsNoNumberIsRefusedAndNothingWritten) {
    tmtest::prompts().answerMessage(PromptResult::Ok);
    correct({{PairNS, "3a"}, {Declarer, "3"}});
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.startsWith(GetText(1089) + "\r\r"));
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(dialog->closed());
    EXPECT_EQ(stored("PairNS"), "3");
    EXPECT_EQ(stored("Result"), "=");
}

TEST_F(ScoreCorrectionTest, TheBaseStationGetsTheScoreWhenConnected) {
    const int code = RunningSession.SectionTable[1].SectionCode;
    station().tables()[{code, 1}].active = true;
    // Indexing is enough to create round 1 on the simulated station.
    station().tables()[{code, 1}].rounds[1];
    // Looks the score of board 1 up afresh on each call and gives an empty optional while the
    // station has none.
    const auto sent = [&] {
        const auto& scores = station().tables()[{code, 1}].rounds[1].scores;
        const auto board = scores.find(1);
        return board == scores.end() ? std::optional<ScoreBytes>() : board->second;
    };

    // Without a base station nothing is sent and nothing is said.
    correct({{Result, "+1"}});
    EXPECT_FALSE(sent());

    // The same correction as before, so the score arriving now is due to the connection alone.
    StationLink.ServerFound = true;
    correct({{Result, "+1"}});
    const ScoreBytes expected = EncodeScore({"4 S", "+1", "", "", "N"}, 3, 3, GetServerType());
    EXPECT_EQ(sent(), expected);

    // Refused: the message names the code, the dialog closes and the row stays saved.
    inject(sim::FaultKind::ForceResponse, 1, 1, 8);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    correct({{Result, "-1"}});
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text, GetText(1114) + "\r" + GetText(1044) + " 8");
    EXPECT_TRUE(dialog->closed());
    // The new "-1" is stored although the station refused it: the row is saved first, and a failed
    // transfer does not undo it.
    EXPECT_EQ(stored("Result"), "-1");
}

} // namespace
