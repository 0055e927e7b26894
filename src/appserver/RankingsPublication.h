#pragma once

#include "common/AppWire.h"
#include "platform/Error.h"
#include "platform/Installable.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tally {

namespace db {
class Database;
}

// The scoring engine as the rankings publication uses it: made for one publication, it scores
// every group of the session once and then gives the page and the app's collections.
class RankingsEngine {
public:
    virtual ~RankingsEngine() = default;
    // Loads the groups of the session and scores them.
    virtual void score(db::Database& session) = 0;
    // The live-ranking page, with the percentages and the boards column when asked.
    virtual void writeLiveRankingPage(bool showPercentage, bool showBoards) = 0;
    // The pairs of the app session's groups ranked, then their collection for the upload.
    virtual void addRankingToCollection(const QString& sessionGuid) = 0;
    virtual AppItemList appRankings(const QString& sessionGuid) = 0;
    // The board percentages of the app session: of every board, or of the changed ones only.
    virtual AppItemList boardPercentages(const QString& sessionGuid, bool allBoards) = 0;
};

// Makes the scoring engine (the fallback: the program's own); without one (nullptr) nothing is
// published.
class RankingsEngineFactory : public Installable<RankingsEngineFactory> {
public:
    virtual ~RankingsEngineFactory() = default;
    virtual std::unique_ptr<RankingsEngine> create() = 0;

    static RankingsEngineFactory& fallback();
};

// The app server's ranking calls and the upload status window. The calls return at once and
// give their outcome to `done` from the event loop (or at once when they cannot be sent).
class RankingsUpload {
public:
    virtual ~RankingsUpload() = default;
    // Connects with the club number, password and end point of the settings; the calls below
    // go over the connection the latest one made.
    virtual void initializeCommunication(bool showStatus, std::function<void(bool)> done) = 0;
    // `programFailure`: the client itself failed, not the request.
    virtual void updateSessionRankings(const QString& clubNumber, const QString& password,
                                       const QString& sessionGuid, const AppItemList& rankings,
                                       std::function<void(bool ok, bool programFailure)> done) = 0;
    virtual void updateBoardPercentages(const QString& clubNumber, const QString& password,
                                        const QString& sessionGuid, const AppItemList& percentages,
                                        std::function<void(bool ok)> done) = 0;
    // The status window, shown without blocking over the main window.
    virtual void showStatusWindow() = 0;
    virtual void updateStatus(bool requestResult, const QString& newText, const QString& oldText,
                              bool programFailure) = 0;
    // The status window closes itself, sooner after success than after a failure.
    virtual void startTimerToUnload() = 0;

    // The program's own: its app-server client on a connection of its own.
    static RankingsUpload& program();
};

// Publishes the standings of the open session: the live-ranking page when the setting
// EnableLiveRanking has bit 1 (bit 2: the boards column, bit 4: percentages), and the rankings
// and changed boards' percentages of every session shown in the app while app publication is
// on and results changed since the last upload. The standings are scored and the page written
// before `publish` returns; the uploads go on in the background, and `then` runs after their
// last answer (at once when there is nothing to upload). A publication asked for while one is
// uploading follows it, with the standings of its own time; requests that wait are made one.
// The status window is shown when asked for and `statusWindowAllowed` holds when the
// publication begins. An error before the uploads start reaches the caller as a
// RankingsPublicationError. The results taken for an upload stay marked as changed until every
// upload of the publication succeeded, so a failed one is tried again next time.
class RankingsPublisher {
public:
    using StatusWindowAllowed = std::function<bool()>;

    virtual ~RankingsPublisher() = default;
    virtual void publish(bool showStatus, StatusWindowAllowed statusWindowAllowed,
                         std::function<void()> then = {}) = 0;
    // The session database closed: the answers still to come are not applied to the next one.
    virtual void sessionClosed() {}

    static RankingsPublisher& fallback();
};

// A publication that failed before its uploads started: the error, with the step the
// publication had begun as its `step()`, for the caller's error line.
class RankingsPublicationError final : public TmError {
public:
    RankingsPublicationError(const TmError& error, int16_t step)
        : TmError(error.at(QStringLiteral("PublishRankings"), step)) {}
};

class RankingsPublication final : public RankingsPublisher {
public:
    // The program's own upload and scoring engine by default.
    explicit RankingsPublication(
        RankingsUpload& upload = RankingsUpload::program(),
        RankingsEngineFactory& engines = RankingsEngineFactory::fallback());

    void publish(bool showStatus, StatusWindowAllowed statusWindowAllowed,
                 std::function<void()> then = {}) override;
    void sessionClosed() override;
    bool uploading() const { return m_run != nullptr; }

private:
    struct Run;
    struct Waiting {
        bool showStatus = false;
        StatusWindowAllowed statusWindowAllowed;
        std::vector<std::function<void()>> then;
    };
    void begin(bool showStatus, const StatusWindowAllowed& statusWindowAllowed,
               std::vector<std::function<void()>> then);
    void upload(const std::shared_ptr<Run>& run);
    void end(const std::shared_ptr<Run>& run, bool connected);

    RankingsUpload& m_upload;
    RankingsEngineFactory& m_engines;

    std::shared_ptr<Run> m_run; // the uploads under way
    std::optional<Waiting> m_waiting;
};

} // namespace tally
