#pragma once

#include "platform/Installable.h"
#include "platform/RunningHold.h"
#include "shell/ShellServices.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tally {

struct CommandLine;

// Starts a program as a process of its own, not waited for.
class ProcessLauncher : public Installable<ProcessLauncher> {
public:
    virtual ~ProcessLauncher() = default;
    // False when the process could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;

    static ProcessLauncher& fallback();
};

// The partner's arguments: the session database, "/s" when it loads its own base station,
// "/r /pa", then "/m" and the result tab when the primary's own command line has them.
QStringList PartnerArguments(const QString& sessionPath, bool loadBaseStation,
                             const QStringList& primaryArguments);

// The lock file a running partner holds for its session, in the runtime folder: one partner
// per session. Named from the session's full path with its links resolved, so that every
// spelling of the path finds the same file. Empty where this user has no private runtime folder.
QString PartnerLockPath(const QString& sessionPath);

// Whether this copy, started as the partner of the session in `line`, may run: only while no
// other partner holds that session's lock, which it then takes into `hold` for its life. A copy
// that is no partner, or names no session, always runs and takes nothing. A refused copy has
// said so in the program log and on standard error.
bool AdmitPartner(const CommandLine& line, std::unique_ptr<RunningHold>& hold);

// Starts the partner: the running program again on the open session database, only while a
// base station that speaks the packet protocol is connected, and only when no partner serves
// the session yet. A partner that an earlier run started and that still runs is taken as this
// run's own. A partner that loads its own base station is recorded in the session database's
// property TmProInstance.
class PartnerInstance final : public ConcurrentInstance {
public:
    void start(bool loadBaseStation, const QStringList& arguments) override;
};

} // namespace tally
