#pragma once

#include "basestation/BaseStation.h"

#include <QString>

namespace tally::sim {

// A fault written as KIND@BYTE[xCOUNT][=VALUE], for example "drop@5", "mute@1x10",
// "replace@3=2", "respond@1=4". Kinds: drop, mute, replace, extra, checksum, respond, reset,
// gone. Raises std::invalid_argument for any other text.
Fault ParseFault(const QString& text);

// Bytes written as decimal numbers joined by commas ("16,65,3").
Bytes ParseByteList(const QString& text);

} // namespace tally::sim
