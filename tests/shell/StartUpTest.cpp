// The program's start: one copy per computer, and the main window's load in its order.

#include "ShellFixture.h"

#include "LogLines.h"
#include "ShellFakes.h"

#include "common/LanguageChoice.h"
#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "platform/PrintSystem.h"
#include "platform/SettingsStore.h"
#include "platform/SingleCopyLock.h"
#include "shell/CommandLine.h"
#include "shell/ListColumns.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/PartnerInstance.h"
#include "shell/PowerEvents.h"
#include "shell/PaneSplitter.h"
#include "shell/ServerDetection.h"
#include "shell/ShellServices.h"
#include "shell/ShellState.h"
#include "shell/StartUp.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

using namespace tally;
using namespace tmtest;

namespace {

// The pager transmitter, which also notes whether the splash window is gone when it starts.
class Transmitter final : public PagerTransmitter {
public:
    bool init() override {
        splashGone = true;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "frmSplash")
                splashGone = false;
        return answers;
    }
    bool answers = true;
    bool splashGone = false;
};

class StartUp : public ShellTest {
protected:
    StartUp() {
        window.detection().timing = {0, 0, 10};
        SettingsStore::save(kSettingsApp, "Settings", "Language", "0");
    }
    void load(const QStringList& arguments, bool displayShown = false) {
        ShellStatus.Arguments = arguments;
        LoadMainWindow(window, CommandLine::parse(arguments), displayShown);
    }

    StationOnPort line;
    ShellFakes fakes{window.services()};
    Transmitter transmitter;
    const ScopedService<PagerTransmitter> transmitterSet{window.services().pagerTransmitter,
                                                         transmitter};
};

TEST_F(StartUp, TheWindowLoadsInItsOrder) {
    SettingsStore::save(kSettingsApp, "Settings", "HorizontalSplitPosition", "31");
    SettingsStore::save(kSettingsApp, "Settings", "ResultSplitPosition", "72");
    // The search ends by setting the read status: the splash window shows its progress then.
    class SplashWatch final : public ResultIntake {
    public:
        void setServerReadStatus(int16_t) override {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == "frmSplash")
                    shownOn = window->findChild<QLabel*>("lblServerDetect")->text();
        }
        bool retrievalActive() const override { return false; }
        bool readServerData(bool&) override { return false; }
        QString shownOn;
    } watch;
    const ScopedService watching(window.services().intake, watch);

    load({"/s"});
    EXPECT_EQ(watch.shownOn, GetText(1556));
    EXPECT_TRUE(transmitter.splashGone);
    EXPECT_TRUE(window.foundTransmitter);
    EXPECT_EQ(c.StatusBar1->panel(6)->text(), "Pager connected: yes");
    const QStringList log = logLines("/TMProLog.log");
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "Starting Tallymaker Control v3.7.6, parameters = /s");
    EXPECT_TRUE(log[1].startsWith("Server found at port"));
    EXPECT_TRUE(ProgramStatus.ServerConnected);
    EXPECT_TRUE(window.FirstActivationPending);
    EXPECT_TRUE(window.menus().languageItems()[0]->isChecked());
    EXPECT_EQ(c.HSplitter->position(), 31);
    EXPECT_EQ(c.VSplitter->position(), 25);
    EXPECT_EQ(c.HsplitterRight->position(), 72);
    EXPECT_EQ(window.SavedResultSplit, 80); // remembered before the positions were restored
    EXPECT_EQ(c.lvwWTCPInfo->topLevelItemCount(), 9);
    EXPECT_EQ(c.lvwWTCPInfo->topLevelItem(2)->text(0), "Port");
    EXPECT_EQ(ColumnWidthTwips(c.lvwReceivedData, 12), 1400);
    EXPECT_EQ(c.StatusBar1->panel(7)->text(), "");
    EXPECT_FALSE(ProgramStatus.ConcurrentInstanceMode);
    // Program mode 0: no tables tab strip, the Upload column.
    EXPECT_TRUE(c.tbsTafels->isHidden());
    EXPECT_EQ(ColumnWidthTwips(c.lvwTafels, 2), 0);
    EXPECT_EQ(ColumnWidthTwips(c.lvwTafels, 3), 750);
}

TEST_F(StartUp, TheConcurrentInstanceInANetwork) {
    SettingsStore::save(kSettingsApp, "Settings", "Programmode", "1");
    SettingsStore::save(kSettingsApp, "Settings", "Language", "3");
    load({"/pa"});
    EXPECT_TRUE(ProgramStatus.ConcurrentInstanceMode);
    EXPECT_EQ(c.StatusBar1->panel(7)->text(), GetText(1583));
    EXPECT_EQ(c.StatusBar1->panel(4)->text(), "Modus: Turnier");
    EXPECT_FALSE(c.tbsTafels->isHidden());
    EXPECT_EQ(ColumnWidthTwips(c.lvwTafels, 2), 2490);
    EXPECT_EQ(ColumnWidthTwips(c.lvwTafels, 3), 0);
    EXPECT_EQ(GetLanguage(), German);
    EXPECT_TRUE(window.menus().languageItems()[3]->isChecked());
    EXPECT_FALSE(window.menus().languageItems()[0]->isChecked());
}

