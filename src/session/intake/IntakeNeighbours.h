#pragma once

// What the result intake asks of the director pager and of the hand records. Each subsystem
// installs its implementation when it is built; until then no transmitter is found and no deal
// is evaluated or sent.

#include "platform/Installable.h"
#include "session/SectionKeys.h"

#include <QString>
#include <cstdint>

namespace tally {

// The main window's pager queue and the transmitter it sends through.
class PagerMessages : public Installable<PagerMessages> {
public:
    virtual ~PagerMessages() = default;
    // Messages are taken: the pager transmitter is connected, or it was and is awaited back.
    virtual bool takesPages() const = 0;
    // Appends one message for one pager; the end of the read pass starts the sending.
    virtual void enqueue(const QString& pagerNumber, const QString& message) = 0;
    // The message for one pager of the call of the station record named `recordKey`
    // (IntakeRecord::key): one this program holds already for that record and pager (kept by a
    // run that ended before the record's acknowledge, and sent again from the open) is not
    // queued again.
    virtual void enqueueForRecord(const QString& pagerNumber, const QString& message,
                                  const QString& recordKey) {
        (void)recordKey;
        enqueue(pagerNumber, message);
    }
    // The end of a read pass that queued messages: hands out the first one unless a message
    // is already waiting for its acknowledgement.
    virtual void startSending() = 0;

    static PagerMessages& fallback();
};

// Evaluation of a deal and its sending to the base station (HandEval, SendHandRecords).
class HandRecordServices : public Installable<HandRecordServices> {
public:
    virtual ~HandRecordServices() = default;
    // The start of a read pass: the evaluation is loaded, once, ahead of the first deal.
    virtual void prepare() {}
    // Evaluates the board's HandRecord row and writes its HandEvaluation row. The windows go on
    // painting while it solves, as they do between records. What fails reaches the caller: the
    // read pass keeps the analysis owed when the session file cannot take it.
    virtual void evaluate(SectionId section, int16_t board) = 0;
    // Sends the board's deal, with its trick table where the base station takes one; the
    // report lines are appended to `report`.
    virtual void send(SectionId section, QString& report, int16_t board, int16_t group) = 0;

    static HandRecordServices& fallback();
};

} // namespace tally
