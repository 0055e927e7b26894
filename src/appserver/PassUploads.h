#pragma once

// What a read pass collected for the app server, queued for every app session of the open
// session database (Session.ShowInApp=-1) at the end of the pass, and what a pass that never
// reached its end kept of its records, queued when the session is opened again.

#include "session/ReadPassServices.h"

#include <QByteArray>
#include <QList>

namespace tally {

class cAppUploadQueue;

// The players, deals and director calls of a pass as the upload store keeps them (the results
// have a road of their own: the result mark).
QByteArray PassItemsToJson(const PassAppItems& items);
// Raises InvalidArgument for a text that is not such a list.
PassAppItems PassItemsFromJson(const QByteArray& json);

// Of every app session, in the order of Session.ID: its players; its results (the rankings are
// then due again); each deal entered at a table of its sections and that deal's analysis; and
// every director call of the pass, whatever its section. All in one step of the store, which
// also gives up the records' copies `kept`. Errors reach the caller, and then nothing was
// queued and the copies stay for the next open.
void QueuePassItems(cAppUploadQueue& queue, const PassAppItems& items, const QList<qint64>& kept);

// At an open: what the records of a pass that never reached its end (a kill, a power cut) left
// collected on the disk, queued as its end would have queued it, each record in a step of its
// own. A copy that cannot be read or queued stays in the store with an error-log line, and the
// others go. A copy kept ahead of its record's commit goes only when this instance's pending
// marker names it, and is dropped else: its record was never stored.
void QueueCollectedPassItems(cAppUploadQueue& queue);

} // namespace tally
