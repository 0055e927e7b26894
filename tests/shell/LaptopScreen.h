#pragma once

// Tests of what fits a laptop's screen run in a process of their own whose one screen is a
// laptop's (1366 x 768): the offscreen platform's default screen is smaller.

#include <QSize>

namespace tmtest {

inline constexpr QSize kLaptopScreen(1366, 768);

// Whether this process's screen is a laptop's.
bool onLaptopScreen();

// Runs the current test again in a process of its own whose one screen is a laptop's, and
// fails when the rerun does. A test starts with
//     if (!onLaptopScreen()) return rerunOnLaptopScreen();
void rerunOnLaptopScreen();

} // namespace tmtest
