/*
 * Forwards the players grid's follow-ups to the service each slot holds at the time of the call,
 * so one set or replaced later is used too.
 */
#include "shell/ShellPlayerEntryFollowUps.h"

#include "shell/ShellServices.h"

namespace tally {

void ShellPlayerEntryFollowUps::sendChangedNames() {
    m_services.provisioning->sendUpdatedPlayerNames(true);
}

void ShellPlayerEntryFollowUps::publishTablePlayers(const QString& appSessionGuid, int16_t section,
                                                    int16_t table) {
    m_services.appPublication->uploadPlayers({{appSessionGuid, section, table}},
                                             QStringLiteral("manual entry"));
}

} // namespace tally
