#pragma once

#include "common/AppWire.h"
#include "communicator/CommunicatorRequest.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace tally {

// What a call gave: the server's reply, or why there is none.
struct CommunicatorResult {
    bool answered = false;
    AppReply reply;
    long errorNumber = 0; // an AppCallError number when not answered
    QString errorText;

    static CommunicatorResult failed(long number, const QString& text) {
        return {false, {}, number, text};
    }
};

// The longest reply body a call accepts. Every reply is the small object {"Success",
// "ReplyText","Errors"}; this leaves it ample room while keeping what `applink` passes on, and
// what the program's window then reads, small enough never to hold the window.
inline constexpr qint64 kMaxReplyBytes = 256 * 1024;

// The app-server client: one call per request, JSON over HTTPS (`POST <end point>/api/<op>`).
// Certificates are checked against the system's authorities and the PEM file that
// TALLYMAKER_EXTRA_CA names; a certificate that does not verify fails the call.
class CommunicatorClient {
public:
    virtual ~CommunicatorClient() = default;

    virtual void setEndPoint(const QString& address) = 0;
    virtual void setTimeOut(int32_t seconds) = 0; // 0: no time-out of the client's own
    virtual void setLogging(bool on) = 0;
    virtual void setLogFolder(const QString& folder) = 0;

    virtual CommunicatorResult send(const QString& operation,
                                    const CommunicatorRequest& request) = 0;
    // The server's slow-response test: it answers after the given seconds.
    virtual CommunicatorResult slowResponse(float seconds) = 0;
};

std::unique_ptr<CommunicatorClient> MakeHttpsCommunicatorClient();

// The entry point of the client library module that `applink` loads.
using CommunicatorFactory = CommunicatorClient* (*)();
inline constexpr const char* kCommunicatorFactorySymbol = "tally_make_communicator_client";

} // namespace tally
