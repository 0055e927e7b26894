/*
 * Runs the jobs that need a terminal on the cable. A job can first ask the user and search for the
 * terminal, then holds guard objects on the stack while the launcher runs a dialog: one guard
 * pauses the main loop's timers, the other keeps the cable watch polling. When the watch sees the
 * line change, it starts the work of the dialog that is then the active modal window. The guards
 * end when the launch call returns, so they cover the dialog only as long as that call lasts.
 */
#include "shell/CableTerminal.h"

#include "admin/TerminalCable.h"
#include "admin/TerminalFirmwareDialog.h"
#include "admin/TerminalReadDialog.h"
#include "common/Texts.h"
#include "link/Detection.h"
#include "platform/PromptService.h"
#include "shell/DialogLauncher.h"
#include "shell/MainLoop.h"

#include <QApplication>
#include <QWidget>

namespace tally {

namespace {

constexpr int kLineChanged = 4;
constexpr int kPollMs = 100;

class CableSearch final : public TerminalSearch {
public:
    bool detect(QString& version) override {
        QString name; // only the version is used
        return DetectTerminalOnCable(name, version);
    }
};

// The watch polls for as long as the guard lives.
class Watching {
public:
    explicit Watching(CableDsrWatch& watch) : m_watch(watch) { m_watch.start(); }
    ~Watching() { m_watch.stop(); }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

private:
    CableDsrWatch& m_watch;
};

} // namespace

TerminalSearch& TerminalSearch::fallback() {
    static CableSearch search;
    return search;
}

bool ConfirmCableTerminal(QString& version) {
    // Cancelling returns before any search, so version is left untouched.
    if (MsgBox(GetText(1005), PromptButtons::OkCancel, PromptIcon::Information) != PromptResult::Ok)
        return false;
    if (!TerminalSearch::current().detect(version)) {
        MsgBox(GetText(1006), PromptButtons::Ok, PromptIcon::Critical);
        return false;
    }
    return true;
}

// Notes which timers were running before stopping them, so the destructor restarts only those.
// With two nested pauses, the inner one finds both stopped and restarts neither; the outer one
// does it.
TimersPaused::TimersPaused(MainLoop& loop)
    : m_loop(loop), m_communication(loop.communicationTimer().isActive()),
      m_detection(loop.detectionTimer().isActive()) {
    loop.communicationTimer().stop();
    loop.detectionTimer().stop();
}

TimersPaused::~TimersPaused() {
    if (m_communication)
        m_loop.communicationTimer().start();
    if (m_detection)
        m_loop.detectionTimer().start();
}

CableDsrWatch::CableDsrWatch(QObject* parent) : QObject(parent) {
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &CableDsrWatch::poll);
}

void CableDsrWatch::start() {
    // The watch starts from "no terminal": one already on the cable when the dialog opens
    // raises the event at the first tick and so starts the dialog's work at once.
    m_present = false;
    m_poll.start();
}

void CableDsrWatch::stop() {
    m_poll.stop();
}

bool CableDsrWatch::poll() {
    const bool present = CableLine::current().terminalPresent();
    if (present == m_present)
        return false;
    // Stored before the event goes out, so that a tick arriving while the dialog works does not
    // report the same change again. Readings of false, true, true, false after a start raise
    // events at the second and fourth tick. A change seen with no modal window open is used up all
    // the same.
    m_present = present;
    portEvent(kLineChanged, QApplication::activeModalWidget());
    return true;
}

// Chooses by object name alone, so renaming either dialog's object would stop its automatic start.
CableStart CableDsrWatch::startFor(int code, const QWidget* active) {
    if (code != kLineChanged || !active)
        return CableStart::Nothing;
    if (active->objectName() == QLatin1String("frmUpdateTmaker"))
        return CableStart::Updating;
    if (active->objectName() == QLatin1String("frmReadTmaker"))
        return CableStart::Reading;
    return CableStart::Nothing;
}

void CableDsrWatch::portEvent(int code, QWidget* active) {
    switch (startFor(code, active)) {
    case CableStart::Updating:
        // A matching name does not prove the class; the cast gives null for another type, and
        // nothing is started.
        if (auto* dialog = qobject_cast<frmUpdateTmaker*>(active))
            dialog->StartUpdating();
        break;
    case CableStart::Reading:
        if (auto* dialog = qobject_cast<frmReadTmaker*>(active))
            dialog->StartRead();
        break;
    case CableStart::Nothing:
        break;
    }
}

void CableTerminal::updateFirmware() {
    QString version;
    if (!ConfirmCableTerminal(version))
        return;
    const TimersPaused paused(m_loop);
    // Declared after the pause, so it is destroyed first: polling stops before the timers run
    // again.
    const Watching watching(m_watch);
    DialogLauncher::current().launch(Launch::UpdateTerminalFirmware, &m_owner);
}

void CableTerminal::analysis() {
    QString version;
    if (!ConfirmCableTerminal(version))
        return;
    const TimersPaused paused(m_loop);
    DialogLauncher::current().launch(Launch::TerminalAnalysis, &m_owner, version);
}

void CableTerminal::secondModelFirmware() {
    const TimersPaused paused(m_loop);
    DialogLauncher::current().launch(Launch::SecondModelFirmware, &m_owner);
}

void CableTerminal::readLocally() {
    // Needed only to receive the search result; the dialog is launched without it.
    QString version;
    if (!ConfirmCableTerminal(version))
        return;
    const Watching watching(m_watch);
    DialogLauncher::current().launch(Launch::ReadTerminal, &m_owner);
}

} // namespace tally