TEST_F(StartUp, AFirstRunAsksForTheLanguage) {
    SettingsStore::remove(kSettingsApp, "Settings", "Language");
    bool asked = false;
    tmtest::whenModalShown<QDialog>([&](QDialog* chooser) {
        asked = c.lvwWTCPInfo->topLevelItemCount() == 0; // before the window is laid out
        chooser->accept();
    });
    load({}, true);
    EXPECT_TRUE(asked);
    EXPECT_EQ(SettingsStore::get(kSettingsApp, "Settings", "Language"), "0");
    EXPECT_TRUE(window.menus().languageItems()[0]->isChecked());
}

// Without a display nobody can answer the chooser: the first run takes English, stores it as the
// chooser would and says so on standard error, without waiting; a later run says nothing.
TEST_F(StartUp, AFirstRunWithoutADisplayTakesEnglishAndSaysSo) {
    EXPECT_FALSE(DisplayShown()); // the tests run on the offscreen platform
    SetLanguage(German);
    SettingsStore::remove(kSettingsApp, "Settings", "Language");
    QTimer::singleShot(0, &testScope(), [] {
        if (QWidget* chooser = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "a chooser waits for an answer";
            chooser->close();
        }
    });
    testing::internal::CaptureStderr();
    load({});
    const std::string said = testing::internal::GetCapturedStderr();
    const QStringList lines = QString::fromStdString(said).split('\n').filter("tmpro:");
    ASSERT_EQ(lines.size(), 1) << said;
    EXPECT_TRUE(lines[0].contains("English")) << said;
    EXPECT_EQ(SettingsStore::get(kSettingsApp, "Settings", "Language"), "0");
    EXPECT_EQ(GetLanguage(), English);
    EXPECT_TRUE(window.menus().languageItems()[0]->isChecked());

    testing::internal::CaptureStderr();
    EXPECT_EQ(SettleStartupLanguage([] { ADD_FAILURE() << "asked again"; }), English);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StartUp, TheCommandLineStartsAfterTheFirstShowOnly) {
    int activations = 0;
    QObject::connect(&window, &frmMain::firstActivation, &testScope(), [&] { ++activations; });
    load({});
    window.show();
    EXPECT_EQ(activations, 0); // not while the window is being shown
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
    window.hide();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

// A service the wiring leaves out would run as its fallback, which mostly does nothing, without
// a word: start-up must fill each one that is not the program's own by default.
TEST(ProgramServices, StartUpFillsEveryServiceOfTheShell) {
    static_assert(sizeof(ShellServices) == 14 * sizeof(ServiceSlot<SessionViews>),
                  "a new service of the shell: add it to the table below");
    frmMain window;
    const ShellServices& services = window.services();
    const auto slotStates = [&] {
        return std::vector<std::pair<std::string, bool>>{
            {"views", services.views.isSet()},
            {"intake", services.intake.isSet()},
            {"provisioning", services.provisioning.isSet()},
            {"handRecords", services.handRecords.isSet()},
            {"terminalOptions", services.terminalOptions.isSet()},
            {"concurrentInstance", services.concurrentInstance.isSet()},
            {"powerEvents", services.powerEvents.isSet()},
            {"pagerTransmitter", services.pagerTransmitter.isSet()},
            {"scoreCorrection", services.scoreCorrection.isSet()},
            {"generalOptions", services.generalOptions.isSet()},
            {"reports", services.reports.isSet()},
            {"appPublication", services.appPublication.isSet()},
            {"rankings", services.rankings.isSet()},
            {"launcher", services.launcher.isSet()},
        };
    };
    // Left unset on purpose: the partner process and the login manager's hook are the program's
    // own fallbacks; the general options window is set while its dialog is shown.
    const std::set<std::string> ownFallbacks = {"concurrentInstance", "powerEvents"};
    const std::set<std::string> whileShown = {"generalOptions"};
    // What stays after the wiring ends: the window's own launcher and the session's hand
    // records, which the session-open hooks set for good.
    const std::set<std::string> kept = {"launcher", "handRecords"};

    const int status = WithProgramServices(window, nullptr, [&] {
        for (const auto& [name, isSet] : slotStates())
            EXPECT_EQ(isSet, !ownFallbacks.contains(name) && !whileShown.contains(name)) << name;
        EXPECT_NE(dynamic_cast<PartnerInstance*>(&*services.concurrentInstance), nullptr);
        EXPECT_NE(dynamic_cast<PowerHook*>(&*services.powerEvents), nullptr);
        // The program's print system, whose silences go to the error log.
        EXPECT_NE(&PrintSystem::current(), &PrintSystem::fallback());
        return 3;
    });
    EXPECT_EQ(status, 3);
    for (const auto& [name, isSet] : slotStates())
        EXPECT_EQ(isSet, kept.contains(name)) << name;
}

TEST(InstanceLock, ASecondCopyIsRefusedUnlessItIsTheConcurrentInstance) {
    std::unique_ptr<SingleCopyLock> running = TakeInstanceLock(); // the copy that runs
    ASSERT_NE(running, nullptr);
    std::unique_ptr<SingleCopyLock> lock;
    prompts().answerMessage(PromptResult::Ok);
    EXPECT_FALSE(AdmitThisCopy(CommandLine::parse({"/f:[/srv/pa/s.tsd]"}), lock));
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages()[0].text,
              "Tallymaker Control is already running. You cannot run more than one instance of "
              "the program at the same time.");
    EXPECT_EQ(prompts().messages()[0].icon, PromptIcon::Critical);
    EXPECT_EQ(lock, nullptr);
    EXPECT_TRUE(AdmitThisCopy(CommandLine::parse({"/r", "/pa"}), lock));
    EXPECT_EQ(lock, nullptr); // the concurrent instance takes no lock
    running.reset();
    EXPECT_TRUE(AdmitThisCopy(CommandLine::parse({}), lock));
    EXPECT_NE(lock, nullptr);
}

