#pragma once

#include <QString>

namespace tally {

// Process-wide state of the base-station link. Everything runs on the user-interface thread.

// Every byte exchanged with the base station goes to "\ByteComm.log".
inline bool ByteLogMode = false;
// The next byte-log line marks the start of a command exchange.
inline bool ByteLogNewExchange = false;
// Byte logging is on because a packet exchange failed; the next successful one ends it.
inline bool ByteLogByFailure = false;
// 0: the base station speaks the byte protocol; 1: the packet protocol.
inline int PacketMode = 0;
// A base station answered the port probe.
inline bool ServerFound = false;
// Third byte of the base station's firmware reply, stored by the start-up detection.
inline int ServerProtocolLevel = 0;
// The firmware version text of the connected base station, as the server-information list of
// the main window shows it; every successful firmware read renews it. The server type is
// derived from it on every use.
inline QString ServerFirmwareText;
// The battery state that the server-information list shows, renewed by every battery poll.
inline QString ServerBatteryText;
// The low-battery message has been shown in this run.
inline bool LowBatteryWarned = false;

} // namespace tally
