/*
 * Keeps one text in the settings store and answers from it by plain comparison. loading() stores
 * the identity of the session being loaded, holder() reads it back, and loadedSince() weighs it
 * against an earlier holder and the session's own identity. No copy is held in memory, so each
 * question reads the store again.
 */
#include "session/StationSessionMark.h"

#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "database/SessionKey.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"

namespace tally {

namespace {

const QString kSection = QStringLiteral("BaseStation");

QString markKey() {
    return ProgramStatus.ConcurrentInstanceMode ? QStringLiteral("LoadedSession.PA")
                                                : QStringLiteral("LoadedSession");
}

QString storedMark() {
    return SettingsStore::get(kSettingsApp, kSection, markKey());
}

} // namespace

QString StationSessionMark::identityOf(db::Database& session) {
    const SessionKey key = SessionKeyOf(session);
    return key.identity().isEmpty() ? SessionKeyPath(key.file) : key.identity();
}

void StationSessionMark::loading(db::Database& session) {
    const QString identity = identityOf(session);
    // Adding a table calls this each time, so a mark that already names the session is not written
    // again.
    if (storedMark() == identity)
        return;
    try {
        SettingsStore::save(kSettingsApp, kSection, markKey(), identity);
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(QStringLiteral("StationSessionMark.loading"), error));
    }
}

QString StationSessionMark::holder() {
    return storedMark();
}

bool StationSessionMark::loadedSince(db::Database& session, const QString& madeFor) {
    const QString mark = storedMark();
    // If the commands were made while A was held, a mark of A or of this session gives false, and
    // a mark of a third session C gives true.
    return !mark.isEmpty() && mark != madeFor && mark != identityOf(session);
}

} // namespace tally
