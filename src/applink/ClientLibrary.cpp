/*
 * Loads the client module when a client is first asked for and keeps its factory, so later calls
 * go straight to making another client.
 */
#include "applink/ClientLibrary.h"

#include "platform/Error.h"

namespace tally {

ClientLibrary::ClientLibrary(QString path) : m_library(std::move(path)) {}

std::unique_ptr<CommunicatorClient> ClientLibrary::makeClient() {
    // The factory stays null until loading and resolving have both worked, so a call after a
    // failure tries again.
    if (!m_factory) {
        if (!m_library.load())
            throw TmError(AppCallError::LibraryMissing,
                          QStringLiteral("Error in loading DLL: %1").arg(m_library.errorString()));
        m_factory =
            reinterpret_cast<CommunicatorFactory>(m_library.resolve(kCommunicatorFactorySymbol));
        if (!m_factory)
            throw TmError(AppCallError::LibraryMissing,
                          QStringLiteral("Error in loading DLL: %1").arg(m_library.errorString()));
    }
    return std::unique_ptr<CommunicatorClient>(m_factory());
}

} // namespace tally
