#pragma once

// The subsystems the shell calls, as fakes that record their calls ("name(arguments)") in one
// list shared by all, and answer as the test sets them. They are set into the services given
// (a main window's) for as long as they live.

#include "appserver/RankingsPublication.h"
#include "platform/Error.h"
#include "platform/PostedMessages.h"
#include "session/LiveSessionState.h"
#include "shell/ShellServices.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tmtest {

class ShellFakes final : public tally::ResultIntake,
                         public tally::SessionProvisioning,
                         public tally::AppPublication,
                         public tally::HandRecordSending,
                         public tally::TerminalOptionsDialog,
                         public tally::ConcurrentInstance,
                         public tally::RankingsPublisher {
public:
    explicit ShellFakes(tally::ShellServices& services)
        : m_intake(services.intake, *this), m_provisioning(services.provisioning, *this),
          m_app(services.appPublication, *this), m_handRecords(services.handRecords, *this),
          m_options(services.terminalOptions, *this), m_partner(services.concurrentInstance, *this),
          m_rankings(services.rankings, *this) {}

    QStringList calls;
    // Answers.
    bool reading = false;
    bool pendingUpdates = false;
    QList<int16_t> namedSections;
    bool communication = true;
    bool queueWaiting = false;
    // What one read pass does: the session-finished value it gives (none: untouched), whether
    // it asks to resume after a reconnection, and an error it raises.
    std::optional<bool> passFinishes;
    bool passLostConnection = false;
    std::optional<tally::TmError> passError;
    std::function<void()> duringPass;
    int passesLeftQueued = 0; // so many passes end at their bound with records still queued

    // ResultIntake
    void setServerReadStatus(int16_t state) override {
        calls << QStringLiteral("setServerReadStatus(%1)").arg(state);
        if (state == 1 || state == 2)
            reading = state == 1;
    }
    bool retrievalActive() const override { return reading; }
    bool readServerData(bool& sessionFinished) override {
        calls << "readServerData";
        if (duringPass)
            duringPass();
        if (passError)
            throw *passError;
        if (passFinishes)
            sessionFinished = *passFinishes;
        if (passLostConnection)
            tally::RunningSession.ResumeRetrievalAfterReconnect = true;
        return passesLeftQueued > 0 && passesLeftQueued-- > 0;
    }

    // SessionProvisioning
    bool hasPendingTableUpdates() override {
        calls << "hasPendingTableUpdates";
        return pendingUpdates;
    }
    void processTableUpdateRequests() override {
        calls << "processTableUpdateRequests";
        pendingUpdates = false;
    }
    QList<int16_t> sendUpdatedPlayerNames(bool quiet) override {
        calls << QStringLiteral("sendUpdatedPlayerNames(%1)").arg(quiet);
        return namedSections;
    }

    // AppPublication
    void createUploadQueue() override {}
    void releaseUploadQueue() override {}
    bool processExternalUpdates(bool fromScoringProgram) override {
        calls << QStringLiteral("processExternalUpdates(%1)").arg(fromScoringProgram);
        return false;
    }
    bool initializeCommunication(bool showStatus) override {
        calls << QStringLiteral("initializeCommunication(%1)").arg(showStatus);
        return communication;
    }
    void uploadPlayers(const QList<tally::PlayersTarget>& targets, const QString& origin) override {
        QStringList named;
        for (const tally::PlayersTarget& target : targets)
            named << QStringLiteral("%1,%2,%3")
                         .arg(target.sessionGuid)
                         .arg(target.section)
                         .arg(target.table);
        calls << QStringLiteral("uploadPlayers(%1: %2)").arg(origin, named.join(' '));
    }
    bool queuePending() override { return queueWaiting; }
    void initiateQueue(bool showStatus) override {
        calls << QStringLiteral("initiateQueue(%1)").arg(showStatus);
    }
    void finishAppSessions(bool showStatus, std::function<void()> then) override {
        calls << QStringLiteral("finishAppSessions(%1)").arg(showStatus);
        if (then)
            then();
    }
    void showUploadStatusWindow(QWidget*) override { calls << "showUploadStatusWindow"; }
    void uploadNewSessions() override { calls << "uploadNewSessions"; }
    void closeUploadStatusWindowLater() override { calls << "closeUploadStatusWindowLater"; }
    void closeUploadStatusWindow() override { calls << "closeUploadStatusWindow"; }
    void showSessionsDialogForNewSession(QWidget*) override {
        calls << "showSessionsDialogForNewSession";
    }

    // HandRecordSending
    void analyseHandRecords() override { calls << "analyseHandRecords"; }
    void sendHandRecordsForSections(const QString& sections, bool showReport) override {
        calls << QStringLiteral("sendHandRecordsForSections(%1,%2)").arg(sections).arg(showReport);
    }

    // TerminalOptionsDialog
    void show(QWidget*) override { calls << "terminalOptionsMenu"; }
    void showForNewSession(QWidget*) override { calls << "terminalOptions"; }

    // ConcurrentInstance
    void start(bool tablesLoaded, const QStringList& arguments) override {
        calls << QStringLiteral("startPartner(%1,%2)").arg(tablesLoaded).arg(arguments.join(' '));
    }

    // RankingsPublisher
    void publish(bool showStatus, StatusWindowAllowed, std::function<void()> then) override {
        calls << QStringLiteral("publishRankings(%1)").arg(showStatus);
        if (then)
            then();
    }

    // The calls whose text starts with `name`.
    int count(const QString& name) const {
        int n = 0;
        for (const QString& call : calls)
            n += call.startsWith(name) ? 1 : 0;
        return n;
    }

private:
    tally::ScopedService<tally::ResultIntake> m_intake;
    tally::ScopedService<tally::SessionProvisioning> m_provisioning;
    tally::ScopedService<tally::AppPublication> m_app;
    tally::ScopedService<tally::HandRecordSending> m_handRecords;
    tally::ScopedService<tally::TerminalOptionsDialog> m_options;
    tally::ScopedService<tally::ConcurrentInstance> m_partner;
    tally::ScopedService<tally::RankingsPublisher> m_rankings;
};

// The score correction, opened on the IDs recorded in order.
class RecordedCorrection final : public tally::ScoreCorrectionDialog {
public:
    void showForResult(int32_t id, QWidget*) override { ids.push_back(id); }
    std::vector<int32_t> ids;
};

// The boxes that nothing waits for, as they stand while nobody has come to the screen: open and
// unanswered, their texts in the order they came.
class UnansweredBoxes final : public tally::PostedMessages {
public:
    void postAbout(const QString&, const tally::MessageRequest& request,
                   const std::function<void(tally::PromptResult)>&) override {
        open << request.text;
    }
    QStringList open;

private:
    const ScopedInstall m_installed{*this};
};

} // namespace tmtest
