#pragma once

#include <QString>
#include <cstdint>

namespace tally {

// How long a byte or a packet waits for its answer.
constexpr int kReplyTimeoutMs = 600;

// Appends one line to "\ByteComm.log"; the first line of a command exchange ends with " new".
void WriteByteLog(const QString& text);

// The answer to one byte.
struct ByteReply {
    uint8_t value = 0; // the reply byte; 0 when none came
    // No reply came in time, the stale input could not be drained before sending, or the port
    // raised an error on the way.
    bool error = false;
    // The port raised an error after which it cannot be used (8018, 8021).
    bool portDead = false;

    bool failed() const { return error; }
};

// Writes one byte on a port (selector 0: the base station's, LinkPorts::kCable: the cable's,
// any other: the second port) and waits for the one byte that answers it.
ByteReply TransportData(uint8_t byte, int portSelector = 0);

// Confirms the link after the base station was found and reads its communication version:
// true with the version text filled ("1.1"); false leaves the text as it was.
bool GetCommunicationVersion(QString& version);

// The base station was found again: the box saying that its port can no longer be used is
// closed if still open, and the next loss shows its own.
void WithdrawUnusablePortNotice();

} // namespace tally
