/*
 * Lets the shell use the director pager through its own transmitter interface, handing each call
 * straight to the pager and keeping no state of its own.
 */
#pragma once

#include "pager/DirectorPager.h"
#include "shell/ShellServices.h"

namespace tally {

// The main window's pager transmitter: the director pager, found and opened at start-up.
class DirectorPagerTransmitter final : public PagerTransmitter {
public:
    explicit DirectorPagerTransmitter(DirectorPager& pager) : m_pager(pager) {}
    bool init() override { return m_pager.Init(); }
    bool deviceChanged(bool arrival, const QString& deviceName) override {
        return m_pager.DeviceChanged(arrival, deviceName);
    }
    // Assigning replaces the listener set before, so one listener at a time hears of changes.
    void onConnectionChanged(std::function<void(bool connected)> listener) override {
        m_pager.ConnectionChanged = std::move(listener);
    }
    qsizetype pagesWaiting() const override { return m_pager.KeptPagesWaiting(); }
    qsizetype pagesNotKept() const override { return m_pager.UnkeptPagesWaiting(); }

private:
    // Not owned: the pager must outlive this object.
    DirectorPager& m_pager;
};

} // namespace tally
