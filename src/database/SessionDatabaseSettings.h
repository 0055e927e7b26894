#pragma once

#include "common/SessionSettingsSource.h"

namespace tally {

// The settings readers' view of the open session database: its optional Settings table,
// this computer's choice to follow it, and whether a session is open. Installed by the open of
// the session database and removed by its close.
class SessionDatabaseSettings final : public SessionSettingsSource {
public:
    bool sessionOpen() const override;
    bool useSessionSettings() const override;
    bool settingsTableExists() const override;
    bool settingsFieldExists(const QString& field) const override;
    std::optional<QVariant> firstRowValue(const QString& field) const override;
    std::optional<QVariant> sectionRowValue(const QString& field, int section) const override;
};

} // namespace tally
