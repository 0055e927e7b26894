#pragma once

namespace tally {

// A process-wide service that tests, or a subsystem built later, replace: `current()` gives
// the installed one, else the interface's own `fallback()`. Install nullptr to go back to the
// fallback. The installer keeps the service alive while it is installed.
template <typename Interface> class Installable {
public:
    static Interface& current() {
        Interface* const installed = slot();
        return installed ? *installed : Interface::fallback();
    }
    static void install(Interface* service) { slot() = service; }

private:
    static Interface*& slot() {
        static Interface* installed = nullptr;
        return installed;
    }
};

} // namespace tally
