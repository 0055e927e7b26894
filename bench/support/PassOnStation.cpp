/*
 * Opens a session and its base station link for a benchmark, and runs a second process that holds
 * a session's write lock. PassOnStation works on the shared OpenSession and StationLink, so a
 * second one alive at the same time would replace the first one's session. For the lock,
 * StartLockHolder launches the program again with arguments that StartLockBench recognises in the
 * child, and the child's "held" line lets the parent go on.
 */
#include "PassOnStation.h"

#include "BenchRun.h"

#include "database/SessionHandle.h"
#include "database/SessionSchema.h"
#include "link/LinkState.h"
#include "session/SectionTable.h"

#include <chrono>
#include <cstdio>
#include <cstring>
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

// The settings source and the opened port are installed as members before this body runs, and the
// destructor's body closes port and session while both are still installed.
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
        // Output to a pipe is buffered, so without the flush the parent could see the line only
        // after the lock is gone.
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        writing.commit();
    }
    return 0;
}

namespace {

const char* const kHoldArgument = "--hold-write-lock";
const char* const kHoldSecondsOption = "--hold-seconds=";

} // namespace

LockBenchStart StartLockBench(int& argc, char** argv, int fallback) {
    if (argc == 4 && std::strcmp(argv[1], kHoldArgument) == 0)
        return {HoldWriteLock(argv[2], std::atoi(argv[3])), 0};
    const int seconds = TakeSecondsOption(argc, argv, kHoldSecondsOption, fallback);
    if (seconds == 0) {
        std::fprintf(stderr, "%sN: N is a number of seconds, at least 1\n", kHoldSecondsOption);
        return {2, 0};
    }
    return {std::nullopt, seconds};
}

// A wait that times out is simply repeated, until a line comes or the holder ends; without the
// line the result is false.
bool StartLockHolder(QProcess& holder, const QString& self, const QString& sessionFile,
                     int seconds) {
    holder.start(self, {QString::fromLatin1(kHoldArgument), sessionFile, QString::number(seconds)});
    // The holder's own line says it has the lock.
    while (holder.state() != QProcess::NotRunning && !holder.canReadLine())
        holder.waitForReadyRead(60000);
    return holder.readLine().trimmed() == "held";
}

} // namespace bench
