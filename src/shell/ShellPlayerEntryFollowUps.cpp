#include "shell/ShellPlayerEntryFollowUps.h"

#include "appserver/AppPublication.h"
#include "shell/ShellServices.h"

namespace tally {

void ShellPlayerEntryFollowUps::sendChangedNames() {
    SessionProvisioning::current().sendUpdatedPlayerNames(true);
}

void ShellPlayerEntryFollowUps::publishTablePlayers(const QString& appSessionGuid, int16_t section,
                                                    int16_t table) {
    AppPublication::current().uploadPlayers({{appSessionGuid, section, table}},
                                            QStringLiteral("manual entry"));
}

} // namespace tally
