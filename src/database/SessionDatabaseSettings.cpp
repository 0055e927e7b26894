/*
 * Answers the settings readers from OpenSession and the Settings table of its database, asking the
 * database again at each call and keeping no copy. Both value readers build a one-column SELECT
 * with quoted names, and firstValue reduces its result to an optional.
 */
#include "database/SessionDatabaseSettings.h"

#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "platform/db/JetSql.h"

namespace tally {

namespace {

const QString SettingsTable = QStringLiteral("Settings");

// Only a result without rows gives nullopt; a row whose field is Null still gives a filled
// optional.
std::optional<QVariant> firstValue(db::Recordset rows) {
    if (rows.eof())
        return std::nullopt;
    return rows[0].variant();
}

} // namespace

bool SessionDatabaseSettings::sessionOpen() const {
    return OpenSession.SessionOpen;
}

bool SessionDatabaseSettings::useSessionSettings() const {
    return OpenSession.UseSessionSettings;
}

bool SessionDatabaseSettings::settingsTableExists() const {
    return TableExists(OpenSession.SessionDatabase, SettingsTable);
}

bool SessionDatabaseSettings::settingsFieldExists(const QString& field) const {
    // A missing Settings table gives false here, so callers need not test for the table first.
    const auto table = OpenSession.SessionDatabase.findTableDef(SettingsTable);
    return table && FieldExists(*table, field);
}

std::optional<QVariant> SessionDatabaseSettings::firstRowValue(const QString& field) const {
    return firstValue(OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral("SELECT %1 FROM %2")
            .arg(db::jet::quoted(field), db::jet::quoted(SettingsTable))));
}

std::optional<QVariant> SessionDatabaseSettings::sectionRowValue(const QString& field,
                                                                 int section) const {
    // Without a Section column the WHERE below could not be resolved. A missing table ends here
    // too, but `field` itself is not checked.
    if (!settingsFieldExists(QStringLiteral("Section")))
        return std::nullopt;
    return firstValue(OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT %1 FROM %2 WHERE "Section"=?)")
            .arg(db::jet::quoted(field), db::jet::quoted(SettingsTable)),
        {section}));
}

} // namespace tally
