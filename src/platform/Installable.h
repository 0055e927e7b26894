#pragma once

#include "platform/ProcessState.h"

#include <utility>

namespace tally {

// A process-wide service that tests, or a subsystem built later, replace: `current()` gives
// the installed one, else the interface's own `fallback()`. The installer keeps the service
// alive while it is installed. ProcessState::resetAll() puts the fallback back.
template <typename Interface> class Installable {
public:
    static Interface& current() {
        Interface* const installed = slot();
        return installed ? *installed : Interface::fallback();
    }

    // Installs `service` for the whole process (nullptr: the fallback); returns the service it
    // replaces.
    static Interface* install(Interface* service) {
        ProcessState::onReset([] { slot() = nullptr; });
        return std::exchange(slot(), service);
    }

    // Installs a service for as long as the guard lives, then puts back the one it replaced.
    class ScopedInstall {
    public:
        explicit ScopedInstall(Interface& service) : m_replaced(install(&service)) {}
        ~ScopedInstall() { install(m_replaced); }
        ScopedInstall(const ScopedInstall&) = delete;
        ScopedInstall& operator=(const ScopedInstall&) = delete;

    private:
        Interface* const m_replaced;
    };

private:
    static Interface*& slot() {
        static Interface* installed = nullptr;
        return installed;
    }
};

} // namespace tally
