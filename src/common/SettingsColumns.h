#pragma once

namespace tally {

// The result notation on screen (`ResultTPC`, whole number, default 0): 0 relative as stored,
// 1 total tricks, 2 American style. A stored text that is not a number raises type mismatch.
int GetResultTPC();

} // namespace tally
