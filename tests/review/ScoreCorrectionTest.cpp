#include "common/ProgramState.h"
#include "common/SectionAppFlags.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "link/LinkFixture.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "platform/SettingsStore.h"
#include "review/frmChangeScore.h"
#include "session/IntakeViews.h"
#include "session/LiveSessionState.h"
#include "session/ProvisioningFixture.h"
#include "session/ReadPassServices.h"
#include "session/ReceivedResults.h"
#include "session/SectionTable.h"
#include "session/SuspiciousContractCheck.h"
#include "support/TestHarness.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <memory>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

enum Box { PairNS = 4, PairEW, Declarer, Direction, Contract, Result, Lead, Remarks };

// One entry: a box and its text, set as it is (or typed key by key through the box's filter).
struct Entry {
    int box;
    QString text;
    bool typed = false;
};

// The follow-ups of a save, recorded in the order they happen.
class Recorder final : public AppUploadQueue,
                       public ReceivedResultViews,
                       public SuspiciousContractCheck,
                       public ReadPassViews,
                       public SectionAppFlags {
public:
    void addScoreCollectionToQueue(const QStringList& ids, const QString& guid) override {
        calls << "queue " + ids.join(',') + " " + guid;
    }
    void initiateProcess(bool showStatus) override {
        calls << QStringLiteral("upload %1").arg(showStatus);
    }
    void addListRow(int32_t, const ReceivedResult&) override {}
    void removeListRow(int32_t) override {}
    QStringList selectedListRows() const override { return {}; }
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
    void checkSuspiciousContracts(int16_t) override {}
    void refreshResultDisplays() override { calls << "refresh"; }
    bool showInApp(int) const override { return published; }

    QStringList calls;
    bool published = false;
};

class ScoreCorrectionTest : public LinkTest, public tmtest::SessionFixture {
protected:
    ScoreCorrectionTest() {
        session(SessionBuilder()
                    .mitchell(3, 2)
                    .result({1, 1, 1, 1, 3, 12, "N", "4 S", "="})
                    .result({1, 2, 1, 1, 1, 2, "N", "3 NT", "+1"})
                    .result({1, 3, 1, 1, 2, 3, "S", "3 NT", "+1"}));
        execute(R"(UPDATE "ReceivedData" SET "Declarer"="PairNS")");
        LoadSectionTable();
        list.setColumnCount(21);
    }
    ~ScoreCorrectionTest() override { dialog.reset(); }

    static void execute(const QString& sql, const db::Params& params = {}) {
        Session.SessionDatabase.execute(sql, params);
    }
    static QString stored(const QString& field, int32_t id = 1) {
        return Session.SessionDatabase
            .lookup(QStringLiteral(R"(SELECT "%1" FROM "ReceivedData" WHERE "ID"=?)").arg(field),
                    {id})
            .toText();
    }
    static void notation(int value) {
        SettingsStore::save(kSettingsApp, "Settings", "ResultTPC", QString::number(value));
    }

    frmChangeScore& openDialog(int32_t id = 1) {
        dialog = std::make_unique<frmChangeScore>();
        dialog->setResultList(&list);
        dialog->setResultId(id);
        EXPECT_TRUE(dialog->activate());
        return *dialog;
    }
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

    QTreeWidget list;
    std::unique_ptr<frmChangeScore> dialog;
};

