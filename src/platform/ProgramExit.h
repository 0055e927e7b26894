#pragma once

#include <functional>

namespace tally {

// Ending the program goes through one door. The application shell installs its own ending
// (close the session, save state, write the end line); tests install one that records the call.
class ProgramExit {
public:
    using Handler = std::function<void()>;

    // Runs the installed ending. When the handler returns (or none is installed), the process
    // ends with exit code 0 (tests install a handler that throws, so nothing after runs).
    [[noreturn]] static void end();

    static void install(Handler handler);
    static void reset();
};

} // namespace tally
