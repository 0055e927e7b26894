#pragma once

namespace tally {

// Every folder keeps its process-wide values in one state struct, and every replaceable service
// is an Installable. Each registers here how it goes back to what a fresh process has, so that
// one call restores the whole process (the test harness makes it around every test).
class ProcessState {
public:
    using Reset = void (*)();

    // Registers `reset`; registering the same function again changes nothing.
    static void onReset(Reset reset);
    // Runs every registered reset: every folder's state back to its initial values, every
    // installed service back to its fallback.
    static void resetAll();

    // Registers a reset while the program's statics are initialised: a folder's state file
    // defines one beside its state.
    struct Registration {
        explicit Registration(Reset reset) { onReset(reset); }
    };
};

// The base of a folder's state struct: reset() gives every member its initial value.
template <typename State> struct ResettableState {
    void reset() { static_cast<State&>(*this) = State(); }
};

} // namespace tally
