#pragma once

#include "link/Bytes.h"
#include "link/WireEncodings.h"

#include <cstdint>
#include <optional>

namespace tally {

// The kinds of record the base station's queue holds, in the order the read pass tests them.
enum class RecordKind {
    BufferOverload, // the one-byte record 255
    LogOnOff,
    Empty, // an empty 3-byte record: acknowledged, nothing stored
    PlayerNumber,
    Ignored, // a byte-protocol record of no use: acknowledged, nothing stored
    ResultErased,
    Result,
    DealEntered,
    DealErased,
    BiddingAndPlay,
    DirectorCall,
    Other, // matches no kind: acknowledged, nothing stored
};

// The kind of a record of n data bytes (b1..bn) read in that protocol: the first kind of the
// table whose length and bit tests it passes.
RecordKind RecognizeRecord(const Bytes& bytes, WireProtocol protocol);

// The step number a kind sets; none for the kinds that leave it as it was.
std::optional<int16_t> StepOf(RecordKind kind);

} // namespace tally
