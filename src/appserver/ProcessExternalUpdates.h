#pragma once

#include <functional>

namespace tally {

class cAppUploadQueue;

// Forwards the results that reached the session database past this instance's read pass: the
// rows flagged ExternalUpdate (the scoring program changed them; `external` true) or flagged by
// the partner instance (`external` false; Processed1 in the instance started with "/pa",
// Processed2 in the other). Each row of this computer's tables goes to the base station in ID
// order and is then cleared, unless the base station could not be reached: that row and those
// behind it stay flagged for the next call. Rows of sections published in the app go to the
// upload queue, one entry per session, which is then worked off: by `initiate` when given (the
// program asks for a run after the caller returned), else at once.
void ProcessExternalUpdates(bool external, cAppUploadQueue& queue,
                            const std::function<void()>& initiate = {});

} // namespace tally
