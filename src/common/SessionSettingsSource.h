#pragma once

#include "platform/Installable.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace tally {

// What the settings readers need of the open session database: this computer's choice to
// follow the database's options (`Clients.UseTSDSettings`), whether a session is open, and the
// optional `Settings` table that the scoring program writes, one row per section. The
// database layer installs its implementation; until then no session is open.
class SessionSettingsSource : public Installable<SessionSettingsSource> {
public:
    virtual ~SessionSettingsSource() = default;

    virtual bool sessionOpen() const = 0;        // every step of the open has finished
    virtual bool useSessionSettings() const = 0; // `Clients.UseTSDSettings` of this computer
    virtual bool settingsTableExists() const = 0;
    virtual bool settingsFieldExists(const QString& field) const = 0;
    // The field's value in the first row the table yields; nullopt when it has no row.
    virtual std::optional<QVariant> firstRowValue(const QString& field) const = 0;
    // The field's value in the row whose `Section` is the section; nullopt when none is.
    virtual std::optional<QVariant> sectionRowValue(const QString& field, int section) const = 0;

    // Used while no session database is installed: no session is open.
    static SessionSettingsSource& fallback();
};

// Which row of `Settings` a reader takes.
enum class SettingsRow {
    First,         // the first row
    Section,       // the section's row only
    SectionOrFirst // the section's row, else the first row
};

struct SessionSettingQuery {
    SettingsRow row = SettingsRow::First;
    int section = 0;
    bool requireOpenSession = true;
};

// True when the database's options win over the program's: `OverrideDbSettings` is off, or
// this computer follows the database anyway.
bool SessionSettingsApply();

// True when `Settings` fields can replace program settings at all: options not overridden, a
// session open (when required) and the table there. A reader of many fields checks it once.
bool SessionSettingsReadable(const SessionSettingQuery& query = {});

// The value of a `Settings` field that replaces a program setting, or nullopt where the
// program's own value applies: options overridden, no session open (when required), no table,
// no such field, or no row to take.
std::optional<QVariant> SessionSettingValue(const QString& field,
                                            const SessionSettingQuery& query = {});

// A database value as a Boolean or a 16-bit integer; a null value raises the invalid-use-of-
// null error (94), text that is not a number the type mismatch (13), a number beyond the
// range the overflow (6).
bool SessionValueToBoolean(const QVariant& value);
int16_t SessionValueToInt16(const QVariant& value);

} // namespace tally
