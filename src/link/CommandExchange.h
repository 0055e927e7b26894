#pragma once

#include "link/Bytes.h"

#include <cstddef>
#include <utility>

namespace tally {

// Response codes the exchange itself gives when it failed.
constexpr int kByteProtocolFailure = 3;   // the frame could not be delivered
constexpr int kPacketProtocolFailure = 4; // every packet attempt failed

enum ExchangeErrorType {
    NoExchangeError = 0,
    NoAnswerError = 1,      // the data bytes of a response did not come
    ResponseCheckError = 2, // wrong response checksum, or a code that no response can have
    // The reply arrived but is not what the command answers: too few data bytes for what the
    // command gives, or a code it does not answer with. Set by the command builders.
    UnreadableReplyError = 3
};

// How a call that talked to the base station ended. Every call of the link that exchanges
// commands gives one: this, or a result that extends it with what it decoded from the reply.
// Nothing is left in process-wide flags for the caller to read afterwards, and a message a
// call shows is never the only report of its failure.
struct CommandReply {
    // The base station's response code, or the failure code of the framing.
    int responseCode = 0;
    // The response announced data bytes (code 65 to 126).
    bool hasData = false;
    // The response could not be taken: all packet attempts failed, the data of a byte-protocol
    // response did not arrive intact, or a builder could not read the reply.
    bool error = false;
    int errorType = NoExchangeError;
    // The response's data bytes when they arrived with a correct checksum.
    Bytes data;
    // The port raised an error after which it cannot be used (8018, 8021): nothing more gets
    // through until it is opened again.
    bool portDead = false;
    // Set only for a command sent with RepeatPolicy::Never: it may have reached the base
    // station and run there, but its answer was lost, and it was not sent again. The reply
    // is a failed one; whether the command ran is for the caller to find out.
    bool outcomeUnknown = false;

    // The command did not get its answer: the framing gave up (3 in the byte protocol, 4 in
    // the packet protocol) or the reply could not be taken.
    bool failed() const {
        return error || responseCode == kByteProtocolFailure ||
               responseCode == kPacketProtocolFailure;
    }
    // Makes a reply that arrived but does not carry what the command answers a failed one; a
    // reply that failed already keeps its cause.
    void markUnreadable() {
        if (failed())
            return;
        error = true;
        errorType = UnreadableReplyError;
    }
    // The reply part of a result that extends it.
    CommandReply& reply() { return *this; }
};

// A result that extends the reply with what a call decodes from it, starting from the reply.
template <typename Result> Result ResultFrom(CommandReply reply) {
    Result result;
    result.reply() = std::move(reply);
    return result;
}

// Whether the exchange may send a command again once the base station may have run it.
enum class RepeatPolicy {
    Allowed, // a lost answer is made good by sending the command again
    // The command is sent again only while it cannot have run (it was refused for a bad check
    // byte, or its frame never got through whole); after that a lost answer gives a reply
    // with `outcomeUnknown`. For commands whose second run does harm: the acknowledge (22)
    // run twice would drop a record nobody read.
    Never,
};

// Sends one command (code first, then its parameters) to the base station in the framing that
// `PacketMode` names and gives its response. Retries, re-requests and resynchronises as the
// framing allows; a failed packet attempt writes "\USBComErr.log" and switches byte logging on
// until the next successful one. An empty command raises the invalid-argument error.
// The longest command the base station takes: its length byte is 64 + n and must stay below the
// request codes from 127 on.
constexpr std::size_t kMaxCommandBytes = 62;

CommandReply ExecuteServerCommand(const Bytes& command,
                                  RepeatPolicy repeat = RepeatPolicy::Allowed);

} // namespace tally
