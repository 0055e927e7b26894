#pragma once

// What the application shell asks of the subsystems that are built on top of the main window or
// beside it, and the struct that holds one of each (ShellServices). The main window owns the
// struct and hands it to the classes that call the services; start-up sets the program's
// (WithProgramServices), and a test of that wiring checks that none is left out. A service not
// set is its interface's fallback. Most fallbacks do nothing (no views to fill, no read pass, no
// requests pending, no app server), so that the shell runs on its own; two are the program's own
// and so are left unset: the concurrent instance's starts the partner process
// (PartnerInstance) and the power events' hooks the login manager's suspend and resume
// (PowerHook). The general options window is set only while that dialog is shown.

#include "appserver/AppPublication.h"
#include "appserver/RankingsPublication.h"
#include "session/SuspiciousContractCheck.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

class QWidget;

namespace tally {

class DialogLauncher;

// One condition of the result filter: the field (0 none, 1 Section, 2 Table, 3 Round, 4 Board,
// 5 Pair NS, 6 Pair EW), the operator (0 none, 1 equal, 2 not equal, 3 equal or less, 4 equal
// or greater, 5 between both values, included) and the values as typed.
struct ResultFilterCondition {
    int16_t field = 0;
    int16_t op = 0;
    QString value1 = QStringLiteral("0");
    QString value2 = QStringLiteral("0");
    bool operator==(const ResultFilterCondition&) const = default;
};

// The filter the live intake compares each new result with, while it is active.
struct ResultsFilterState {
    bool active = false;
    std::array<ResultFilterCondition, 4> conditions;
    bool operator==(const ResultsFilterState&) const = default;
};

// The session views: the received-results list, the monitor grids, the results matrix and the
// players grid. The members with bodies do nothing until the views are built.
class SessionViews {
public:
    virtual ~SessionViews() = default;
    virtual void fillReceivedDataList() = 0;
    virtual void refreshMonitorViews() = 0;
    virtual void initMatrixResult() = 0;
    virtual void matrixResultFillFromDB() = 0;
    virtual void refreshPlayerNamesView() = 0;
    // The monitor and player grids bound to the session file; released at the close, cut back
    // to one row (the monitor grids also to one column), with the suspicious-contract notice
    // hidden.
    virtual void bindSessionGrids(const QString& path) = 0;
    virtual void releaseSessionGrids() = 0;

    // The filter the director applied or reset.
    virtual void setResultsFilter(const ResultsFilterState&) {}
    // Flags the suspicious results of a board (0: every board).
    virtual void checkSuspiciousContracts(int16_t board) {
        SuspiciousContractCheck::current().check(board);
    }
    virtual void refreshResultDisplays() {}
    virtual void copySelectedScoresToClipboard() {}
    // The result ID a matrix cell shows (0: none). Orientations 0 and 1 key the cell by two
    // grid coordinates, orientations 2 and 3 by section, pair or table number and board.
    virtual int32_t matrixCellId(int /*first*/, int /*second*/) const { return 0; }
    virtual int32_t matrixSectionCellId(int16_t /*section*/, int /*number*/, int /*board*/) const {
        return 0;
    }

    static SessionViews& fallback();
};

// The live result intake: whether results are being read, and one read pass.
class ResultIntake {
public:
    virtual ~ResultIntake() = default;
    // 1 switches reading on, 2 off (shown in the status bar); other values do nothing.
    virtual void setServerReadStatus(int16_t state) = 0;
    virtual bool retrievalActive() const = 0;
    // Drains the base station's record queue. `sessionFinished` takes the session status of
    // the last log-on or log-off record read (untouched without one). A pass that ends on a
    // failed exchange or corrupt data switches reading off and sets
    // RunningSession.ResumeRetrievalAfterReconnect: reading resumes once the base station is found
    // again. A pass is one short step: whether it ended at its bound with records still queued,
    // for the next tick to come at once.
    virtual bool readServerData(bool& sessionFinished) = 0;
    // The main loop acts on a finished session: a pass no longer reports it for a log-off whose
    // end was not acted on (the program ended in between).
    virtual void sessionEndActedOn() {}

    static ResultIntake& fallback();
};

// Session provisioning: the scoring program's table-update requests and the changed player
// names.
class SessionProvisioning {
public:
    virtual ~SessionProvisioning() = default;
    virtual bool hasPendingTableUpdates() = 0;
    virtual void processTableUpdateRequests() = 0;
    // Sends the changed player names; gives the sections touched, in order.
    virtual QList<int16_t> sendUpdatedPlayerNames(bool quiet) = 0;

    static SessionProvisioning& fallback();
};

// Hand records: their analysis and their sending to the base station.
class HandRecordSending {
public:
    virtual ~HandRecordSending() = default;
    virtual void analyseHandRecords() = 0;
    // `sections`: section numbers, each followed by ",". A number outside 1 to 78 raises the
    // subscript error at that item.
    virtual void sendHandRecordsForSections(const QString& sections, bool showReport) = 0;

