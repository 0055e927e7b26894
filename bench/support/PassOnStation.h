#pragma once

#include "database/SessionDatabaseSettings.h"
#include "link/LinkPorts.h"
#include "platform/serial/DevicePort.h"

#include <QProcess>
#include <QString>
#include <functional>
#include <optional>

namespace tally::db {
class Database;
}

namespace bench {

// The session file opened as the program opens it for a read pass, with the base station that
// tm-basesim serves on `device`, in the packet protocol; both closed again at the end.
// `adjust` changes the session after its upgrade and before its section table is loaded.
class PassOnStation {
public:
    PassOnStation(const QString& sessionFile, const QString& device,
                  const std::function<void(tally::db::Database&)>& adjust = {});
    ~PassOnStation();
    PassOnStation(const PassOnStation&) = delete;
    PassOnStation& operator=(const PassOnStation&) = delete;

    // The number the query counts in the open session.
    int count(const QString& query) const;

private:
    tally::SessionDatabaseSettings m_settings; // the session's settings as the program reads them
    tally::SessionSettingsSource::ScopedInstall m_settingsInstalled{m_settings};
    tally::DevicePort m_port;
    tally::LinkPorts::ScopedInstall m_portInstalled;
};

// The other program of the lock benchmarks, run as a process of its own: holds the write lock of
// the session file for the seconds given, says "held" on standard output once it has it, and
// ends. Its exit status.
int HoldWriteLock(const char* file, int seconds);

// The start of a lock benchmark's main(). Started as its own other program it holds the lock and
// gives the exit status; else it takes the seconds the lock is to be held from --hold-seconds=N
// (`fallback` without it), or gives 2 after saying on standard error what the option takes.
struct LockBenchStart {
    std::optional<int> exitStatus; // main() returns it at once
    int holdSeconds = 0;
};
LockBenchStart StartLockBench(int& argc, char** argv, int fallback);

// Starts this very program (`self`) as the other program that holds `sessionFile`'s write lock for
// `seconds`, and waits for its word: whether it holds the lock.
bool StartLockHolder(QProcess& holder, const QString& self, const QString& sessionFile,
                     int seconds);

} // namespace bench
