/*
 * Runs the terminal menu items: where an item needs it, the cable is confirmed first, then guards
 * are set up and the item's dialog is opened through the context. The guards undo themselves when
 * the item's method returns, so the opening call has to block until the dialog closes. Meanwhile
 * the watch polls the cable line and passes a change to the active modal dialog, picked by its
 * object name, which then starts its work.
 */
#include "admin/CableTerminal.h"

#include "admin/TerminalCable.h"
#include "admin/TerminalFirmwareDialog.h"
#include "admin/TerminalReadDialog.h"
#include "common/Texts.h"
#include "link/Detection.h"
#include "platform/PromptService.h"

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
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static CableSearch search;
    return search;
}

bool ConfirmCableTerminal(QString& version) {
    if (MsgBox(GetText(1005), PromptButtons::OkCancel, PromptIcon::Information) != PromptResult::Ok)
        return false;
    if (!TerminalSearch::current().detect(version)) {
        MsgBox(GetText(1006), PromptButtons::Ok, PromptIcon::Critical);
        return false;
    }
    return true;
}

// The active states are read in the initializer list, before the stops below; read later, both
// would be false and neither timer would start again.
TimersPaused::TimersPaused(QTimer& communication, QTimer& detection)
    : m_communicationTimer(communication), m_detectionTimer(detection),
      m_communication(communication.isActive()), m_detection(detection.isActive()) {
    communication.stop();
    detection.stop();
}

TimersPaused::~TimersPaused() {
    if (m_communication)
        m_communicationTimer.start();
    if (m_detection)
        m_detectionTimer.start();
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
    // Stored before the event goes out, whether or not a dialog takes it, so a change is reported
    // once. Both directions count as a change.
    m_present = present;
    portEvent(kLineChanged, QApplication::activeModalWidget());
    return true;
}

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
    // Name and type both have to fit: the name picks the case, and the cast leaves a widget of
    // another class alone.
    switch (startFor(code, active)) {
    case CableStart::Updating:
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

// The guard is built directly in the caller's variable, so the timers stay stopped until that
// variable goes out of scope.
TimersPaused CableTerminal::pauseTimers() const {
    return TimersPaused(m_context.communicationTimer, m_context.detectionTimer);
}

void CableTerminal::updateFirmware() {
    QString version;
    if (!ConfirmCableTerminal(version))
        return;
    const TimersPaused paused = pauseTimers();
    // Guards end in reverse order: the watch stops before the timers resume.
    const Watching watching(m_watch);
    m_context.open(CableItem::UpdateFirmware, &m_owner, {});
}

void CableTerminal::analysis() {
    QString version;
    if (!ConfirmCableTerminal(version))
        return;
    const TimersPaused paused = pauseTimers();
    m_context.open(CableItem::Analysis, &m_owner, version);
}

void CableTerminal::secondModelFirmware() {
    const TimersPaused paused = pauseTimers();
    m_context.open(CableItem::SecondModelFirmware, &m_owner, {});
}

void CableTerminal::readLocally() {
    QString version;
    if (!ConfirmCableTerminal(version))
        return;
    const Watching watching(m_watch);
    m_context.open(CableItem::ReadTerminal, &m_owner, {});
}

} // namespace tally