    static HandRecordSending& fallback();
};

// The hand records' own analysis and sending, as the program sets them.
HandRecordSending& SessionHandRecordSending();

// The terminal options dialog, modal over `owner`: from the Options menu, or in its form for a
// new session.
class TerminalOptionsDialog {
public:
    virtual ~TerminalOptionsDialog() = default;
    virtual void show(QWidget* owner) = 0;
    virtual void showForNewSession(QWidget* owner) = 0;

    static TerminalOptionsDialog& fallback();
};

// The concurrent instance: a second process that drives a second base station on the same
// session database.
class ConcurrentInstance {
public:
    virtual ~ConcurrentInstance() = default;
    // `tablesLoaded`: this instance has loaded its base station, so the partner loads its own.
    virtual void start(bool tablesLoaded, const QStringList& arguments) = 0;

    static ConcurrentInstance& fallback();
};

// The power events (suspend and resume) of the main window.
class PowerEvents {
public:
    virtual ~PowerEvents() = default;
    virtual void setPowerHook(QWidget* window, bool install) = 0;

    static PowerEvents& fallback();
};

// The director's pager transmitter and its message queue.
class PagerTransmitter {
public:
    virtual ~PagerTransmitter() = default;
    // Sets the transmitter and its queue up; true when the transmitter answered.
    virtual bool init() = 0;
    // A device came or went: the transmitter is looked for again; true when it answered.
    virtual bool deviceChanged(bool /*arrival*/, const QString& /*deviceName*/) { return init(); }
    // Told when the transmitter goes away or comes back by itself, between device events.
    virtual void onConnectionChanged(std::function<void(bool connected)> /*listener*/) {}
    // This copy's pages not yet sent or given up (kept for the next start with their session).
    virtual qsizetype pagesWaiting() const { return 0; }
    // This copy's pages not yet sent or given up that could not be kept: lost at the end.
    virtual qsizetype pagesNotKept() const { return 0; }

    static PagerTransmitter& fallback();
};

// The score-correction dialog on one result, modal over `owner`.
class ScoreCorrectionDialog {
public:
    virtual ~ScoreCorrectionDialog() = default;
    virtual void showForResult(int32_t resultId, QWidget* owner) = 0;

    static ScoreCorrectionDialog& fallback();
};

// The general options dialog, told while it is loaded that the pager transmitter came or went.
class GeneralOptionsWindow {
public:
    virtual ~GeneralOptionsWindow() = default;
    virtual void setTransmitterIsConnected(bool connected) = 0;

    static GeneralOptionsWindow& fallback();
};

// The reports of the File menu.
class ReportPrinting {
public:
    virtual ~ReportPrinting() = default;
    // File > Print: the hand-record report of the open session.
    virtual void printHandRecords() = 0;

    static ReportPrinting& fallback();
};

// One service of the shell: the one set, else the interface's fallback, looked up when it is
// used (a fallback made at its first use is not made before).
template <typename Interface> class ServiceSlot {
public:
    Interface& operator*() const { return m_set ? *m_set : Interface::fallback(); }
    Interface* operator->() const { return &**this; }
    // Sets `service` (nullptr: the fallback again); gives the one it replaces.
    Interface* set(Interface* service) { return std::exchange(m_set, service); }
    // A service is set: the slot is not left to the fallback.
    bool isSet() const { return m_set != nullptr; }

private:
    Interface* m_set = nullptr;
};

// Sets a service into its slot for as long as the guard lives, then puts back the one it
// replaced.
template <typename Interface> class ScopedService {
public:
    ScopedService(ServiceSlot<Interface>& slot, std::type_identity_t<Interface>& service)
        : m_slot(slot), m_replaced(slot.set(&service)) {}
    ~ScopedService() { m_slot.set(m_replaced); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    ServiceSlot<Interface>& m_slot;
    Interface* const m_replaced;
};

// The services the shell calls, one of each.
struct ShellServices {
    ServiceSlot<SessionViews> views;
    ServiceSlot<ResultIntake> intake;
    ServiceSlot<SessionProvisioning> provisioning;
    ServiceSlot<HandRecordSending> handRecords;
    ServiceSlot<TerminalOptionsDialog> terminalOptions;
    ServiceSlot<ConcurrentInstance> concurrentInstance;
    ServiceSlot<PowerEvents> powerEvents;
    ServiceSlot<PagerTransmitter> pagerTransmitter;
    ServiceSlot<ScoreCorrectionDialog> scoreCorrection;
    // The general options dialog while it is shown.
    ServiceSlot<GeneralOptionsWindow> generalOptions;
    ServiceSlot<ReportPrinting> reports;
    ServiceSlot<AppPublication> appPublication;
    ServiceSlot<RankingsPublisher> rankings;
    ServiceSlot<DialogLauncher> launcher;
};

} // namespace tally
