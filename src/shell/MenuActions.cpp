/*
 * Ties the main window's menu items to what they do. Items that only open a dialog come from a
 * table and go to the launcher; the rest have handlers here or in the terminal cable helper. The
 * handlers share one wrapper that turns a TmError into an error box. Services are looked up when
 * an item is chosen, so those set after construction are the ones used. After a language or
 * options change, the handlers also bring the window's lists and matrix up to date.
 */
#include "shell/MenuActions.h"

#include "common/FileHelpers.h"
#include "common/LanguageChoice.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/Paths.h"
#include "platform/PromptService.h"
#include "shell/DialogLauncher.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowTexts.h"
#include "shell/ProgramModeLayout.h"
#include "shell/SessionWindowState.h"
#include "shell/ShellServices.h"
#include "shell/ShellState.h"

#include <QAction>
#include <QDesktopServices>
#include <QPushButton>
#include <QTabBar>
#include <QUrl>

namespace tally {

namespace {

// "Cannot find a text editor for %1."
constexpr int kNoTextEditorText = 2759;

class DesktopTextFileOpener final : public TextFileOpener {
public:
    // False means the desktop could not open the file; showLogFile then tells the user.
    bool open(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

// Showing and clearing the log both take the path from here, so they act on the same file.
QString programLogPath() {
    return JoinPath(GetLogFileLocation(), QStringLiteral("\\TMProLog.log"));
}

// One menu item, found by its group and its index in that group, and the dialog it launches.
struct LaunchItem {
    const char* group;
    int index;
    Launch what;
};

// Each pair must match an item that the menus hold: menuItem gives nullptr for an unknown one,
// which leaves nothing to connect. Items with more to do than launching, such as "mnuFile" 9 or
// "mnuOptions" 1, are connected in the constructor instead.
constexpr LaunchItem kLaunchItems[] = {
    {"mnuFile", 0, Launch::OpenSessionFile},
    {"mnuFile", 1, Launch::SaveSessionAs},
    {"mnuFile", 2, Launch::CloseSession},
    {"mnuFileExport", 0, Launch::ExportPbn},
    {"mnuFileExport", 1, Launch::ExportDup},
    {"mnuFile", 5, Launch::ImportHandRecords},
    {"mnuFile", 7, Launch::PrintHandRecords},
    {"mnuSession", 1, Launch::EditMovement},
    {"mnuSession", 3, Launch::Synchronize},
    {"mnuSession", 4, Launch::UpdateMovement},
    {"mnuSession", 5, Launch::CloseRounds},
    {"mnuSession", 6, Launch::UploadHandRecords},
    {"mnuSession", 13, Launch::ReportSession},
    {"mnuSession", 14, Launch::UploadSessionToApp},
    {"mnuServer", 0, Launch::ShowTables},
    {"mnuServer", 1, Launch::ShowAllScores},
    {"mnuServer", 2, Launch::ShowHandRecords},
    {"mnuServer", 4, Launch::RestartNetwork},
    {"mnuServer", 5, Launch::ResetServer},
    {"mnuServer", 7, Launch::RegionSelection},
    {"mnuServer", 8, Launch::ChannelSelection},
    {"mnuTools", 0, Launch::Columns},
    {"mnuDatabase", 0, Launch::RepairDatabase},
    {"mnuDatabase", 1, Launch::DatabaseEditor},
    {"mnuOptions", 0, Launch::TerminalOptions},
    {"mnuOptions", 2, Launch::AppSettings},
    {"mnuHelp", 2, Launch::About},
};

// The switch has no default, so a compiler can warn when a new item is not handled. ReadTerminal
// leaves the switch and is served by the last return.
Launch LaunchOf(CableItem item) {
    switch (item) {
    case CableItem::UpdateFirmware:
        return Launch::UpdateTerminalFirmware;
    case CableItem::Analysis:
        return Launch::TerminalAnalysis;
    case CableItem::SecondModelFirmware:
        return Launch::SecondModelFirmware;
    case CableItem::ReadTerminal:
        break;
    }
    return Launch::ReadTerminal;
}

// The terminal items open their dialogs through the window's launcher as it is when they are
// chosen.
CableTerminalContext CableContext(frmMain& window) {
    // The timers are taken at once, so the window's main loop must exist before its menu actions
    // are built.
    return {window.loop().communicationTimer(), window.loop().detectionTimer(),
            [&window](CableItem item, QWidget* owner, const QString& version) {
                window.services().launcher->launch(LaunchOf(item), owner, version);
            }};
}

} // namespace

TextFileOpener& TextFileOpener::fallback() {
    // Made on the first call and kept until the program ends.
    static DesktopTextFileOpener opener;
    return opener;
}

// Needs the window's menus and main loop to be in place, because the items are looked up and the
// timers taken here.
MenuActions::MenuActions(frmMain& window)
    : m_window(window), m_cable(window, CableContext(window)) {
    for (const LaunchItem& item : kLaunchItems) {
        const Launch what = item.what;
        connectItem(item.group, item.index,
                    [this, what] { m_window.services().launcher->launch(what, &m_window); });
    }
    // close() runs the window's closeEvent, which can still refuse.
    connectItem("mnuFile", 9, [this] { m_window.close(); });
    connectItem("mnuSession", 11, [this] { runConcurrently(); });
    connectItem("mnuTools", 2, [this] { showLogFile(); });
    connectItem("mnuTools", 3, [this] { clearLogFile(); });
    connectItem("mnuOptions", 1, [this] { generalOptions(); });
    connectItem("mnuSession", 9, [this] { m_cable.readLocally(); });
    connectItem("mnuTallymaker", 0, [this] { m_cable.updateFirmware(); });
    connectItem("mnuTallymaker", 1, [this] { m_cable.analysis(); });
    connectItem("mnuTallymaker", 3, [this] { m_cable.secondModelFirmware(); });
    const QList<QAction*>& languages = m_window.menus().languageItems();
    // An item's position in the list is the language number handed on, so the order of the
    // language items matters.
    for (int language = 0; language < languages.size(); ++language)
        connectAction(languages[language], [this, language] { selectLanguage(language); });
}

void MenuActions::connectItem(const char* group, int index, std::function<void()> handler) {
    connectAction(m_window.menuItem(QLatin1String(group), index), std::move(handler));
}

// A failure inside a called routine that it did not handle itself ends the item with the
// error box; it never leaves the event loop.
void MenuActions::connectAction(QAction* item, std::function<void()> handler) {
    // The window is the connection's context, so the connection ends with it. The handlers use
    // this object, which must live as long as the items can be chosen.
    QObject::connect(item, &QAction::triggered, &m_window, [this, item, handler] {
        try {
            handler();
        } catch (const TmError& error) {
            // The box names the place as the window's object name, a dot and the item's.
            ShowErrorMessage(error, m_window.objectName() + QLatin1Char('.') + item->objectName());
        }
    });
}

void MenuActions::runConcurrently() {
    if (MsgBox(GetText(1128), PromptButtons::YesNo, PromptIcon::Question) == PromptResult::No)
        return;
    const QVariant instance =
        GetDatabaseProperty(OpenSession.SessionDatabase, QStringLiteral("TmProInstance"));
    // The new instance loads the base station when the session database has no instance value, an
    // empty one or "0"; a value of "1" gives false.
    const bool loadBaseStation = instance.isNull() || instance.toString().isEmpty() ||
                                 instance.toString() == QLatin1String("0");
    m_window.services().concurrentInstance->start(loadBaseStation, ShellStatus.Arguments);
}

void MenuActions::showLogFile() {
    if (!TextFileOpener::current().open(programLogPath()))
        MsgBox(GetText(kNoTextEditorText).arg(programLogPath()), PromptButtons::Ok,
               PromptIcon::Critical);
}

void MenuActions::clearLogFile() {
    // Any answer but Yes keeps the log.
    if (MsgBox(GetText(1009), PromptButtons::YesNo, PromptIcon::Question, {}, 2) !=
        PromptResult::Yes)
        return;
    const QString path = programLogPath();
    RemoveFile(path); // a missing log is already clear
}

void MenuActions::selectLanguage(int language) {
    // The order and conditions of these steps lie with ChangeLanguageFromMenu. The filter is reset
    // by a click on its button, so that the button's own handling runs.
    ChangeLanguageFromMenu(m_window.menus().languageItems(), language,
                           {[this] { LocalizeMainForm(m_window); },
                            [] { return OpenSession.SessionOpen; },
                            [this] { m_window.controls().cmdResetFilter->click(); },
                            [this] {
                                SessionViews& views = *m_window.services().views;
                                views.initMatrixResult();
                                views.matrixResultFillFromDB();
                            }});
}

// Compares the settings before and after the dialog and refreshes only what a change touches. This
// relies on launch() returning after the dialog has closed. The flags gather the work first, so a
// view that two changes touch is still refreshed once: a new notation and a new matrix kind
// together fill the matrix one time.
void MenuActions::generalOptions() {
    const int16_t notation = GetResultTPC();
    const int16_t mode = GetProgramMode();
    const int16_t matrix = GetResultMatrix();
    const int16_t matrixScores = GetResultMatrixScorePoints();
    m_window.services().launcher->launch(Launch::GeneralOptions, &m_window);

    const bool session = OpenSession.SessionOpen;
    bool refillList = false;
    bool refillMatrix = false;
    bool refreshMonitors = false;
    bool refreshPlayers = false;
    bool rebuildMatrix = false;
    if (session && GetResultTPC() != notation)
        refillList = refillMatrix = true;
    if (GetProgramMode() != mode) {
        // The layout follows the mode even without a session; the lists are refilled only with
        // one.
        ApplyProgramModeLayout(m_window);
        if (session) {
            const bool allTablesTab = m_window.controls().tbsTafels->currentIndex() == 0;
            // The flag is true only on the first tab and in a mode other than 0; in mode 0 the
            // selected tab makes no difference.
            FillTablesList(m_window, GetProgramMode() != 0 && allTablesTab);
            refillList = refreshMonitors = refreshPlayers = true;
        }
    }
    if (session && (GetResultMatrix() != matrix || GetResultMatrixScorePoints() != matrixScores))
        rebuildMatrix = refillMatrix = true;

    SessionViews& views = *m_window.services().views;
    // Asked again, because the layout and tables steps have run since `session` was read.
    if (refillList && OpenSession.SessionOpen)
        views.fillReceivedDataList();
    if (refreshMonitors)
        views.refreshMonitorViews();
    if (refreshPlayers)
        views.refreshPlayerNamesView();
    // The matrix is set up anew before it is filled. A change of notation alone skips this and
    // only fills it again.
    if (rebuildMatrix)
        views.initMatrixResult();
    if (refillMatrix)
        views.matrixResultFillFromDB();
}

} // namespace tally
