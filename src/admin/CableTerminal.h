#pragma once

#include "platform/Installable.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

namespace tally {

// The search for a terminal of the older model on the communication cable.
class TerminalSearch : public Installable<TerminalSearch> {
public:
    virtual ~TerminalSearch() = default;
    // True when a terminal answered; `version` then holds its firmware version.
    virtual bool detect(QString& version) = 0;

    static TerminalSearch& fallback();
};

// Asks the director to connect the cable and looks for the terminal; false on Cancel and,
// after telling the director, when none answered.
bool ConfirmCableTerminal(QString& version);

// Both timers of the main loop stopped for as long as the guard lives, then given back the
// state they had: a timer that was off stays off.
class TimersPaused {
public:
    TimersPaused(QTimer& communication, QTimer& detection);
    ~TimersPaused();
    TimersPaused(const TimersPaused&) = delete;
    TimersPaused& operator=(const TimersPaused&) = delete;

private:
    QTimer& m_communicationTimer;
    QTimer& m_detectionTimer;
    const bool m_communication;
    const bool m_detection;
};

// What a change of the cable's line starts in the active window.
enum class CableStart { Nothing, Updating, Reading };

// While a terminal dialog is open, a change of the cable's "terminal present" line (the
// terminal arriving) starts its work: the firmware dialog's StartUpdating, the read dialog's
// StartRead. A terminal already there when the watch starts counts as arriving.
class CableDsrWatch : public QObject {
    Q_OBJECT
public:
    explicit CableDsrWatch(QObject* parent = nullptr);
    void start();
    void stop();
    QTimer& pollTimer() { return m_poll; }
    // The poll's tick: reads the line and reports a change as event 4; true when it did.
    bool poll();
    // A port event; 4 is a change of the line. `active` is the active window.
    static void portEvent(int code, QWidget* active);
    static CableStart startFor(int code, const QWidget* active);

private:
    QTimer m_poll;
    bool m_present = false;
};

// The dialogs and the report the terminal items open.
enum class CableItem { UpdateFirmware, Analysis, SecondModelFirmware, ReadTerminal };

// What the terminal items need of the program around them, built by the main window at
// start-up: the main loop's two timers and the door through which an item's dialog opens.
struct CableTerminalContext {
    QTimer& communicationTimer;
    QTimer& detectionTimer;
    // Opens the item modal over `owner`; the analysis gets the terminal's firmware version.
    std::function<void(CableItem item, QWidget* owner, const QString& version)> open;
};

// The terminal items of the Tools > Tallymaker submenu and Session > Read terminal locally.
// The Tallymaker items stop both timers while their dialog or report is open; reading a
// terminal leaves them running, since the main loop pauses its housekeeping under a dialog.
class CableTerminal {
public:
    CableTerminal(QWidget& owner, CableTerminalContext context)
        : m_owner(owner), m_context(std::move(context)) {}
    void updateFirmware();
    void analysis();
    void secondModelFirmware();
    void readLocally();

private:
    TimersPaused pauseTimers() const;

    QWidget& m_owner;
    const CableTerminalContext m_context;
    CableDsrWatch m_watch;
};

} // namespace tally
