#pragma once

#include "platform/ProcessState.h"

#include <QStringList>

namespace tally {

// The process-wide values of the application shell that no lower folder reads. Each is written
// only by the owner named beside it; reset() gives every value what a fresh process has.
// Everything runs on the user-interface thread.
struct ShellState : ResettableState<ShellState> {
    // Owner: the program entry, once at start: the program's arguments, without its name.
    QStringList Arguments;
    // Owner: the tick of the communication timer or of the detection timer, set for exactly as
    // long as the tick's step of the program's own (a tick that runs inside another keeps the
    // outer one's mark). The main window refuses to close while it is set; a close asked for
    // inside the tick is kept for the tick's end.
    bool TimerBusy = false;
    // Owner: the base-station detection: one of the two firmware warnings has been shown in
    // this run.
    bool FirmwareWarningShown = false;
    // Owner: the base-station detection, for the length of one search: the search pumps window
    // messages, and a timer tick among them must not start a search inside it.
    bool DetectionRunning = false;
};

extern ShellState ShellStatus;

// Sets a flag for as long as the guard lives, then puts back the value it had.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~ScopedFlag() { m_flag = m_previous; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& m_flag;
    const bool m_previous;
};

} // namespace tally
