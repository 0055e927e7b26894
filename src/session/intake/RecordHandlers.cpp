/*
 * Maps a recognized record kind to the function that stores it, so a caller needs only the kind
 * and not the separate record headers.
 */
#include "session/intake/RecordHandlers.h"

#include "session/intake/BiddingPlayRecord.h"
#include "session/intake/DealRecords.h"
#include "session/intake/DirectorCallRecord.h"
#include "session/intake/LogOnOffRecord.h"
#include "session/intake/PlayerNumberRecord.h"
#include "session/intake/ResultRecord.h"
#include "session/intake/ScoreErasure.h"

namespace tally {

RecordHandler HandlerOf(RecordKind kind) {
    switch (kind) {
    case RecordKind::LogOnOff:
        return HandleLogOnOffRecord;
    case RecordKind::PlayerNumber:
        return HandlePlayerNumberRecord;
    case RecordKind::ResultErased:
        return HandleResultErasedRecord;
    case RecordKind::Result:
        return HandleResultRecord;
    case RecordKind::BiddingAndPlay:
        return HandleBiddingPlayRecord;
    case RecordKind::DirectorCall:
        return HandleDirectorCallRecord;
    case RecordKind::DealEntered:
        return HandleDealEnteredRecord;
    case RecordKind::DealErased:
        return HandleDealErasedRecord;
    // BufferOverload, Empty, Ignored and Other end here, so the result must be tested for null
    // before it is called. A kind added to the enum without a case here also gets no handler.
    default:
        return nullptr;
    }
}

} // namespace tally
