#include "appserver/cAppUploadQueue.h"

#include "appserver/BoardResultItems.h"
#include "appserver/UploadNewSessionToAppServer.h"
#include "appserver/basAppServerCommunicator.h"
#include "common/Log.h"
#include "common/Settings.h"

#include <limits>

namespace tally {

cAppUploadQueue::cAppUploadQueue(basAppServerCommunicator& communicator, AppSessionUpload& deals,
                                 BoardResultsUpload& results, AppConnector connect)
    : m_communicator(communicator), m_deals(deals), m_results(results),
      m_connect(std::move(connect)) {}

bool cAppUploadQueue::QueuePending() const {
    return !m_players.empty() || !m_scores.empty() || !m_handRecords.empty() ||
           !m_boardAnalysis.empty() || !m_tdCalls.empty();
}

void cAppUploadQueue::AddPlayerCollectionToQueue(const AppItemList& players,
                                                 const QString& sessionGuid) {
    m_players.push_back({sessionGuid, players});
}

void cAppUploadQueue::AddScoreCollectionToQueue(const QStringList& resultIds,
                                                const QString& sessionGuid) {
    m_scores.push_back({sessionGuid, resultIds});
}

void cAppUploadQueue::AddHandrecordCollectionToQueue(const AppItemList& handRecords,
                                                     const QString& sessionGuid) {
    m_handRecords.push_back({sessionGuid, handRecords});
}

void cAppUploadQueue::AddBoardAnalysisCollectionToQueue(const AppItemList& analyses,
                                                        const QString& sessionGuid) {
    m_boardAnalysis.push_back({sessionGuid, analyses});
}

void cAppUploadQueue::AddTDCallCollectionToQueue(const AppItemList& calls,
                                                 const QString& sessionGuid) {
    m_tdCalls.push_back({sessionGuid, calls});
}

template <typename Items, typename Send>
void cAppUploadQueue::work(std::deque<Entry<Items>>& queue, Queue which, const QString& logText,
                           Send send) {
    int16_t& attempts = m_attempts[which];
    const size_t n = queue.size();
    for (size_t i = 1; i <= n; ++i) {
        // A head entry refused for ever keeps its counter at the top instead of overflowing.
        if (attempts < std::numeric_limits<int16_t>::max())
            ++attempts;
        const Entry<Items>& head = queue.front();
        const Sent sent = send(head);
        WriteAppLog(logText.arg(head.guid, QString::number(sent.count), QString::number(i),
                                QString::number(n), QString::number(attempts),
                                sent.success ? QStringLiteral("True") : QStringLiteral("False")));
        if (!sent.success && !sent.done)
            return;
        attempts = 0;
        queue.pop_front();
    }
}

void cAppUploadQueue::InitiateProcess(bool showStatus) {
    if (!m_connect())
        return;
    work(m_players, Players,
         QStringLiteral("Players uploaded; GUID=%1; colplayers.count=%2; queue=%3/%4; "
                        "attempt=%5; success=%6"),
         [this](const Entry<AppItemList>& entry) {
             bool programFailure = false;
             const bool success = m_communicator.InitializeSession(
                 GetClubNumber(), GetAppPassword(), entry.guid, nullptr, &entry.items, nullptr,
                 nullptr, nullptr, programFailure);
             return Sent{success, int(entry.items.size()), success};
         });
    work(m_scores, Scores,
         QStringLiteral("Board results uploaded; GUID=%1; colboardresults.count=%2; "
                        "queue=%3/%4; attempt=%5; success=%6"),
         [this, showStatus](const Entry<QStringList>& entry) {
             int count = 0;
             const bool success =
                 m_results.UploadBoardResults(false, showStatus, entry.guid, entry.items, count);
             // Rows that are all gone (erased meanwhile) leave nothing to send: the entry is
             // done rather than blocking the results behind it for the session's life.
             return Sent{success, count, success || count == 0};
         });
    work(m_handRecords, HandRecords,
         QStringLiteral("Hand records uploaded; GUID=%1; colhandrecord.count=%2; queue=%3/%4; "
                        "attempt=%5; success=%6"),
         [this, showStatus](const Entry<AppItemList>& entry) {
             std::optional<AppItemList> items = entry.items;
             int count = 0;
             const bool success =
                 m_deals.UploadHandRecords(false, showStatus, entry.guid, items, count);
             return Sent{success, count, success};
         });
    work(m_boardAnalysis, BoardAnalysis,
         QStringLiteral("Board analysis uploaded; GUID=%1; colboardanalysis.count=%2; "
                        "queue=%3/%4; attempt=%5; success=%6"),
         [this, showStatus](const Entry<AppItemList>& entry) {
             std::optional<AppItemList> items = entry.items;
             int count = 0;
             const bool success =
                 m_deals.UploadBoardAnalysis(false, showStatus, entry.guid, items, count);
             return Sent{success, count, success};
         });
    work(m_tdCalls, TdCalls,
         QStringLiteral("TD call sent; GUID=%1; TDcalls.count=%2; queue=%3/%4; attempt=%5; "
                        "success=%6"),
         [this](const Entry<AppItemList>& entry) {
             const bool success = m_communicator.UpdateTDCall(GetClubNumber(), GetAppPassword(),
                                                              entry.guid, entry.items);
             return Sent{success, int(entry.items.size()), success};
         });
}

} // namespace tally
