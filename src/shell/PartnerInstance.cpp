#include "shell/PartnerInstance.h"

#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "link/LinkState.h"
#include "platform/Error.h"
#include "session/LiveSessionState.h"
#include "shell/CommandLine.h"

#include <QCoreApplication>
#include <QProcess>

namespace tally {

namespace {

class DetachedProcessLauncher final : public ProcessLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments);
    }
};

constexpr int kIntegerProperty = 3;

} // namespace

ProcessLauncher& ProcessLauncher::fallback() {
    static DetachedProcessLauncher launcher;
    return launcher;
}

QStringList PartnerArguments(const QString& sessionPath, bool loadBaseStation,
                             const QStringList& primaryArguments) {
    QStringList arguments{QStringLiteral("/f:[") + sessionPath + QLatin1Char(']')};
    if (loadBaseStation)
        arguments << QStringLiteral("/s");
    arguments << QStringLiteral("/r") << QStringLiteral("/pa");
    // Switches are read as whole words outside the bracketed values, so a path that holds
    // "/m" or "/t" adds neither.
    const CommandLine primary = CommandLine::parse(primaryArguments);
    if (primary.minimised)
        arguments << QStringLiteral("/m");
    if (primary.resultTab)
        arguments << QStringLiteral("/t") + QString::number(*primary.resultTab);
    return arguments;
}

void PartnerInstance::start(bool loadBaseStation, const QStringList& arguments) {
    if (!StationLink.ServerFound || StationLink.PacketMode != 1)
        return;
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList partner =
        PartnerArguments(OpenSession.SessionDatabase.name(), loadBaseStation, arguments);
    if (!ProcessLauncher::current().startDetached(program, partner))
        throw TmError(53, QStringLiteral("The concurrent instance could not be started: ") +
                              program + QLatin1Char(' ') + partner.join(QLatin1Char(' ')));
    RunningSession.ConcurrentInstanceStarted = true;
    if (loadBaseStation)
        AddDatabaseProperty(OpenSession.SessionDatabase, QStringLiteral("TmProInstance"),
                            kIntegerProperty, 1);
}

} // namespace tally
