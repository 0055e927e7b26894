#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

namespace tally {

struct ShellServices;
class TmError;

// What the main loop asks of the main window.
class LoopHost {
public:
    virtual ~LoopHost() = default;
    // Searches for the base station (Part of the detection); progress on the splash window or
    // in the status bar.
    virtual void detectServer(bool showProgressOnSplash) = 0;
    // No window other than the main window is loaded, hidden ones included.
    virtual bool onlyMainWindowOpen() const = 0;
    // A window that works with the base station itself, or a question waiting for its answer,
    // is open: the search for a base station waits for it.
    virtual bool baseStationWindowOpen() const = 0;
    // The battery state the last poll left, into the server information.
    virtual void showBatteryLevel() = 0;
    // The loop closes the program by itself: nothing is asked.
    virtual void closeByItself() = 0;
};

// The program's background work on two timers. While a base station is connected the
// communication timer alternates a housekeeping tick (keep-alive, loss of the base station, the
// scoring program's requests, the partner's and the scoring program's results, the app upload
// queue) with a read tick (one read pass); while none is, the detection timer searches for one
// every 15 seconds. Both are created stopped; the detection starts one of them. A tick stops
// its own timer while it runs, so ticks never overlap. App-server calls never wait inside a
// tick: the tick starts them and their answers are handled when they come. The tick handlers are
// public: tests call them instead of waiting.
class MainLoop : public QObject {
    Q_OBJECT
public:
    // `services`: the read pass, the table-update requests and the app publication it calls.
    MainLoop(LoopHost& host, const ShellServices& services, QObject* parent = nullptr);

    QTimer& communicationTimer() { return m_communication; } // timServerCommunication
    QTimer& detectionTimer() { return m_detection; }         // timDetectServer

    void timServerCommunication_Timer();
    void timDetectServer_Timer();

    // The search found the base station; `logLine` is what the program log says of it. Without
    // a display the loss of the base station was a line on standard error: its return is one too.
    void stationFound(const QString& logLine);

    // State kept from tick to tick.
    bool NextTickReads = false;
    bool TableUpdatesPending = false;
    int16_t TableUpdateWait = 0;           // housekeeping ticks since the request was seen
    int16_t PartnerResultTicks = 0;        // to 10
    int16_t ScoringProgramResultTicks = 0; // to 15
    int16_t UploadQueueTicks = 0;          // to 10
    int16_t RankingsTicks = 0;             // past 110

private:
    // What the housekeeping half of a tick found.
    struct Housekeeping {
        bool serverLost = false; // the tick ends
        bool closeNow = false;   // the scoring program asks the program to close now
    };
    Housekeeping housekeeping();
    // The read half of a tick; whether the read pass found the session finished. Notes in
    // m_recordsLeft whether the pass left records queued at its bound.
    bool readTick();
    // The next tick from the main loop at once, once it has had its events (the window
    // system's among them): the read pass left records queued, and the ticks take turns until
    // it reads the queue empty.
    void nextTickSoon();
    void sessionHousekeeping();
    // The final standings, then the app sessions finished, in the background; the program
    // closes by itself after them when a close was asked for meanwhile.
    void publishEndOfSession();
    // The rankings publication's status window only over the main window alone.
    std::function<bool()> statusWindowAllowed() const;
    void closeByItself();
    // Ends a failed tick and starts the timer again: error 401 at the rankings' turn closes the
    // upload status window; any other error is logged ("ServerComTimer error; ETID=...") with
    // the step the rankings publication failed at (0: the failure was not the publication's),
    // once while the same failure repeats, and the next tick is a housekeeping tick.
    void tickFailed(const TmError& error, int publicationStep, bool reading);

    LoopHost& m_host;
    const ShellServices& m_services;
    QTimer m_communication;
    QTimer m_detection;
    int16_t m_step = 0; // the last step the running tick began
    bool m_recordsLeft = false; // the last read pass ended at its bound with records queued
    bool m_rowsLeft = false;    // the last housekeeping left changed rows for the next
    bool m_endOfSessionUploading = false;
    bool m_closeAfterUploads = false;
    // A loss of the base station written to standard error whose return is not yet.
    bool m_lossWrittenUnseen = false;
    // The failure last written to the error log, until a tick of its half (a read tick or a
    // housekeeping tick) succeeds: a failure that every tick meets is written once, not twice a
    // second, and the other half succeeding in between does not show that it cleared.
    struct ToldFailure {
        QString line;
        bool reading = false;
    };
    std::optional<ToldFailure> m_toldFailure;
};

} // namespace tally
