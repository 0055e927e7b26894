#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace tally {

// Whose players go to the app: the section's app session and the section, or one table of it.
struct PlayersTarget {
    QString sessionGuid;
    int16_t section = 0;
    int16_t table = 0; // 0: every table of the section
};

// The app-server publication (the rankings publication is its own service).
class AppPublication {
public:
    virtual ~AppPublication() = default;
    // The upload queue of the open session, made at the open and dropped at the close.
    virtual void createUploadQueue() = 0;
    virtual void releaseUploadQueue() = 0;
    // Results changed by the scoring program (true) or stored by the partner instance (false)
    // to the base station and the app server, in a short step: whether rows were left for the
    // next call.
    virtual bool processExternalUpdates(bool fromScoringProgram) = 0;
    // Logs on to the app server with the club number, the password and the end point of the
    // settings; with `showStatus` in the upload status window.
    virtual bool initializeCommunication(bool showStatus) = 0;
    // In the background, after the uploads of players asked for before: logs on (as above,
    // without the status window) and, when that succeeded, sends each target's players into
    // its app session in turn, with one app-log line each, "Players uploaded (`origin`); ...".
    // The players are taken from the session when the upload begins.
    virtual void uploadPlayers(const QList<PlayersTarget>& targets, const QString& origin) = 0;
    virtual bool queuePending() = 0;
    virtual void initiateQueue(bool showStatus) = 0;
    // Closes every session shown in the app, in the background; `then` follows the last answer.
    virtual void finishAppSessions(bool showStatus, std::function<void()> then = {}) = 0;
    // The start of a session on the app server: the status window (owned by `owner`), every
    // session shown in the app created with all its parts, and the status window closing itself.
    virtual void showUploadStatusWindow(QWidget* owner) = 0;
    virtual void uploadNewSessions() = 0;
    virtual void closeUploadStatusWindowLater() = 0;
    virtual void closeUploadStatusWindow() = 0;
    // The sessions dialog in its form for a new session, modal over `owner`.
    virtual void showSessionsDialogForNewSession(QWidget* owner) = 0;

    static AppPublication& fallback();
};

} // namespace tally
