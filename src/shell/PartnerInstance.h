#pragma once

#include "platform/Installable.h"
#include "shell/ShellServices.h"

#include <QString>
#include <QStringList>

namespace tally {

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

// Starts the partner: the running program again on the open session database, only while a
// base station that speaks the packet protocol is connected. A partner that loads its own base
// station is recorded in the session database's property TmProInstance.
class PartnerInstance final : public ConcurrentInstance {
public:
    void start(bool loadBaseStation, const QStringList& arguments) override;
};

} // namespace tally
