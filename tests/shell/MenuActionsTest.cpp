// The main window's menu items: the shell's own handlers and the dialogs they open.

#include "ShellFakes.h"
#include "ShellFixture.h"

#include "admin/CableTerminal.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "platform/SettingsStore.h"
#include "shell/DialogLauncher.h"
#include "shell/MainMenus.h"
#include "shell/MenuActions.h"
#include "shell/ShellState.h"

#include <QAction>
#include <QFile>
#include <functional>

using namespace tally;
using namespace tmtest;

namespace {

// Triggers the main window's menu items and checks what each one sets off: the dialog launched
// with its argument, the loop's timers, the refreshed views, the prompts and the calls to
// services. RecordedLauncher takes the place of the window's launcher, so a dialog is an entry in
// a list and its callback plays what happens while the dialog is open. Prompts are answered from
// answers queued beforehand, so a test queues them before it triggers the item. Settings travel
// through the settings store, as the handlers read them from there.
class RecordedLauncher final : public DialogLauncher {
public:
    // Both lists grow together, so an argument has the index of its launch. The callback runs last
    // and may be unset.
    void launch(Launch what, QWidget*, const QString& argument) override {
        launched << what;
        arguments << argument;
        if (during)
            during();
    }
    QList<Launch> launched;
    QStringList arguments;
    // Runs before launch returns, so it sees and changes the state that holds while the menu
    // handler still waits for its dialog.
    std::function<void()> during;
};

// A terminal of firmware 2.4 answers on the cable.
class FoundSearch final : public TerminalSearch {
public:
    bool detect(QString& version) override {
        version = "2.4";
        return true;
    }
};

class MenuActionsTest : public ShellTest {
protected:
    // Goes through the item's own action, so the connection from the menu to its handler is tested
    // too.
    void trigger(const char* group, int index) {
        window.menuItem(QLatin1String(group), index)->trigger();
    }
    static void setting(const char* key, int value) {
        SettingsStore::save(kSettingsApp, "Settings", key, QString::number(value));
    }

    // Members are destroyed in reverse order: m_launcher goes first, while the launcher and the
    // window's services it refers to still exist.
    ShellFakes fakes{window.services()};
    RecordedLauncher launcher;
    const ScopedService<DialogLauncher> m_launcher{window.services().launcher, launcher};
};

TEST_F(MenuActionsTest, ItemsOpenTheirSubsystems) {
    trigger("mnuServer", 7);
    trigger("mnuHelp", 2);
    trigger("mnuFileExport", 1);
    trigger("mnuSession", 13);
    EXPECT_EQ(launcher.launched, QList<Launch>({Launch::RegionSelection, Launch::About,
                                                Launch::ExportDup, Launch::ReportSession}));
}

TEST_F(MenuActionsTest, TerminalItemsOpenTheirDialogsWithTheLoopsTimersAsTheFlowLeavesThem) {
    FoundSearch search;
    const TerminalSearch::ScopedInstall installed{search};
    MainLoop& loop = window.loop();
    loop.communicationTimer().start();
    QStringList timers;
    launcher.during = [&] {
        // Communication timer first, then detection timer: "1 0" means that only the communication
        // timer runs.
        timers << QStringLiteral("%1 %2")
                      .arg(loop.communicationTimer().isActive())
                      .arg(loop.detectionTimer().isActive());
    };
    for (int confirmations = 0; confirmations < 3; ++confirmations)
        prompts().answerMessage(PromptResult::Ok);
    trigger("mnuTallymaker", 0);
    trigger("mnuTallymaker", 1);
    trigger("mnuTallymaker", 3);
    trigger("mnuSession", 9);
    EXPECT_EQ(launcher.launched,
              QList<Launch>({Launch::UpdateTerminalFirmware, Launch::TerminalAnalysis,
                             Launch::SecondModelFirmware, Launch::ReadTerminal}));
    // The version reported by FoundSearch reaches the analysis dialog; the other three launches
    // carry an empty argument.
    EXPECT_EQ(launcher.arguments, QStringList({"", "2.4", "", ""}));
    // The timer started above is stopped during the first three dialogs. The fourth finds it
    // running, so it was started again after the third.
    EXPECT_EQ(timers, QStringList({"0 0", "0 0", "0 0", "1 0"}));
    EXPECT_TRUE(loop.communicationTimer().isActive());
}

TEST_F(MenuActionsTest, ALanguageIsCheckedAndRebuildsTheMatrixOnlyWithASession) {
    window.menus().languageItems()[1]->trigger();
    EXPECT_EQ(ProgramStatus.CurrentLanguage, 1);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(window.menus().languageItems()[k]->isChecked(), k == 1) << k;
    // Without a session there is no matrix to rebuild, so changing the language calls no view.
    EXPECT_TRUE(views.calls.isEmpty());

    openSession(SessionBuilder().mitchell(2));
    // Opening the session fills views as well; those calls are dropped before the language
    // changes.
    views.calls.clear();
    window.menus().languageItems()[0]->trigger();
    EXPECT_EQ(ProgramStatus.CurrentLanguage, 0);
    // Just the last two calls are compared: the matrix is set up before it is filled, whatever was
    // refreshed earlier.
    EXPECT_EQ(views.calls.mid(views.calls.size() - 2),
              QStringList({"initMatrixResult", "matrixResultFillFromDB"}));
}

TEST_F(MenuActionsTest, GeneralOptionsRefreshesWhatChangedInItsOrder) {
    // The keys in changed go from 0 to 1 while the dialog is open; refreshed is the exact list of
    // view calls, in order.
    struct Case {
        bool session;
        std::vector<const char*> changed;
        QStringList refreshed;
    };
    // The last case shows that refreshes are merged: Programmode and ResultTPC each ask for
    // fillReceivedDataList, ResultTPC and the matrix for matrixResultFillFromDB, yet each is
    // called once, with the matrix set up before its fill.
    const Case cases[] = {
        {false, {"Programmode", "ResultTPC", "ResultMatrix"}, {}},
        {true, {}, {}},
        {true, {"ResultTPC"}, {"fillReceivedDataList", "matrixResultFillFromDB"}},
        {true,
         {"Programmode"},
         {"fillReceivedDataList", "refreshMonitorViews", "refreshPlayerNamesView"}},
        {true, {"ResultMatrixScorePoints"}, {"initMatrixResult", "matrixResultFillFromDB"}},
        {true,
         {"ResultMatrix", "Programmode", "ResultTPC"},
         {"fillReceivedDataList", "refreshMonitorViews", "refreshPlayerNamesView",
          "initMatrixResult", "matrixResultFillFromDB"}},
    };
    // The cases without a session come first.
    for (const Case& change : cases) {
        // Settings outlive a case, so all four go back to 0; otherwise a key set to 1 earlier
        // would not count as changed.
        for (const char* key :
             {"Programmode", "ResultTPC", "ResultMatrix", "ResultMatrixScorePoints"})
            setting(key, 0);
        if (change.session && !OpenSession.SessionOpen)
            openSession(SessionBuilder().mitchell(2));
        // The item is triggered with the old values in the store and gets the new ones back from
        // the launch, as when a user changes them in the dialog.
        launcher.during = [&change] {
            for (const char* key : change.changed)
                setting(key, 1);
        };
        views.calls.clear();
        trigger("mnuOptions", 1);
        // Views filled by the tables list are not the options' concern.
        views.calls.removeAll("bindSessionGrids");
        EXPECT_EQ(views.calls, change.refreshed) << change.changed.size();
    }
}

TEST_F(MenuActionsTest, ClearingALogThatIsNotThereDoesNothing) {
    const QString log = GetLogFileLocation() + "/TMProLog.log";
    QFile::remove(log);
    prompts().answerMessage(PromptResult::Yes);
    trigger("mnuTools", 3);
    // The question comes even when there is no file; the Yes then has nothing to delete, and no
    // second message follows.
    EXPECT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages()[0].defaultButton, 2);