TEST_F(ScoreCorrectionTest, ShowsTheRowInTheLanguageAndNotation) {
    SetLanguage(Dutch);
    notation(1);
    execute(R"(UPDATE "ReceivedData" SET "Contract"='3 NT', "NS/EW"='EW', "LeadCard"='HQ',
               "SuspiciousContract"=2 WHERE "ID"=1)");
    openDialog();
    EXPECT_EQ(dialog->windowTitle(), RemoveAccelerator(GetText(237)));
    const QStringList expected = {"A", "1", "1", "1", "3", "12", "3", "OW", "3 SA", "9", "HV"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(box(i)->text(), expected[i]) << i;
    EXPECT_FALSE(box(3)->isEnabled());
    EXPECT_TRUE(box(PairNS)->isEnabled());
    EXPECT_FALSE(check("chkDetail_3")->isChecked()); // the file has no Processed3
    EXPECT_FALSE(check("chkDetail_5")->isEnabled());
    EXPECT_FALSE(check("chkSuspiciousContract")->isHidden());
    EXPECT_TRUE(check("chkSuspiciousContract")->isChecked());
    // The board's results: the row itself and the two others of board 1.
    EXPECT_EQ(dialog->findChild<QTreeWidget*>("lvlBoardResults")->topLevelItemCount(), 3);
}

TEST_F(ScoreCorrectionTest, AGoneRowClosesTheDialogWithItsMessage) {
    dialog = std::make_unique<frmChangeScore>();
    dialog->setResultId(99);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    EXPECT_FALSE(dialog->activate());
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text, GetText(1160));
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(dialog->closed());
}

TEST_F(ScoreCorrectionTest, RefusedEntriesNameTheirBoxAndSaveNothing) {
    const QString relative = GetText(1094) + "\r=, +1, +6, -2, -10.\r" + GetText(1101);
    const QString tricks = GetText(1094) + "\r0, 1, 2, ... , 11, 12, 13\r" + GetText(1101);
    const QString american = GetText(1094) + "\r-10, -2, -1, 3, 7\r" + GetText(1101);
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
    for (const auto& c : cases) {
        notation(c.notation);
        tmtest::prompts().clear();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        correct(c.entries);
        const QString label = QString::number(c.entries[0].box) + " " + c.entries[0].text;
        ASSERT_EQ(tmtest::prompts().messages().size(), 1u) << label.toStdString();
        EXPECT_EQ(tmtest::prompts().messages()[0].text, c.message) << label.toStdString();
        EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Exclamation);
        EXPECT_EQ(dialog->focusWidget(), box(c.focus)) << label.toStdString();
        EXPECT_FALSE(dialog->closed());
        EXPECT_EQ(stored("Contract"), "4 S");
        EXPECT_EQ(stored("PairNS"), "3");
    }
}

TEST_F(ScoreCorrectionTest, AcceptedEntriesAreStoredInEnglishNotation) {
    const struct {
        int language, notation;
        std::vector<Entry> entries;
        const char *declarer, *direction, *contract, *result, *lead, *remarks;
    } cases[] = {
        {English, 0, {{Declarer, "03"}}, "3", "N", "4 S", "=", "", ""},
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
        execute(R"(UPDATE "ReceivedData" SET "Declarer"=3, "NS/EW"='N', "Contract"='4 S',
                   "Result"='=', "LeadCard"='', "Remarks"='' WHERE "ID"=1)");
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
    EXPECT_TRUE(tmtest::prompts().messages().empty());
}

TEST_F(ScoreCorrectionTest, ALeadOfTheNotrumpTextFailsInTwoLetterLanguages) {
    SetLanguage(Norwegian);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    correct({{Lead, "NTJ"}});
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text, GetText(1095));
}

TEST_F(ScoreCorrectionTest, ValidatingAFlaggedContractValidatesItsTwinsOnly) {
    execute(R"(UPDATE "ReceivedData" SET "Contract"='3 NT', "Result"='+1',
               "SuspiciousContract"=1)");
    execute(R"(UPDATE "ReceivedData" SET "NS/EW"='S' WHERE "ID"=3)");
    openDialog();
    check("chkSuspiciousContract")->setChecked(true);
    dialog->cmdOkClick();
    EXPECT_EQ(stored("SuspiciousContract", 1), "2");
    EXPECT_EQ(stored("SuspiciousContract", 2), "2");
    EXPECT_EQ(stored("SuspiciousContract", 3), "1"); // declared by South

    // Unticked, a validated result is flagged again; the twin stays validated.
    openDialog();
    check("chkSuspiciousContract")->setChecked(false);
    dialog->cmdOkClick();
    EXPECT_EQ(stored("SuspiciousContract", 1), "1");
    EXPECT_EQ(stored("SuspiciousContract", 2), "2");

    // Hidden (the row was not flagged when the dialog opened), the box leaves the mark alone.
    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=0 WHERE "ID"=1)");
    openDialog();
    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=1 WHERE "ID"=1)");
    dialog->cmdOkClick();
    EXPECT_EQ(stored("SuspiciousContract", 1), "1");
}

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
    EXPECT_EQ(stored("SuspiciousContract", 3), "1");
}

