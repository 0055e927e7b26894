#pragma once

#include "platform/WindowWait.h"

#include <functional>
#include <memory>
#include <optional>

namespace tally {

// Starts work that hands its result to a callback and takes the program's events, as a wait of
// `kind`, until it does. The work may hand it over before `start` returns; and when the wait is
// left without it (the program is ending: every event loop was told to leave), `leftWithout` runs,
// and may still hand it over. The wait's state outlives it, so a result that comes later still
// lands safely.
template <typename Result>
std::optional<Result>
WaitForResult(WaitKind kind, const std::function<void(std::function<void(const Result&)>)>& start,
              const std::function<void()>& leftWithout = {}) {
    struct Waiting {
        explicit Waiting(WaitKind kind) : loop(kind) {}
        std::optional<Result> result;
        NestedWait loop;
    };
    const auto waiting = std::make_shared<Waiting>(kind);
    start([waiting](const Result& result) {
        waiting->result = result;
        waiting->loop.quit();
    });
    if (!waiting->result)
        waiting->loop.run();
    if (!waiting->result && leftWithout)
        leftWithout();
    return waiting->result;
}

} // namespace tally
