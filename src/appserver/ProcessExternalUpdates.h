#pragma once

#include "appserver/cAppUploadQueue.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace tally {

// Forwards the results that reached the session database past this instance's read pass: the
// rows flagged ExternalUpdate (the scoring program changed them; `external` true) or flagged by
// the partner instance (`external` false; Processed1 in the instance started with "/pa",
// Processed2 in the other). Each row of this computer's tables goes to the base station in ID
// order and is then cleared, unless the base station could not be reached: that row and those
// behind it stay flagged for the next call. Rows of sections published in the app go to the
// upload queue, one entry per session, which is then worked off: by `initiate` when given (the
// program asks for a run after the caller returned), else at once.
//
// A call is one short step of the main loop: it ends after the row under way once it has run
// kExternalStepMs (by the program's clock) or a close waits, the rows behind it left flagged for
// the next call. What it gives: whether it left rows so.
bool ProcessExternalUpdates(bool external, cAppUploadQueue& queue,
                            const std::function<void()>& initiate = {});
inline constexpr qint64 kExternalStepMs = 250;

// The IDs of the "<ID>;<GUID>" items of the session, in their order; the whole GUID text after
// the ";" is compared, braces and all.
QStringList ResultIdsOfSession(const QStringList& pending, const QString& sessionGuid);

// "<ID>;<GUID>" items, one collection per app session (Session rows with ShowInApp) in the
// sessions' order; items of other GUIDs are dropped.
std::vector<cAppUploadQueue::ScoreCollection> ScoreCollectionsOf(const QStringList& pending);

// Queues the results a read pass of this instance stored but never handed to the queue (the
// program was killed before the pass ended): the rows of this computer's tables above the
// queue's result mark that this instance stored, and of sections published in the app. A mark
// above the highest result ID comes down to it first (a backup restored in place); a session
// without a mark has all its rows queued.
void QueueUnqueuedResults(cAppUploadQueue& queue);

} // namespace tally
