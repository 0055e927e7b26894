#pragma once

#include "session/provisioning/PlayerEntry.h"

namespace tally {

struct ShellServices;

// The players grid's follow-ups as the shell carries them out: the session provisioning sends the
// changed names, the app publication uploads the table's players.
class ShellPlayerEntryFollowUps final : public PlayerEntryFollowUps {
public:
    explicit ShellPlayerEntryFollowUps(ShellServices& services) : m_services(services) {}
    void sendChangedNames() override;
    void publishTablePlayers(const QString& appSessionGuid, int16_t section,
                             int16_t table) override;

private:
    ShellServices& m_services;
};

} // namespace tally