// A lock that cannot be made is no other copy running: the refusal names the folder and the
// reason. Where this user has no private folder for it, no other user can keep the copy out,
// and the director is told.
TEST(InstanceLock, ALockThatCannotBeMadeIsNamedAndNoPrivateFolderKeepsNoCopyOut) {
    ASSERT_TRUE(QDir().mkpath(InstanceLockPath()));
    std::unique_ptr<SingleCopyLock> lock;
    prompts().answerMessage(PromptResult::Ok);
    EXPECT_FALSE(AdmitThisCopy(CommandLine::parse({}), lock));
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages()[0].text,
              "The lock that keeps a second copy of the program out cannot be made in the "
              "folder " +
                  tempRoot() + "/data/Tallymaker Control/run (a folder stands at its path).");
    EXPECT_EQ(lock, nullptr);
    // In the director's language.
    SetLanguage(German);
    prompts().answerMessage(PromptResult::Ok);
    EXPECT_FALSE(AdmitThisCopy(CommandLine::parse({}), lock));
    SetLanguage(English);
    ASSERT_EQ(prompts().messages().size(), 2u);
    EXPECT_EQ(prompts().messages()[1].text,
              "Die Sperre, die eine zweite Kopie des Programms fernhält, kann im Ordner " +
                  tempRoot() +
                  "/data/Tallymaker Control/run nicht angelegt werden (a folder stands at its "
                  "path).");

    const QString data = tempRoot() + "/other data";
    ASSERT_TRUE(QDir().mkpath(data + "/Tallymaker Control"));
    const ScopedEnvironment dataHome("XDG_DATA_HOME", data);
    // A link where this user's own folder would be.
    ASSERT_TRUE(QFile::link(tempRoot() + "/home", data + "/Tallymaker Control/run"));
    EXPECT_TRUE(InstanceLockPath().isEmpty());
    prompts().answerMessage(PromptResult::Ok);
    EXPECT_TRUE(AdmitThisCopy(CommandLine::parse({}), lock));
    EXPECT_EQ(lock, nullptr);
    // Said in a box, with what goes without the folder.
    ASSERT_EQ(prompts().messages().size(), 3u);
    EXPECT_TRUE(prompts().messages()[2].text.contains(data + "/Tallymaker Control/run"));
    EXPECT_TRUE(prompts().messages()[2].text.contains("Nothing keeps a second copy"));
}

// The lock lies where every environment of the user finds it: a desktop login's runtime folder,
// another one (su, sudo -u) or none (cron, ssh) change nothing, and the program's own tool run
// from each sees the running copy.
TEST(InstanceLock, OneCopyHoldsTheLockUntilItEndsSeenFromEveryEnvironment) {
    std::unique_ptr<SingleCopyLock> first = TakeInstanceLock();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(InstanceLockPath().startsWith(tempRoot() + "/data/Tallymaker Control/run/"));
    const QString other = tempRoot() + "/other runtime";
    ASSERT_TRUE(QDir().mkpath(other));
    for (const QString& runtime : {tempRoot() + "/runtime", other, QString()}) {
        SCOPED_TRACE(runtime.toStdString());
        const ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime);
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(TakeInstanceLock(), nullptr);
        QProcess tool;
        tool.start(QCoreApplication::applicationDirPath() + "/tm-running-copy");
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed(),
                  InstanceLockPath());
    }
    first.reset();
    EXPECT_NE(TakeInstanceLock(), nullptr);
}

} // namespace
