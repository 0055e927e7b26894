#pragma once

// The shell's services carried out by the session subsystem: the read pass, and the scoring
// program's table-update requests with the changed player names. The program sets them into
// the main window's services at start; tests of the main loop set fakes in their place.

#include "shell/ShellServices.h"

namespace tally {

class ReadPassIntake final : public ResultIntake {
public:
    void setServerReadStatus(int16_t state) override;
    bool retrievalActive() const override;
    bool readServerData(bool& sessionFinished) override;
    void sessionEndActedOn() override;
};

class SessionTableUpdates final : public SessionProvisioning {
public:
    bool hasPendingTableUpdates() override;
    void processTableUpdateRequests() override;
    QList<int16_t> sendUpdatedPlayerNames(bool quiet) override;
};

} // namespace tally
