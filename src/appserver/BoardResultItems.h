#pragma once

// The results of an app session as board-result items: every score record gives two items, the
// NS pair's and the EW pair's, each telling the result from that pair's own side.

#include "common/AppWire.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tally {

class AppUploadServices;
class basAppServerCommunicator;

// One result as ReceivedData (or ScoreUpload) holds it.
struct ScoreRecord {
    int16_t section = 0;
    int16_t pairNS = 0;
    int16_t pairEW = 0;
    int16_t board = 0;
    int16_t round = 0;
    int16_t declarer = 0; // the declaring pair's number
    QString direction;    // NS/EW: "N", "E", "S", "W", "NS", "EW"
    QString contract;     // "PASS", "4 S x", or empty
    QString leadCard;
    QString result; // "=", "+1", "-2"
    QString remarks;
    int16_t suspiciousMark = 0;
};

// The two items of one record, the NS pair's first.
AppItemList GetBoardResultItems(const ScoreRecord& record);
// One pair's item of the record: `pairSide` is "-", "NS" or "EW", `playedSide` where the pair sat.
AppItem NewBoardResultItem(const ScoreRecord& record, int16_t pair, const QString& pairSide,
                           const QString& playedSide);

// Sends the results of one app session in one request, reporting in the status window (when
// asked) and the app log.
class BoardResultsUpload {
public:
    BoardResultsUpload(basAppServerCommunicator& communicator, AppUploadServices& status);

    // Without `ids` every current result of the session (when it is shown in the app); with
    // them those ReceivedData rows, in the order given, skipping IDs without a row. `count` is
    // the number of items sent. Nothing to send sends no request and answers false.
    bool UploadBoardResults(bool writeAppLog, bool showStatus, const QString& sessionGuid,
                            const std::optional<QStringList>& ids, int& count);

private:
    basAppServerCommunicator& m_communicator;
    AppUploadServices& m_status;
};

} // namespace tally
