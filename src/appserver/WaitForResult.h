#pragma once

#include <QEventLoop>
#include <functional>
#include <memory>
#include <optional>

namespace tally {

// Starts work that hands its result to a callback and takes the program's events until it
// does. The work may hand it over before `start` returns; and when the wait is left without it
// (the program is ending: every event loop was told to leave), `leftWithout` runs, and may still
// hand it over. The wait's state outlives it, so a result that comes later still lands safely.
template <typename Result>
std::optional<Result>
WaitForResult(const std::function<void(std::function<void(const Result&)>)>& start,
              const std::function<void()>& leftWithout = {}) {
    struct Waiting {
        std::optional<Result> result;
        QEventLoop loop;
    };
    const auto waiting = std::make_shared<Waiting>();
    start([waiting](const Result& result) {
        waiting->result = result;
        waiting->loop.quit();
    });
    if (!waiting->result)
        waiting->loop.exec();
    if (!waiting->result && leftWithout)
        leftWithout();
    return waiting->result;
}

} // namespace tally
