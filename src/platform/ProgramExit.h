#pragma once

#include "platform/Installable.h"

namespace tally {

// Ending the program goes through one door. The application shell installs its own ending
// (close the session, save state, write the end line); tests install one that records the call.
class ProgramExit : public Installable<ProgramExit> {
public:
    virtual ~ProgramExit() = default;
    // The installed ending's work before the process ends.
    virtual void close() = 0;

    // Runs the installed ending. When it returns (or none is installed), the process ends with
    // `status` (tests install an ending that throws, so nothing after runs).
    [[noreturn]] static void end(int status = 0);
    // Ends the process at once with `status`, without the installed ending's work: for a close
    // that cannot wait for that work (the disk does not answer, and the ending's saves would wait
    // for it as well). What the ending would have written is not written; the session and the
    // program's stores keep what was committed before, as after a kill.
    [[noreturn]] static void abandon(int status);
    // True once the installed ending has returned and the process is ending: no event loop may
    // run any more, as the objects its events reach are being destroyed.
    static bool ending();

    // Used while none is installed: an ending with nothing to do.
    static ProgramExit& fallback();

    // Held for as long as a thread the program does not wait for may still be running a call (a
    // call off the window's thread left to end by itself). While one is held, end() ends the
    // process without destroying its static objects, which such a call may still be using.
    class OutlivingCall {
    public:
        OutlivingCall();
        ~OutlivingCall();
        OutlivingCall(const OutlivingCall&) = delete;
        OutlivingCall& operator=(const OutlivingCall&) = delete;
    };
};

} // namespace tally
