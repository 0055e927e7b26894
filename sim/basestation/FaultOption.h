#pragma once

#include "basestation/BaseStation.h"

#include <QString>
#include <vector>

namespace tally::sim {

// A fault written as KIND@BYTE[xCOUNT][=VALUE], for example "drop@5", "mute@1x10",
// "replace@3=2", "respond@1=4". Kinds: drop, mute, replace, extra, checksum, respond, reset,
// gone. Raises std::invalid_argument for any other text.
Fault ParseFault(const QString& text);

// The port goes away at the first byte the station receives after it acknowledged its n-th
// record (command 22): the program has the answer to that acknowledge, and its next request
// meets a line that is gone.
void VanishAfterAcknowledge(BaseStation& station, int acknowledges);

// Bytes written as decimal numbers joined by commas ("16,65,3").
Bytes ParseByteList(const QString& text);

// The records of a file, one a line as ParseByteList reads them; empty lines are skipped.
// Raises std::invalid_argument naming the file and line for a file that cannot be read or a
// line that is no byte list.
std::vector<Bytes> ReadRecordFile(const QString& path);

} // namespace tally::sim
