#pragma once

#include "link/Bytes.h"

namespace tally {

// Response codes the exchange itself gives when it failed.
constexpr int kByteProtocolFailure = 3;   // the frame could not be delivered
constexpr int kPacketProtocolFailure = 4; // every packet attempt failed

enum ExchangeErrorType {
    NoExchangeError = 0,
    NoAnswerError = 1,     // the data bytes of a response did not come
    ResponseCheckError = 2 // wrong response checksum, or a code that no response can have
};

struct CommandReply {
    // The base station's response code, or the failure code of the framing.
    int responseCode = 0;
    // The response announced data bytes (code 65 to 126).
    bool hasData = false;
    // The exchange failed: all packet attempts, or fetching the data of a byte-protocol
    // response.
    bool error = false;
    int errorType = NoExchangeError;
    // The response's data bytes when they arrived with a correct checksum.
    Bytes data;
};

// Sends one command (code first, then its parameters) to the base station in the framing that
// `PacketMode` names and gives its response. Retries, re-requests and resynchronises as the
// framing allows; a failed packet attempt writes "\USBComErr.log" and switches byte logging on
// until the next successful one. An empty command raises the invalid-argument error.
CommandReply ExecuteServerCommand(const Bytes& command);

} // namespace tally
