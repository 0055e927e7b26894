#pragma once

#include "platform/Error.h"

#include <QString>
#include <utility>

namespace tally {

// Runs the steps of one exchange on a port with the port control's error rule: an error
// after which the port cannot be used ends the exchange; any other error is shown in the
// error box under the exchange's name and the exchange goes on with its next step. Either way
// the exchange learns of it, to report it in its result.
class PortGuard {
public:
    explicit PortGuard(QString procedure) : m_procedure(std::move(procedure)) {}

    // Gives false when the exchange must end.
    template <typename Step> bool run(Step&& step) {
        try {
            step();
            return true;
        } catch (const TmError& error) {
            return handle(error);
        }
    }

    // Whether any step raised an error; whether the port can no longer be used, and the error
    // that ended the exchange then.
    bool failed() const { return m_failed; }
    bool portDead() const { return m_portDead; }
    long endingError() const { return m_endingNumber; }
    const QString& endingDescription() const { return m_endingDescription; }

private:
    bool handle(const TmError& error);

    QString m_procedure;
    bool m_failed = false;
    bool m_portDead = false;
    long m_endingNumber = 0;
    QString m_endingDescription;
};

} // namespace tally
