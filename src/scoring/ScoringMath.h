#pragma once

// The small numeric routines of the scoring: rounding as the published rankings round, the
// Neuberg scaling of a board's match points, the IMP scale and the datum of a board.

#include <cstdint>
#include <vector>

namespace tally {

// Rounds to the given number of decimals, halves away from zero (2.5 -> 3, -2.5 -> -3,
// 2.25 with one decimal -> 2.3).
float Round(double number, int16_t digitsBehindComma = 0);
// The smallest whole number strictly above the value (1.2 -> 2, 2.0 -> 3, -1.5 -> -1); a result
// beyond the 16-bit range raises the overflow error (6).
int16_t RoundUp(double value);
// Sorts ascending in place, between the bounds (both 0: the whole list).
void QuickSort(std::vector<double>& values, long left = 0, long right = 0);

// Scales the match points `m` earned against the board top `t` to the group top `T`:
// (m + 1) x (T / 2 + 1) / (t / 2 + 1) - 1, to one decimal; a value halfway between two tenths
// goes towards T / 2. Equal tops leave m unchanged.
double AdjustMatchpointsNeuberg(double groupTop, double boardTop, double matchpoints);

// The IMPs of the difference a - b on the standard scale, with its sign. A difference beyond
// 20000 raises the subscript error (9).
int16_t GetIMPs(int16_t a, int16_t b);

// The datum of a board from its North-South scores: the average, corrected for extreme scores
// by `extremeScores` (0 none, 1 by the number of scores, 2 ten per cent off both ends with
// fractional weights; any other value as 0), rounded to a multiple of 10 with a whole number
// ending in 5 going towards zero. The scores are whole numbers and the average is rounded as the
// exact fraction it is. No scores at all raise the division error (11).
struct Datum {
    double value = 0;
    double divisor = 0;
};
Datum CalculateDatum(std::vector<double> scores, int extremeScores);

} // namespace tally
