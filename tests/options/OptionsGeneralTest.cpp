/*
 * Drives the general options dialog from storage to controls and back. A test puts raw strings in
 * the settings store, loads a new dialog over them, works its controls or slots, and reads the
 * store again after OK. The fixture owns the dialog; derived fixtures add a simulated base station
 * for the auto power-off list, or scripted prompts for importing a player file. Stored values,
 * station state and prompt answers have to be in place before the load or click that uses them.
 * Expected values are mostly the stored texts themselves, so the tests pin the saved format as
 * well as what the controls show.
 */
#include "options/OptionsGeneral.h"
#include "basestation/BaseStation.h"
#include "basestation/StationPort.h"
#include "common/FileHelpers.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "fixtures/PlayerFileBuilder.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "options/SelectFolder.h"
#include "pager/frmPagers.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

using namespace tally;

namespace {

QString setting(const char* key) {
    return SettingsStore::get(kSettingsApp, "Settings", key, "<none>");
}

void store(const char* key, const QString& value) {
    SettingsStore::save(kSettingsApp, "Settings", key, value);
}

// Holds one dialog at a time. A test may load repeatedly, and each new dialog starts from what the
// store holds at that moment.
class GeneralOptions : public testing::Test {
protected:
    // The new dialog is constructed before the assignment destroys the old one, and Form_Load runs
    // when the old one is gone. Pointers fetched through control() before this call dangle after
    // it.
    frmOptionsGeneral& load() {
        dialog = std::make_unique<frmOptionsGeneral>();
        dialog->Form_Load();
        return *dialog;
    }
    // Both the object name and the widget type have to match. The expectation reports a missing
    // control by name but does not end the test, so the null is still returned to the caller.
    template <typename T> T* control(const QString& name) const {
        T* found = dialog->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The radio buttons are numbered through all the folder groups, three to a group, so index 2
    // is the last choice of the first group and index 3 the first choice of the second.
    QRadioButton* folderOption(int index) const {
        return control<QRadioButton>(QStringLiteral("optFileLocation_%1").arg(index));
    }

    std::unique_ptr<frmOptionsGeneral> dialog;
};

// No control is touched between load and OK, so a difference between stored and saved text comes
// from the dialog's own reading and writing.
TEST_F(GeneralOptions, EachSettingIsWrittenBackInItsStoredForm) {
    struct Case {
        const char* key;
        const char* stored; // nullptr: nothing stored
        const char* saved;
    };
    // The order of rows with the same key matters, because it decides the round they run in.
    // IMPAveragePlus shows an offset list: a stored 3 selects entry 1, and OK writes 1 + 2 = 3
    // again.
    const Case cases[] = {
        {"Programmode", nullptr, "0"},
        {"Programmode", "1", "1"},
        {"Programmode", "7", "1"}, // no button chosen: only the club button stores "0"
        {"DisableServer", nullptr, "False"},
        {"DisableServer", "True", "True"},
        {"ShutDown", "yes", "yes"},
        {"ShutDown", "Yes", "no"}, // only the exact text is on
        {"ExternalUpdateReport", nullptr, "yes"},
        {"AutoRestoreScores", "yes", "yes"},
        {"ResultTPC", "2", "2"},
        {"ResultTPC", "5", "-1"}, // no entry of that index: the empty list
        {"ResultMatrix", nullptr, "0"},
        {"ResultMatrix", "3", "3"},
        {"ResultMatrixScorePoints", "2", "2"},
        {"IMPExtremeScores", "4", "0"},
        {"IMPAveragePlus", nullptr, "2"},
        {"IMPAveragePlus", "3", "3"},
        {"IMPAveragePlus", "9", "1"}, // no selection: -1 + 2
        {"CrossIMPMethod", "1", "1"},
        {"CrossIMPAveragePlus", "3", "3"},
        {"ScoringProgram", "1", "1"},
        {"ACBLscore_LoadPlayerDB", "yes", "yes"},
        {"ACBLscore_ClubPlayernLocation", nullptr, "C:\\ACBLscor\\Dbase"},
        {"AskForSitoutPair", "yes", "yes"},
        {"CorrectEWMovement", "yes", "yes"},
        {"PagingSystem", "yes", "yes"},
    };
    // Rounds of one case per key: the n-th case of every key is loaded and saved together.
    for (int round = 0; round < 3; ++round) {
        // Counts the rows met so far for each key; the post-increment compares the count before
        // this row with the round. Programmode "7" is the third row of its key, finds a count of 2
        // and so runs in round 2. Three rounds are enough because no key has more than three rows;
        // a fourth would be skipped silently unless the loop limit grew too.
        std::map<std::string, int> seen;
        std::vector<const Case*> chosen;
        for (const auto& c : cases) {
            if (seen[c.key]++ == round)
                chosen.push_back(&c);
        }
        for (const Case* c : chosen) {
            // Cleared first so that a nullptr case really starts with the key absent, whatever the
            // store held before.
            SettingsStore::remove(kSettingsApp, "Settings", c->key);
            if (c->stored)
                store(c->key, c->stored);
        }
        // One load and one OK serve the whole round, so the expectations also fail if saving one
        // setting disturbs another.
        load().cmdOK_Click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        for (const Case* c : chosen)
            EXPECT_EQ(setting(c->key), c->saved)
                << c->key << " stored as " << (c->stored ? c->stored : "(none)");
    }
}

TEST_F(GeneralOptions, CancelAndTheCloseBoxWriteNothing) {
    // The false pass goes through the Cancel slot, the true pass through QWidget::close and its
    // close event.
    for (const bool closeBox : {false, true}) {
        load();
        // Taken after load(), so anything the loading itself stores is not counted against Cancel.
        // The whole file is compared, which catches a write to any key.
        const QByteArray before =
            tmtest::readTextFile(SettingsStore::filePath(kSettingsApp)).toUtf8();
        // Two controls are changed so that a save made by mistake would have something new to
        // write.
        control<QCheckBox>("chkShutDown")->setChecked(true);
        control<QRadioButton>("optMode_1")->setChecked(true);
        if (closeBox)
            dialog->close();
        else
            dialog->cmdCancel_Click();
        EXPECT_EQ(tmtest::readTextFile(SettingsStore::filePath(kSettingsApp)).toUtf8(), before);
    }
}

// Checks which of the three buttons a stored path selects, what the label shows and what OK writes
// back. The match is on the exact text: the program folder in upper case no longer counts as the
// program folder but as another folder, and keeps its spelling.
TEST_F(GeneralOptions, FolderGroupsCompareExactlyWithTheProgramFolderAndTheDefaults) {
    const QString data = GetDataFolder();
    const QString other = tmtest::tempRoot() + "/other logs";
    const struct {
        const char* key;
        QString stored; // empty: nothing stored
        int chosen;     // 0 program folder, 1 user data, 2 other
        // Filled only for choice 2; the program folder and user data choices leave the label
        // empty.
        QString label;
        // Equal to the stored path in every row but the one with nothing stored, where OK writes
        // the default folder out in full.
        QString saved;
    } cases[] = {
        {"LogFileLocation", ProgramFolder(), 0, "", ProgramFolder()},
        {"LogFileLocation", "", 1, "", data + "Logs"},
        {"LogFileLocation", other, 2, other, other},
        {"LogFileLocation", ProgramFolder().toUpper(), 2, ProgramFolder().toUpper(),
         ProgramFolder().toUpper()},
        {"TMPlayerDBLocation", data, 1, "", data},
        {"TMProfileLocation", data + "TallymakerProfiles", 1, "", data + "TallymakerProfiles"},
        {"TMProfileLocation", other, 2, other, other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.stored.toStdString());
        // Labels and picker buttons carry the group number itself, radio buttons group * 3 +
        // choice. For TMProfileLocation with another folder that gives lblFileLocation_2,
        // cmdSelectFolder_2 and optFileLocation_8.
        const int group = QString(c.key) == "LogFileLocation"      ? 0
                          : QString(c.key) == "TMPlayerDBLocation" ? 1
                                                                   : 2;
        SettingsStore::remove(kSettingsApp, "Settings", c.key);
        if (!c.stored.isEmpty())
            store(c.key, c.stored);
        load();
        EXPECT_TRUE(folderOption(group * 3 + c.chosen)->isChecked());
        EXPECT_EQ(control<QLabel>(QStringLiteral("lblFileLocation_%1").arg(group))->text(),
                  c.label);
        EXPECT_EQ(
            control<QPushButton>(QStringLiteral("cmdSelectFolder_%1").arg(group))->isEnabled(),
            c.chosen == 2);
        dialog->cmdOK_Click();
        EXPECT_EQ(setting(c.key), c.saved);
    }
    // "Other folder" with nothing chosen stores the default.
    SettingsStore::remove(kSettingsApp, "Settings", "LogFileLocation");
    load();
    folderOption(2)->click();
    EXPECT_TRUE(control<QPushButton>("cmdSelectFolder_0")->isEnabled());
    dialog->cmdOK_Click();
    EXPECT_EQ(setting("LogFileLocation"), data + "Logs");
}

TEST_F(GeneralOptions, AStepThatFailsIsLoggedAndTheOthersStillLoad) {
    // A profile folder that cannot be made: its step fails, the steps after it still run.
    const QString unreachable = tmtest::tempRoot() + "/no such folder/profiles";
    // The parent of this folder is missing as well, so creating just the last level cannot
    // succeed.
    store("TMProfileLocation", unreachable);
    store("ACBLscore_ClubPlayernLocation", "/clubs");
    store("PagingSystem", "yes");
    load();
    const QString log = tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log");
    EXPECT_TRUE(log.contains("frmOptionsGeneral Form_Load; ETID=")) << log.toStdString();
    EXPECT_TRUE(log.contains(unreachable)) << log.toStdString();
    // /clubs differs from the default C:\ACBLscor\Dbase, so seeing it here proves that the stored
    // value was read in spite of the failed step.
    EXPECT_EQ(control<QLabel>("lblCurrentClubPlayernLocation")->text(), "/clubs");
    EXPECT_TRUE(control<QCheckBox>("chkUsePager")->isChecked());
}

TEST_F(GeneralOptions, FolderPickerAnswersGoIntoTheLabels) {
    load();
    QString handedIn;
    // Runs in place of the picker dialog. The start folder and the answer share the static
    // pub_strFolder(), so the hook has to copy the start folder before it overwrites it with the
    // answer.
    dialog->runFolderPicker = [&handedIn] {
        handedIn = frmSelectFolder::pub_strFolder();
        frmSelectFolder::pub_strFolder() = "/picked";
    };
    // Button 8 is the "other folder" choice of the profile group, 2 * 3 + 2. It is chosen first so
    // that OK takes that group's path from the label.
    folderOption(8)->click();
    dialog->cmdSelectFolder_Click(2);
    EXPECT_EQ(control<QLabel>("lblFileLocation_2")->text(), "/picked");
    dialog->cmdChangeLocation_Click();
    EXPECT_EQ(handedIn, "C:\\ACBLscor\\Dbase"); // the current location is where the picker starts
    EXPECT_EQ(control<QLabel>("lblCurrentClubPlayernLocation")->text(), "/picked");
    dialog->cmdOK_Click();
    EXPECT_EQ(setting("TMProfileLocation"), "/picked");
    EXPECT_EQ(setting("ACBLscore_ClubPlayernLocation"), "/picked");
}

// A packet-protocol base station in-process on the base-station port, holding an automatic
// power-off value of 40.
class AutoPowerOff : public GeneralOptions {
protected:
    // The members are constructed before this body runs, so the port is already installed when it
    // is opened. The link state is global and load() depends on it: the list is read only with
    // both PacketMode and ServerFound set.
    AutoPowerOff() {
        station.autoPowerOff = 40;
        port.open();
        StationLink.PacketMode = 1;
        StationLink.ServerFound = true;
    }
    QComboBox* list() const { return control<QComboBox>("cboUSBAutoPowerOff"); }

