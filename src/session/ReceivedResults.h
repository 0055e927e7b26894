#pragma once

#include "session/SectionKeys.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>

namespace tally {

// One result as a row of ReceivedData (or IntermediateData) holds it, texts in English
// notation.
struct ReceivedResult {
    SectionId Section;
    int16_t Table = 0;
    int16_t Round = 0;
    int16_t Board = 0;
    int16_t PairNS = 0;
    int16_t PairEW = 0;
    QString Contract;
    QString Result;
    QString LeadCard;
    int16_t Declarer = 0;
    QString Direction; // the column NS/EW: "N", "E", "S", "W", "NS" or "EW"
    QString Remarks;
    bool Erased = false;
    QDate DateLog;
    QTime TimeLog; // stored as a fraction of the day in single precision
};

// The time of day as the rows of results, calls and cards hold it: the fraction of the day in
// single precision, as its seven significant digits read back (13:00 is 0.5416667).
double StoredTimeOfDay(const QTime& time);

// The program log's words for a result, in the user's notation:
// "A5, 3-12, round 2, board 7, 4 S = by pair 3 NS".
QString ResultLogText(const ReceivedResult& result);

// Adds the result as a new row of ReceivedData and gives that row's ID. The row is marked
// ExternalUpdate with `externalUpdate` (a result restored to the base station), otherwise for
// the concurrent instance: Processed1 in a process that started a partner, Processed2 in the
// partner itself. SuspiciousContract is 0. Errors reach the caller.
int32_t StoreReceivedResult(const ReceivedResult& result, bool externalUpdate = false);

// Adds the result to IntermediateData, marked for the concurrent instance where that table has
// the column; false, and nothing written, when the session database has no such table. Errors
// reach the caller.
bool StoreIntermediateResult(const ReceivedResult& result);

} // namespace tally
