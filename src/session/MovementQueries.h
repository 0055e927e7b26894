#pragma once

#include <cstdint>

namespace tally {

// True for a one-winner movement (every pair ranked in one field, pairs changing direction).
// Section.Winners decides when it is 1 or 2; otherwise the section's RoundData does: a pair
// number that occurs twice in one round means the directions are numbered apart (two
// winners), a pair that plays in both directions means one winner. Errors reach the caller,
// among them a round below 1 (9) and a pair number beyond 0 to 4095 (9).
bool IsOneWinnerSection(int16_t section);

} // namespace tally
