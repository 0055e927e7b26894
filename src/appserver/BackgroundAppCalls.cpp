/*
 * Runs queued jobs one at a time on a shared communicator: `add` starts one when none is running,
 * and the `finished` callback given to each job starts the next.
 */
#include "appserver/BackgroundAppCalls.h"

#include "common/Log.h"
#include "platform/Error.h"

namespace tally {

BackgroundAppCalls::BackgroundAppCalls(AppLinkSettings settings)
    : m_communicator(std::move(settings)) {}

void BackgroundAppCalls::add(const QString& what, Job job) {
    m_waiting.emplace_back(what, std::move(job));
    if (!m_running)
        next();
}

void BackgroundAppCalls::next() {
    while (!m_running && !m_waiting.empty()) {
        auto [what, job] = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_running = true;
        const std::weak_ptr<bool> alive = m_alive;
        auto finished = [this, alive, over = std::make_shared<bool>(false)] {
            // All copies of the callback share `over`, so a repeated call cannot start another
            // job; the expired check comes before any use of `this`.
            if (*over || alive.expired())
                return;
            *over = true;
            m_running = false;
            next();
        };
        try {
            job(m_communicator, finished);
        } catch (const TmError& error) {
            WriteErrorLog(ErrorLogText(what, error));
            finished();
        }
    }
}

} // namespace tally
