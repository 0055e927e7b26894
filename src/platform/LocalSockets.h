#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tally {

// Whether the process at the other end of the connected local socket `descriptor` runs as this
// process's user; false when the system cannot tell.
bool PeerIsThisUser(qintptr descriptor);
// This process's user, as the system numbers it.
uint ThisUserId();
// Writes all of `bytes` to the connected local socket `descriptor`, waiting at most a second
// for room; false when the peer went or the write failed. A peer that went raises no signal.
bool SendWhole(qintptr descriptor, const QByteArray& bytes);

} // namespace tally
