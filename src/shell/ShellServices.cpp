/*
 * Supplies the objects that answer for a service slot with nothing set, so callers need no null
 * check. The do-nothing classes override the pure virtual members of their interface with an empty
 * body or a neutral result. The fallback functions hand out one shared instance per class. The
 * concurrent instance's fallback and the session hand-record sender do real work instead.
 */
#include "shell/ShellServices.h"

#include "handrecords/DealAnalysis.h"
#include "handrecords/HandRecordSender.h"
#include "shell/PartnerInstance.h"
#include "shell/PowerEvents.h"

namespace tally {

namespace {

// Only the pure virtual members are silenced: checkSuspiciousContracts keeps its inherited body
// and still runs the current check.
class NoSessionViews final : public SessionViews {
public:
    void fillReceivedDataList() override {}
    void refreshMonitorViews() override {}
    void initMatrixResult() override {}
    void matrixResultFillFromDB() override {}
    void refreshPlayerNamesView() override {}
    void bindSessionGrids(const QString&) override {}
    void releaseSessionGrids() override {}
};

class NoResultIntake final : public ResultIntake {
public:
    void setServerReadStatus(int16_t) override {}
    // Stays false even after setServerReadStatus(1), since this class keeps no state.
    bool retrievalActive() const override { return false; }
    // False means no records are left queued, so no further pass is asked for at once; the
    // caller's session flag stays untouched.
    bool readServerData(bool&) override { return false; }
};

class NoSessionProvisioning final : public SessionProvisioning {
public:
    bool hasPendingTableUpdates() override { return false; }
    void processTableUpdateRequests() override {}
    QList<int16_t> sendUpdatedPlayerNames(bool) override { return {}; }
};

class NoHandRecordSending final : public HandRecordSending {
public:
    void analyseHandRecords() override {}
    void sendHandRecordsForSections(const QString&, bool) override {}
};

class SessionHandRecords final : public HandRecordSending {
public:
    void analyseHandRecords() override {
        QString message;
        // The message is dropped here, as the interface has no way to return it.
        AnalyseHandRecords(message);
    }
    void sendHandRecordsForSections(const QString& sections, bool showReport) override {
        SendHandRecordsForSections(sections, showReport);
    }
};

class NoTerminalOptionsDialog final : public TerminalOptionsDialog {
public:
    void show(QWidget*) override {}
    void showForNewSession(QWidget*) override {}
};

class NoPagerTransmitter final : public PagerTransmitter {
public:
    // The inherited deviceChanged calls init, so a device event also reports no transmitter.
    bool init() override { return false; }
};

class NoScoreCorrectionDialog final : public ScoreCorrectionDialog {
public:
    void showForResult(int32_t, QWidget*) override {}
};

class NoGeneralOptionsWindow final : public GeneralOptionsWindow {
public:
    void setTransmitterIsConnected(bool) override {}
};

class NoReportPrinting final : public ReportPrinting {
public:
    void printHandRecords() override {}
};

// The local static is made at the first call for its type and shared by later ones, so a service
// that is never needed is never built.
template <typename Service> Service& none() {
    static Service service;
    return service;
}

} // namespace

SessionViews& SessionViews::fallback() {
    return none<NoSessionViews>();
}
ResultIntake& ResultIntake::fallback() {
    return none<NoResultIntake>();
}
SessionProvisioning& SessionProvisioning::fallback() {
    return none<NoSessionProvisioning>();
}
HandRecordSending& HandRecordSending::fallback() {
    return none<NoHandRecordSending>();
}
// Not a fallback: it takes effect only once set into the handRecords slot, which otherwise gives
// the do-nothing sender.
HandRecordSending& SessionHandRecordSending() {
    return none<SessionHandRecords>();
}
TerminalOptionsDialog& TerminalOptionsDialog::fallback() {
    return none<NoTerminalOptionsDialog>();
}
ConcurrentInstance& ConcurrentInstance::fallback() {
    static PartnerInstance partner;
    return partner;
}
PagerTransmitter& PagerTransmitter::fallback() {
    return none<NoPagerTransmitter>();
}
ScoreCorrectionDialog& ScoreCorrectionDialog::fallback() {
    return none<NoScoreCorrectionDialog>();
}
GeneralOptionsWindow& GeneralOptionsWindow::fallback() {
    return none<NoGeneralOptionsWindow>();
}
ReportPrinting& ReportPrinting::fallback() {
    return none<NoReportPrinting>();
}

} // namespace tally
