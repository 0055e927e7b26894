#include "link/PortGuard.h"

#include "common/Log.h"
#include "link/LinkState.h"
#include "platform/serial/SerialPort.h"

namespace tally {

bool PortGuard::handle(const TmError& error) {
    m_failed = true;
    if (IsPortUnusableError(error.number())) {
        PortDead = true;
        m_endingNumber = error.number();
        m_endingDescription = error.description();
        return false;
    }
    ShowErrorMessage(error.number(), error.description(), m_procedure, error.source());
    return true;
}

} // namespace tally
