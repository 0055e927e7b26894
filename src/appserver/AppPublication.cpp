/*
 * Supplies a stand-by publication that sends nothing and keeps no state, so callers can use the
 * interface without testing whether a real one exists.
 */
#include "appserver/AppPublication.h"

namespace tally {

namespace {

class NoAppPublication final : public AppPublication {
public:
    void createUploadQueue() override {}
    void releaseUploadQueue() override {}
    // False tells the caller that no rows are left, so it has no reason to call again.
    bool processExternalUpdates(bool) override { return false; }
    bool initializeCommunication(bool) override { return false; }
    void uploadPlayers(const QList<PlayersTarget>&, const QString&) override {}
    bool queuePending() override { return false; }
    void initiateQueue(bool) override {}
    // `then` runs before this returns, as there is no answer to wait for; dropping it would stall
    // whatever the caller continues there.
    void finishAppSessions(bool, std::function<void()> then) override {
        if (then)
            then();
    }
    void showUploadStatusWindow(QWidget*) override {}
    void uploadNewSessions() override {}
    void closeUploadStatusWindowLater() override {}
    void closeUploadStatusWindow() override {}
    void showSessionsDialogForNewSession(QWidget*) override {}
};

} // namespace

AppPublication& AppPublication::fallback() {
    static NoAppPublication none;
    return none;
}

} // namespace tally
