#pragma once

#include "communicator/CommunicatorClient.h"

#include <QLibrary>
#include <QString>
#include <memory>

namespace tally {

// The client library module beside `applink`, loaded on the first client asked for and kept
// loaded for the life of the process.
class ClientLibrary {
public:
    explicit ClientLibrary(QString path);

    // Raises error 48 naming the module when it cannot be loaded or has no entry point.
    std::unique_ptr<CommunicatorClient> makeClient();

private:
    QLibrary m_library;
    CommunicatorFactory m_factory = nullptr;
};

} // namespace tally
