#include "session/ReadPassServices.h"

namespace tally {

namespace {

class NoReadPassViews final : public ReadPassViews {
public:
    void formatMonitorGrids() override {}
    void checkSuspiciousContracts(int16_t) override {}
    void refreshResultDisplays() override {}
};

class NoAppUploadQueue final : public AppUploadQueue {
public:
    void addScoreCollectionToQueue(const QStringList&, const QString&) override {}
    void initiateProcess(bool) override {}
};

} // namespace

ReadPassViews& ReadPassViews::fallback() {
    static NoReadPassViews none;
    return none;
}

AppUploadQueue& AppUploadQueue::fallback() {
    static NoAppUploadQueue none;
    return none;
}

} // namespace tally