TEST_F(ScoreCorrectionTest, SavingMarksTheRowForThePartnerInstance) {
    for (const bool partner : {false, true}) {
        Live.ConcurrentInstanceStarted = !partner;
        Program.ConcurrentInstanceMode = partner;
        execute(R"(UPDATE "ReceivedData" SET "Processed"=-1, "Processed1"=0, "Processed2"=0)");
        openDialog();
        check("chkDetail_0")->setChecked(false);
        dialog->cmdOkClick();
        EXPECT_EQ(stored("Processed"), "0");
        EXPECT_EQ(stored("Processed1"), partner ? "0" : "-1");
        EXPECT_EQ(stored("Processed2"), partner ? "-1" : "0");
    }
}

TEST_F(ScoreCorrectionTest, FollowUpsRunInOrderAndTheListRowTakesTheCorrection) {
    Recorder recorder;
    const AppUploadQueue::ScopedInstall queue(recorder);
    const ReceivedResultViews::ScopedInstall views(recorder);
    const SuspiciousContractCheck::ScopedInstall checks(recorder);
    const ReadPassViews::ScopedInstall refresh(recorder);
    const SectionAppFlags::ScopedInstall flags(recorder);
    SettingsStore::save(kSettingsApp, "App", "AppPublication", "yes");
    for (const char* id : {"2", "1", "3"})
        (new QTreeWidgetItem(&list))->setText(0, id);

    // An unpublished section: no app step.
    correct({{Result, "+1"}, {Lead, "h10", true}, {Remarks, "late"}});
    EXPECT_EQ(recorder.calls, QStringList({"matrix 1 1 1 3 1 4 S N +1", "check 1", "refresh"}));
    EXPECT_EQ(list.topLevelItem(1)->text(10), "+1");
    EXPECT_EQ(list.topLevelItem(1)->text(11), "H10");
    EXPECT_EQ(list.topLevelItem(1)->text(15), GetText(2421));
    EXPECT_EQ(list.topLevelItem(0)->text(10), "");
    // The boxes as the tests left them: an undoubled contract ends in a blank.
    EXPECT_EQ(logLines("/TMProLog.log").last(),
              "Edit score: A1, 3-12, round 1, board 1, 4 S  +1 by pair 3 N, lead=H10 (late)");

    recorder.calls.clear();
    recorder.published = true;
    Live.RankingsDirty = false;
    correct({});
    EXPECT_EQ(recorder.calls, QStringList({"queue 1 " + Live.SectionTable[1].GUID, "upload 0",
                                           "matrix 1 1 1 3 1 4 S N +1", "check 1", "refresh"}));
    EXPECT_TRUE(Live.RankingsDirty);
}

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
    const int code = Live.SectionTable[1].SectionCode;
    station().tables()[{code, 1}].active = true;
    station().tables()[{code, 1}].rounds[1];
    const auto sent = [&] {
        const auto& scores = station().tables()[{code, 1}].rounds[1].scores;
        const auto board = scores.find(1);
        return board == scores.end() ? std::optional<ScoreBytes>() : board->second;
    };

    // Without a base station nothing is sent and nothing is said.
    correct({{Result, "+1"}});
    EXPECT_FALSE(sent());

    Link.ServerFound = true;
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
    EXPECT_EQ(stored("Result"), "-1");
}

} // namespace
