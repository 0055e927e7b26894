#include "shell/ShutDown.h"

#include "appserver/AppUploadStore.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "common/WindowPlacement.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "database/SessionOpen.h"
#include "pager/KeptDirectorCalls.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/PromptService.h"
#include "platform/SingleCopyLock.h"
#include "platform/db/PrivateStoreAside.h"
#include "session/intake/DeadLetters.h"
#include "session/intake/SessionStatus.h"
#include "shell/MainLoop.h"
#include "shell/MainWindow.h"
#include "shell/PaneSplitter.h"
#include "shell/SessionWindowState.h"
#include "shell/ShellServices.h"
#include "shell/ShellState.h"

#include <QDir>
#include <QTreeWidget>

namespace tally {

namespace {

// The line of each kind of page not sent yet, "%1" the count.
constexpr int kPagesKeptText = 2756;
constexpr int kPagesLostText = 2757;
// What an end loses without a data folder ("... is lost when it ends: %1"), and its parts, "%1"
// the count.
constexpr int kHeldInMemoryText = 2778;
constexpr int kCallsHeldText = 2779;
constexpr int kSetAsideHeldText = 2780;
constexpr int kUploadsHeldText = 2781;
constexpr int kProfilesHeldText = 2784;

void saveSplit(const SettingKey& key, int position) {
    RememberSetting(key, position, QStringLiteral("Form_Unload"));
}

// This copy's pages that have not gone out yet: those kept for the next start with their
// session, and those the store could not keep, which the end loses. Empty when there are none.
QString pagesWaitingText(const PagerTransmitter& pager) {
    QStringList parts;
    if (const qsizetype kept = pager.pagesWaiting())
        parts << GetText(kPagesKeptText).arg(kept);
    if (const qsizetype lost = pager.pagesNotKept())
        parts << GetText(kPagesLostText).arg(lost);
    return parts.join(QStringLiteral("; "));
}

// The folder of the terminal profiles and the pager list; empty when it cannot be had, which
// the options that use it say.
QString profileFolder() {
    try {
        return GetTMProfileLocation();
    } catch (const TmError&) {
        return {};
    }
}

// What the program holds in memory only, without a data folder of the user's alone, and an end
// loses: the director calls listed, the records set aside, the uploads waiting for the app
// server, and the terminal profiles and the pager list in the folder of this run's own. Empty
// when there is nothing.
QString heldInMemoryText(const frmMain& window) {
    QStringList parts;
    if (db::KeptInMemory(KeptDirectorCalls::defaultPath()))
        if (const int calls = window.controls().lvwTDcalls->topLevelItemCount())
            parts << GetText(kCallsHeldText).arg(calls);
    try {
        if (const QString letters = DeadLetterStore::defaultPath(); db::KeptInMemory(letters))
            if (const int count = DeadLetterStore::open(letters).count())
                parts << GetText(kSetAsideHeldText).arg(count);
        if (db::KeptInMemory(AppUploadStore::defaultPath()))
            if (std::optional<AppUploadStore> uploads = OpenSessionUploadStore())
                if (const size_t count = uploads->pending([](qint64, const TmError&) {}).size())
                    parts << GetText(kUploadsHeldText).arg(count);
    } catch (const TmError& error) {
        // A store in memory fails only as memory does: the close goes on all the same.
        parts << error.description();
    }
    if (const QString profiles = profileFolder();
        KeptForThisRunOnly(profiles) && !QDir(profiles).isEmpty())
        parts << GetText(kProfilesHeldText).arg(profiles);
    if (parts.isEmpty())
        return {};
    return GetText(kHeldInMemoryText).arg(parts.join(QStringLiteral(", ")));
}

} // namespace

bool PrepareToClose(frmMain& window) {
    if (ShellStatus.TimerBusy)
        return false;
    if (!window.ClosingAutomatically && window.services().intake->retrievalActive() &&
        !IsSessionFinished()) {
        const QString question = GetText(1004) + QStringLiteral("\r\r") + GetText(1104);
        if (MsgBox(question, PromptButtons::YesNo, PromptIcon::Exclamation, {}, 2) ==
            PromptResult::No)
            return false;
    }
    if (const QString pages = pagesWaitingText(*window.services().pagerTransmitter);
        !pages.isEmpty() && !window.ClosingAutomatically)
        MsgBox(pages + u'.', PromptButtons::Ok, PromptIcon::Information);
    if (!window.ClosingAutomatically)
        if (const QString held = heldInMemoryText(window); !held.isEmpty())
            MsgBox(held + u'.', PromptButtons::Ok, PromptIcon::Exclamation);
    window.services().powerEvents->setPowerHook(&window, false);
    ProgramStatus.ProgramEnding = true;
    window.loop().detectionTimer().stop();
    window.loop().communicationTimer().stop();

    const MainWindowControls& c = window.controls();
    saveSplit(SettingKeys::HorizontalSplitPosition, c.HSplitter->position());
    saveSplit(SettingKeys::VerticalSpitPosition, c.VSplitter->position());
    saveSplit(SettingKeys::HorizontalBottomSplitPosition, c.HSplitterLeftBottom->position());
    // A result tab without the filter pane puts the divider to 100: that is not kept.
    const int resultSplit = c.HsplitterRight->position();
    if (resultSplit > 0 && resultSplit < 100)
        saveSplit(SettingKeys::ResultSplitPosition, resultSplit);
    SaveForm(&window);
    return true;
}

void ShellExit::close() {
    // The process ends whatever fails on the way: a failure is logged and the rest still runs.
    const auto attempt = [](const char* what, const auto& action) {
        try {
            action();
        } catch (const TmError& error) {
            WriteErrorLog(
                ErrorLogText(QStringLiteral("EndProgram; ") + QLatin1String(what), error));
        }
    };
    attempt("CloseSessionDatabase", [] {
        if (OpenSession.SessionOpen)
            CloseSessionDatabase();
    });
    attempt("SaveResultColumnWidths", [this] {
        if (m_window)
            SaveResultColumnWidths(*m_window);
    });
    if (m_window) {
        if (const QString pages = pagesWaitingText(*m_window->services().pagerTransmitter);
            !pages.isEmpty())
            WriteProgramLog(QStringLiteral("Pager: ") + pages);
    }
    WriteProgramLog(GetText(708));
    if (m_keptCalls)
        m_keptCalls->close();
    if (m_singleCopyLock)
        m_singleCopyLock->release();
}

} // namespace tally
