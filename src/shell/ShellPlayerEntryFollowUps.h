#pragma once

#include "session/provisioning/PlayerEntry.h"

namespace tally {

// The players grid's follow-ups as the shell carries them out: the session provisioning sends the
// changed names, the app publication uploads the table's players.
class ShellPlayerEntryFollowUps final : public PlayerEntryFollowUps {
public:
    void sendChangedNames() override;
    void publishTablePlayers(const QString& appSessionGuid, int16_t section,
                             int16_t table) override;
};

} // namespace tally
