/*
 * Stores the number and description of a port-ending error for the exchange to report, without
 * posting a box; posts any other error and lets run() go on.
 */
#include "link/PortGuard.h"

#include "common/Log.h"
#include "common/PostedErrorBox.h"
#include "platform/serial/SerialPort.h"

namespace tally {

bool PortGuard::handle(const TmError& error) {
    m_failed = true;
    if (IsPortUnusableError(error.number())) {
        m_portDead = true;
        m_endingNumber = error.number();
        m_endingDescription = error.description();
        return false;
    }
    PostErrorMessage(error.number(), error.description(), m_procedure, error.source());
    return true;
}

} // namespace tally
