#include "session/ReadPassServices.h"

#include "session/SuspiciousContractCheck.h"

namespace tally {

namespace {

class NoReadPassViews final : public ReadPassViews {
public:
    void formatMonitorGrids() override {}
    void refreshPlayerNamesView() override {}
    // The check is the database's, not a view's: it runs whether or not a window is there.
    void checkSuspiciousContracts(int16_t board) override {
        SuspiciousContractCheck::current().check(board);
    }
    void refreshResultDisplays() override {}
};

class NoAppScoreForwarder final : public AppScoreForwarder {
public:
    void addScoreCollectionToQueue(const QStringList&, const QString&) override {}
    void initiateProcess(bool) override {}
};

} // namespace

ReadPassViews& ReadPassViews::fallback() {
    static NoReadPassViews none;
    return none;
}

AppScoreForwarder& AppScoreForwarder::fallback() {
    static NoAppScoreForwarder none;
    return none;
}

} // namespace tally
