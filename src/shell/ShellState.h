#pragma once

#include <cstdint>

namespace tally {

// Process-wide state of the application shell, read by the layers below it.
inline bool ConcurrentInstanceMode = false; // set once at start in the instance started with "/pa"
inline bool ProgramEnding = false;          // true while the program is closing
inline bool ServerConnected = false;        // true while a base station is connected

} // namespace tally
