#include "PassOnStation.h"

#include "database/SessionHandle.h"
#include "database/SessionSchema.h"
#include "link/LinkState.h"
#include "session/SectionTable.h"

#include <chrono>
#include <cstdio>
#include <thread>

using namespace tally;

namespace bench {

namespace {

DevicePort& opened(DevicePort& port) {
    port.setSettings(QStringLiteral("9600,N,8,1"));
    port.open();
    return port;
}

} // namespace

PassOnStation::PassOnStation(const QString& sessionFile, const QString& device,
                             const std::function<void(db::Database&)>& adjust)
    : m_port(device), m_portInstalled(0, opened(m_port)) {
    OpenSession.SessionDatabase = db::Database::open(sessionFile);
    UpgradeSessionDatabase();
    if (adjust)
        adjust(OpenSession.SessionDatabase);
    OpenSession.SessionOpen = true;
    LoadSectionTable();
    StationLink.PacketMode = 1;
    StationLink.ServerFirmwareText = QStringLiteral("1.2.7");
}

PassOnStation::~PassOnStation() {
    m_port.close();
    OpenSession.SessionOpen = false;
    OpenSession.SessionDatabase.close();
}

int PassOnStation::count(const QString& query) const {
    return OpenSession.SessionDatabase.lookup(query).toInt32();
}

int HoldWriteLock(const char* file, int seconds) {
    db::Database database = db::Database::open(QString::fromLocal8Bit(file));
    {
        db::Transaction writing(database);
        std::printf("held\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        writing.commit();
    }
    return 0;
}

} // namespace bench
