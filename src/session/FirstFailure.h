#pragma once

#include "link/CommandExchange.h"

namespace tally {

// Keeps the first reply of a run of commands that did not get its answer: the connection that
// was lost on the way.
class FirstFailure {
public:
    // The reply itself, to be read or copied before the end of the caller's statement.
    template <typename Reply> const Reply& operator()(const Reply& reply) {
        if ((reply.failed() || reply.portDead) && !lost())
            m_failure = reply;
        return reply;
    }
    bool lost() const { return m_failure.failed() || m_failure.portDead; }
    const CommandReply& failure() const { return m_failure; }

private:
    CommandReply m_failure;
};

} // namespace tally