    // With a file present the answer decides: No keeps it, Yes removes it.
    writeTextFile(log, "line\r\n");
    prompts().answerMessage(PromptResult::No);
    trigger("mnuTools", 3);
    EXPECT_TRUE(QFile::exists(log));
    prompts().answerMessage(PromptResult::Yes);
    trigger("mnuTools", 3);
    EXPECT_FALSE(QFile::exists(log));
}

// Stands in for the text editor: it notes each path and reports whether an editor started, which
// is no until a test sets starts.
class FakeOpener final : public TextFileOpener {
public:
    bool open(const QString& path) override {
        opened << path;
        return starts;
    }
    QStringList opened;
    bool starts = false;
};

// The missing editor is reported in the director's language, naming the log.
TEST_F(MenuActionsTest, TheLogOpensInTheEditorOrTheMissingEditorIsReported) {
    const QString log = GetLogFileLocation() + "/TMProLog.log";
    const struct {
        int language;
        QString text;
    } cases[] = {{English, "Cannot find a text editor for " + log + "."},
                 {German, "Kein Texteditor für " + log + " gefunden."},
                 {Turkish, log + QString::fromUtf8(" için metin düzenleyici bulunamıyor.")}};
    FakeOpener opener;
    const TextFileOpener::ScopedInstall installed{opener};
    for (const auto& c : cases) {
        // Messages add up over the cases, so the new one is found at the count taken before the
        // trigger.
        const size_t shown = prompts().messages().size();
        prompts().answerMessage(PromptResult::Ok);
        SetLanguage(c.language);
        trigger("mnuTools", 2);
        // Set back before the assertions, because a failing ASSERT leaves the test at once and
        // would skip it.
        SetLanguage(English);
        ASSERT_EQ(prompts().messages().size(), shown + 1);
        EXPECT_EQ(prompts().messages()[shown].text, c.text);
        EXPECT_EQ(prompts().messages()[shown].icon, PromptIcon::Critical);
    }
    opener.starts = true;
    trigger("mnuTools", 2);
    // An editor that starts adds no message: the count stays at one for each language case.
    EXPECT_EQ(prompts().messages().size(), std::size(cases));
    EXPECT_EQ(opener.opened.last(), log);
}

TEST_F(MenuActionsTest, RunConcurrentlyAsksThePartnerToLoadOnlyWithoutARecordedOne) {
    openSession(SessionBuilder().mitchell(2));
    ShellStatus.Arguments = {"/m"};
    prompts().answerMessage(PromptResult::No);
    trigger("mnuSession", 11);
    // The item asks first, and a No starts nothing.
    EXPECT_EQ(fakes.count("startPartner"), 0);

    prompts().answerMessage(PromptResult::Yes);
    trigger("mnuSession", 11);
    // The one difference between the two confirmed starts: without this property the partner is
    // started with 1, with it with 0. The program's own arguments, here /m, are passed on both
    // times.
    AddDatabaseProperty(OpenSession.SessionDatabase, "TmProInstance", 3, 1);
    prompts().answerMessage(PromptResult::Yes);
    trigger("mnuSession", 11);
    EXPECT_EQ(fakes.calls.filter("startPartner"),
              QStringList({"startPartner(1,/m)", "startPartner(0,/m)"}));
}

} // namespace
