#pragma once

#include "platform/Error.h"

#include <functional>

namespace tmtest {

// The number of the TmError an action raises; 0 when it raises none.
inline long errorNumberOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const tally::TmError& error) {
        return error.number();
    }
    return 0;
}

} // namespace tmtest
