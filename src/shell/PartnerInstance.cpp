/*
 * Starts a second copy of the running program on the open session and holds it to one per session.
 * PartnerInstance::start runs in the first copy: it checks the link and the session's lock, then
 * launches the program with the arguments built here. AdmitPartner runs in the copy so started and
 * takes that lock for itself. Both sides get the lock's name from PartnerLockPath, so they must
 * derive it alike.
 */
#include "shell/PartnerInstance.h"

#include "common/Log.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "link/LinkState.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "session/LiveSessionState.h"
#include "shell/CommandLine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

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
    // For session /data/a.db with its own base station, a minimised primary and result tab 2, the
    // list becomes /f:[/data/a.db] /s /r /pa /m /t2.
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

QString PartnerLockPath(const QString& sessionPath) {
    const RunFolder folder = PrivateRunFolder();
    if (!folder.usable())
        return {};
    const QFileInfo file(sessionPath);
    const QString canonical = file.canonicalFilePath();
    // The canonical path is empty when the file does not exist, so the absolute path stands in.
    // Hashing gives a name without path separators and of fixed length; 24 hex digits keep 96 bits
    // of the digest.
    const QByteArray digest =
        QCryptographicHash::hash(
            (canonical.isEmpty() ? file.absoluteFilePath() : canonical).toUtf8(),
            QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    return folder.path + QStringLiteral("/tm-partner-") + QString::fromLatin1(digest) +
           QStringLiteral(".lock");
}

bool AdmitPartner(const CommandLine& line, std::unique_ptr<RunningHold>& hold) {
    if (!line.partner || !line.sessionPath)
        return true;
    const QString path = PartnerLockPath(*line.sessionPath);
    if (path.isEmpty()) {
        // It serves unseen by others: said where the director looks.
        SayFolderNotUsed(PrivateRunFolder().problem, FolderUse::Meeting);
        return true;
    }
    try {
        hold = RunningHold::take(path, PrivateRunFolder);
    } catch (const TmError& error) {
        // Without a lock file this partner cannot be seen by others, but it still serves.
        std::fprintf(stderr, "tmpro: %s\n", error.description().toLocal8Bit().constData());
        return true;
    }
    // An empty hold, unlike an error thrown above, means that another partner has the lock, so
    // this is the one case that refuses.
    if (hold)
        return true;
    const QString refusal = QStringLiteral("A concurrent instance already runs for ") +
                            *line.sessionPath + QStringLiteral("; this one ends");
    std::fprintf(stderr, "tmpro: %s\n", refusal.toLocal8Bit().constData());
    WriteProgramLog(refusal);
    return false;
}

void PartnerInstance::start(bool loadBaseStation, const QStringList& arguments) {
    if (!StationLink.ServerFound || StationLink.PacketMode != 1)
        return;
    const QString session = OpenSession.SessionDatabase.name();
    // This check spares a needless launch but does not reserve the lock. If another partner takes
    // it before the new copy does, AdmitPartner turns the new copy away.
    if (RunningHold::held(PartnerLockPath(session))) {
        // Its results and table requests are shared with this run as with the copy that
        // started it; a second partner would only fight it for the same session.
        RunningSession.ConcurrentInstanceStarted = true;
        WriteProgramLog(QStringLiteral("Concurrent instance already running for ") + session);
        return;
    }
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList partner = PartnerArguments(session, loadBaseStation, arguments);
    // Success means that the process was started, not that it was admitted to the session. A
    // failure throws before the flag and the database property are set, so both stay as they were.
    if (!ProcessLauncher::current().startDetached(program, partner))
        throw TmError(53, QStringLiteral("The concurrent instance could not be started: ") +
                              program + QLatin1Char(' ') + partner.join(QLatin1Char(' ')));
    RunningSession.ConcurrentInstanceStarted = true;
    // Written only after a successful start, and skipped when a running partner was found above.
    if (loadBaseStation)
        AddDatabaseProperty(OpenSession.SessionDatabase, QStringLiteral("TmProInstance"),
                            kIntegerProperty, 1);
}

} // namespace tally
