#pragma once

#include <QString>
#include <cstdint>

namespace tally {

// How long a byte or a packet waits for its answer.
constexpr int kReplyTimeoutMs = 600;

// Appends one line to "\ByteComm.log"; the first line of a command exchange ends with " new".
void WriteByteLog(const QString& text);

// Writes one byte on a port (selector 0: the base station's, any other: the second port) and
// waits for the one byte that answers it. Gives 0 when no reply came; `TransportError` tells a
// reply of 0 from none.
uint8_t TransportData(uint8_t byte, int portSelector = 0);

// Confirms the link after the base station was found and reads its communication version:
// true with the version text filled ("1.1"); false leaves the text as it was.
bool GetCommunicationVersion(QString& version);

} // namespace tally
