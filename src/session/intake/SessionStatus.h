#pragma once

#include <cstdint>

namespace tally {

// How far the session has come, kept in the session database's property SessionStatus and
// recomputed from the tables' log states whenever a terminal logs on or off.
namespace SessionStatusValue {
constexpr int16_t NotStarted = 0;
constexpr int16_t Starting = 1; // the tables differ in their log state, never all on yet
constexpr int16_t Playing = 2;  // every counted table is logged on
constexpr int16_t Ending = 3;   // the tables differ again after they were all on
constexpr int16_t Finished = 4; // every counted table shares one state that is not "on"
} // namespace SessionStatusValue

// Recomputes SessionStatus from Tables.LogOnOff (1 logged on, anything else not) and stores it.
// Counted are the distinct log states per serving computer in program mode 0, the distinct log
// states of this computer's tables in any other mode. `sessionFinished` is always written: true
// exactly when the new status is Finished. A missing or unreadable old value counts as 0.
// Errors reach the caller, among them a missing SessionStatus property (3265).
void UpdateSessionStatus(bool& sessionFinished);

// Whether the stored SessionStatus is Finished; false when it is missing or unreadable.
bool IsSessionFinished();

// The end of the session (the automatic close, the app's end-of-session publication) that the
// main loop of this computer's instance has not acted on yet. Marked in the transaction of the
// log-off that finished the session and cleared once the main loop acts on it, so that a kill
// in between leaves it to the next read pass; a finished session opened later without it asks
// nothing of the main loop.
void OweSessionEnd();
// Whether it is owed and the stored status still says finished; false when it cannot be read.
bool IsSessionEndOwed();
// The main loop acted on the end of the session. A failure is left to the next time it acts.
void SessionEndActedOn();

// The two close inputs. `autoShutDown` is always written: the setting ShutDown, replaced by
// Settings.AutoShutDownTPC of the first row when that table has rows and the field.
// `shutDownNow` is written only when Clients has the field ShutDownTPCNow and a row for this
// computer: that field, which is cleared at once when it was set, without a wait for another
// program's lock. A clearing that fails is written to the error log and the request remembered
// as obeyed in the settings store, by session file and computer: while it stays set it is not
// obeyed again (the next start does not close), and it is cleared as soon as it can be. An empty
// field raises the invalid-use-of-null error (94); other errors reach the caller too.
void GetShutDownRequest(bool& autoShutDown, bool& shutDownNow);

} // namespace tally
