#pragma once

#include "link/Bytes.h"
#include "link/WireEncodings.h"

#include <array>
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
    Other, // matches no kind: acknowledged, nothing stored; stays the last
};

// Every kind, in the enum's order: what goes through every kind (the kill tests) takes them
// from here, so that a new kind joins it.
inline constexpr std::array AllRecordKinds = {
    RecordKind::BufferOverload, RecordKind::LogOnOff,      RecordKind::Empty,
    RecordKind::PlayerNumber,   RecordKind::Ignored,       RecordKind::ResultErased,
    RecordKind::Result,         RecordKind::DealEntered,   RecordKind::DealErased,
    RecordKind::BiddingAndPlay, RecordKind::DirectorCall,  RecordKind::Other,
};

namespace detail {
constexpr bool listsEveryKindInOrder() {
    for (size_t i = 0; i < AllRecordKinds.size(); ++i)
        if (AllRecordKinds[i] != RecordKind(i))
            return false;
    return AllRecordKinds.back() == RecordKind::Other;
}
} // namespace detail
static_assert(detail::listsEveryKindInOrder(), "AllRecordKinds lists every RecordKind in order");

// The kind of a record of n data bytes (b1..bn) read in that protocol: the first kind of the
// table whose length and bit tests it passes.
RecordKind RecognizeRecord(const Bytes& bytes, WireProtocol protocol);

// The step number a kind sets; none for the kinds that leave it as it was.
std::optional<int16_t> StepOf(RecordKind kind);

} // namespace tally
