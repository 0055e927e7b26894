#pragma once

#include <QtGlobal>
#include <cstdint>

namespace tally {

// One read pass: drains the base station's queue of records, stores each by its kind in the
// session database and acknowledges it, then does the work that concerns the whole pass.
// Called by the main loop's read tick with a session database open. Each record is stored in
// one transaction together with the pending marker of its bytes, and acknowledged (command 22)
// only after the commit; what the record shows or sends follows the commit. What becomes of a
// refused record is decided in one place (RefusalJudge, with RunningSession.Refusals for where
// each record stands with the director): a session file that refuses a write probe of its own
// (full, read-only, an I/O error, another program's lock) is a condition of the computer: the
// pass ends at once with the record unacknowledged, gives up none, the user is told once which
// file failed and why, and a later pass stores the records in their order. A record that can
// never be stored (its handler's own checks refused it, or a log-on or log-off, which is never
// kept) is copied to the dead letters without a question and the director told what it was. Any
// other refusal is put to the director in a question about that record: Yes keeps it queued (the
// pass ends), No copies it to the dead letters and the pass goes on; without an answer, or with
// nobody to answer, it stays at the base station. Its statements do not wait for another
// program's lock. `SessionFinished` takes
// the session status of the last log-on or log-off record whose table the main window lists,
// and is left as it was without one; an end of the session owed from an earlier pass is told
// only once no stored record is still owed steps.
//
// A pass is one step of the main loop and returns to it within kReadStepMs (by the program's
// clock) and the record under way: on a slow disk or under a stream of records the director's
// input, a close and the timers are answered between passes. What it gives: whether it ended at
// that bound before the base station said its queue was empty, the rest left queued there for the
// next pass, which comes at once; an end of the session is then told by that pass.
bool ReadServerData(bool& SessionFinished);
inline constexpr qint64 kReadStepMs = 250;

// 1: reading is on (DataRetrievalActive), panel 2 shows text 2425 and its tag holds 2425;
// 2: reading is off, panel 2 shows text 2424 with the tag 2424, panel 3 is emptied; any other
// value: nothing.
void SetServerReadStatus(int16_t& status);

} // namespace tally
