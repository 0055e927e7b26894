/*
 * Gives the read pass something to call while no window or upload queue is installed: view
 * refreshes and queue requests do nothing, but the suspicious-contract check still runs. Each
 * fallback() returns a function-local static, built at the first call and kept to the program's
 * end, so the reference stays good.
 */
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

class NoAppItemForwarder final : public AppItemForwarder {
public:
    std::optional<qint64> keepCollected(const PassAppItems&, RecordCommit) override {
        // No key means nothing went to the disk, so the caller has nothing to confirm or drop
        // later.
        return std::nullopt;
    }
    void confirmCollected(qint64) override {}
    void dropCollected(qint64) override {}
    void queuePassItems(const PassAppItems&, const QList<qint64>&) override {}
    void addScoreCollectionToQueue(const QStringList&, const QString&) override {}
    void initiateProcess(bool) override {}
};

} // namespace

ReadPassViews& ReadPassViews::fallback() {
    static NoReadPassViews none;
    return none;
}

AppItemForwarder& AppItemForwarder::fallback() {
    static NoAppItemForwarder none;
    return none;
}

} // namespace tally