    // The declaration order matters: the port refers to the station and the installation to the
    // port, so they are destroyed in the reverse order. The dialog belongs to the base class and
    // outlives all three.
    sim::BaseStation station{sim::StationOptions{}};
    sim::StationPort port{station};
    const LinkPorts::ScopedInstall portInstalled{0, port};
};

// The station's value is the list index times 16. Loading rounds 40 to entry 2 and OK sends 2 * 16
// = 32, so a value that is not a multiple of 16 changes even if the user touches nothing.
TEST_F(AutoPowerOff, ThePacketProtocolReadsTheNearestEntryAndOkWritesItsMultiple) {
    load();
    // Entries 0 to 15, so the largest value the list can send is 15 * 16 = 240.
    EXPECT_EQ(list()->count(), 16);
    EXPECT_EQ(list()->itemText(0), GetText(744));
    EXPECT_EQ(list()->itemText(15), "15 " + GetText(746));
    EXPECT_TRUE(list()->isEnabled());
    EXPECT_EQ(list()->currentIndex(), 2); // 40 / 16 = 2.5: the half goes to the even entry
    dialog->cmdOK_Click();
    EXPECT_EQ(station.autoPowerOff, 32);
}

TEST_F(AutoPowerOff, WithoutAPacketProtocolBaseStationNothingIsReadOrSent) {
    // Each pair switches off just one of the two conditions, which shows that neither is enough
    // alone.
    for (const auto& [found, packetMode] : {std::pair{true, 0}, std::pair{false, 1}}) {
        StationLink.ServerFound = found;
        StationLink.PacketMode = packetMode;
        load();
        EXPECT_FALSE(list()->isEnabled());
        EXPECT_EQ(list()->currentIndex(), -1);
        dialog->cmdOK_Click();
        // 40 is not a multiple of 16, so no entry of the list could have written it; finding it
        // unchanged shows that nothing was sent.
        EXPECT_EQ(station.autoPowerOff, 40);
    }
}

TEST_F(AutoPowerOff, AFailedReadingLeavesNoSelectionAndOkSendsNothing) {
    // Has to be injected before load(), because that is when the station is asked for its value.
    station.inject({sim::FaultKind::CorruptChecksum, 1, 6});
    load();
    // A failed reading ends in the same index -1 as having no station, and OK takes that as
    // nothing to send.
    EXPECT_EQ(list()->currentIndex(), -1);
    dialog->cmdOK_Click();
    EXPECT_EQ(station.autoPowerOff, 40);
    EXPECT_EQ(setting("ShutDown"), "no"); // the other settings are still stored
}

// The constructor loads the dialog before a test body runs. The tests that store
// TMPlayerDBLocation do so afterwards, so they rely on the button's handler reading that setting
// at the click and not at load.
class LoadTournamentDatabase : public GeneralOptions {
protected:
    LoadTournamentDatabase() { load(); }
    // A reference to the shared service. Answers are queued ahead of the click that needs them,
    // and the recorded messages and file requests pile up until clear().
    tmtest::ScriptedPromptService& prompts = tmtest::prompts();
};

TEST_F(LoadTournamentDatabase, NoEndsAndAMissingFileIsNamed) {
    prompts.answerMessage(PromptResult::No);
    dialog->cmdLoadTournamentDatabase_Click();
    EXPECT_TRUE(prompts.fileRequests().empty());
    EXPECT_EQ(prompts.messages().at(0).defaultButton, 2);

    // The records of the first click are still there. It requested no file, so file request 0
    // belongs to this click, while its message has to be taken from the back.
    prompts.answerMessage(PromptResult::Yes);
    prompts.answerOpenFile("/nowhere/Playern.dat");
    prompts.answerMessage(PromptResult::Ok);
    dialog->cmdLoadTournamentDatabase_Click();
    // The scoring program's folder does not exist here: the dialog opens in the home folder.
    EXPECT_EQ(prompts.fileRequests().at(0).folder, QDir::homePath());
    EXPECT_EQ(prompts.messages().back().text,
              GetText(1026) + " /nowhere/Playern.dat " + GetText(1027));
}

TEST_F(LoadTournamentDatabase, ThePlayerFileFillsTheLookupDatabaseAndTheCompactionIsReported) {
    const QString folder = tmtest::tempRoot() + "/lookup";
    QDir().mkpath(folder);
    store("TMPlayerDBLocation", folder);
    const QString lookup = tmtest::BuildPlayerLookupDatabase(folder);
    const QString file =
        tmtest::WritePlayerFile({{"A1", "Smith", "John"}, {"A2", "Jones", "Mary"}});
    // Answers for the confirmation, the file dialog and the closing report, in the order the
    // handler asks for them.
    prompts.answerMessage(PromptResult::Yes);
    prompts.answerOpenFile(file);
    prompts.answerMessage(PromptResult::Ok);
    dialog->cmdLoadTournamentDatabase_Click();
    EXPECT_EQ(prompts.messages().back().text,
              "The tournament database has been processed in the Tallymaker player lookup "
              "database.");
    // Counts the rows through a separate opening of the database after the handler has returned:
    // two players in the file, two rows in the table.
    db::Database database = db::Database::open(lookup);
    db::Recordset rows =
        database.openForwardOnly(R"(SELECT COUNT(*) AS "n" FROM "PlayerNameDatabase")");
    EXPECT_EQ(rows["n"].toInt32(), 2);
}

// The reader's refusals come back through the button's slot: a file the program holds open (read
// and closed, it would drop the program's locks) and a file too short to hold a player are named
// with their error number, the lookup database keeps its players and the program goes on.
TEST_F(LoadTournamentDatabase, AFileTheReaderRefusesIsNamedAndTheLookupDatabaseKept) {
    const QString folder = tmtest::tempRoot() + "/lookup";
    QDir().mkpath(folder);
    store("TMPlayerDBLocation", folder);
    const QString lookup = tmtest::BuildPlayerLookupDatabase(folder);
    {
        // A successful import comes first so that the refusals have something to lose: the one
        // player stored here must still be counted after each of them.
        prompts.answerMessage(PromptResult::Yes);
        prompts.answerOpenFile(tmtest::WritePlayerFile({{"A1", "Smith", "John"}}));
        prompts.answerMessage(PromptResult::Ok);
        dialog->cmdLoadTournamentDatabase_Click();
    }
    const QString held = tmtest::tempRoot() + "/held.dat";
    // Stays open to the end of the test, so the file is in use during both cases and its locks can
    // be checked last.
    db::Database holder = db::Database::create(held);
    holder.execute(QStringLiteral("CREATE TABLE Items (ID INTEGER PRIMARY KEY)"));
    const QString shortFile = tmtest::tempRoot() + "/short.dat";
    tmtest::writeTextFile(shortFile, "x");
    const struct {
        const char* what;
        QString file;
        long number;
    } cases[] = {
        {"held open", held, ErrorNumber::FileInUse},
        {"one byte", shortFile, ErrorNumber::SubscriptOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that the count of two below means this click's confirmation and
        // its refusal.
        prompts.clear();
        prompts.answerMessage(PromptResult::Yes);
        prompts.answerOpenFile(c.file);
        prompts.answerMessage(PromptResult::Ok);
        // A real click and not a direct call, so the error has to be dealt with on the way through
        // the signal, where the test could not catch it.
        control<QPushButton>("cmdLoadTournamentDatabase")->click();
        ASSERT_EQ(prompts.messages().size(), 2u);
        const MessageRequest& shown = prompts.messages().back();
        EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Error %1 (").arg(c.number)))
            << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(c.file)) << shown.text.toStdString();
        EXPECT_EQ(shown.icon, PromptIcon::Critical);
        db::Database database = db::Database::open(lookup);
        db::Recordset rows =
            database.openForwardOnly(R"(SELECT COUNT(*) AS "n" FROM "PlayerNameDatabase")");
        EXPECT_EQ(rows["n"].toInt32(), 1);
    }
    // With POSIX record locks, closing any descriptor of a file drops all the locks the process
    // has on it, even those taken through another descriptor. A reader that opened and closed the
    // held file before refusing it would fail here.
    EXPECT_TRUE(tmtest::HoldsDatabaseLocks(held));
}

// Compares size hints, since the dialog is never shown. The hint after loading is the reference,
// and the loop starts at 1 because tab 0 is taken to be the one current then.
TEST_F(GeneralOptions, KeepsItsSizeWhicheverTabIsChosen) {
    load();
    auto* tabs = control<QTabBar>("tabOptions");
    const QSize first = dialog->sizeHint();
    for (int tab = 1; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        EXPECT_EQ(dialog->sizeHint(), first) << tabs->tabText(tab).toStdString();
    }
}

} // namespace
