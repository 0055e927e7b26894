#pragma once

#include <cmath>

namespace tally {

// Window measures are kept in twips, as stored settings and layouts give them: 15 twips a
// pixel, the ratio at 96 dots per inch, whatever the screen.
constexpr int kTwipsPerPixel = 15;

inline int TwipsToPixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

inline int PixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}

} // namespace tally
