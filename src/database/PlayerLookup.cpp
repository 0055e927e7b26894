/*
 * Finds a player's name by number in the session database, the player lookup database, or both in
 * turn. LookupPlayerName tries the sources in order and moves on only when a number is not found;
 * errors end the search. The two settings functions supply its source and search key, with the
 * session database's values taking precedence. Errors from the lookup database get a type of their
 * own, so callers can tell them from session errors.
 */
#include "database/PlayerLookup.h"

#include "common/FileHelpers.h"
#include "common/SessionSettingsSource.h"
#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/VbHelpers.h"
#include "platform/db/Database.h"

#include <optional>

namespace tally {

namespace {

// The setting's value, replaced by the session database's first `Settings` row where its
// options apply.
std::optional<QVariant> sessionValue(const QString& field) {
    return SessionSettingValue(field, {SettingsRow::First, 0, false});
}

// Seeks the number in one player list; nullopt when it is not there.
std::optional<QString> findName(db::Database& database, const QString& table, const QString& number,
                                int16_t searchKey) {
    // The index chosen must fit the type of the key: strIDIndex takes the text as given, IDIndex a
    // 32-bit integer. A search for "0123" by number therefore finds ID 123, while the text search
    // wants the zero as well.
    db::Recordset players = database.openTable(table);
    if (searchKey == TextSearch) {
        players.setIndex(QStringLiteral("strIDIndex"));
        players.seek(db::SeekOp::Equal, {number});
    } else {
        players.setIndex(QStringLiteral("IDIndex"));
        players.seek(db::SeekOp::Equal, {ToInt32(NumberFromText(number))});
    }
    if (players.noMatch())
        return std::nullopt;
    const db::Value name = players[QStringLiteral("Name")];
    // Raised rather than reported as not found, which would send the search on to the second list.
    if (name.isNull())
        throw TmError(
            ErrorNumber::InvalidUseOfNull,
            QStringLiteral("Invalid use of Null: player %1 in %2 has no name").arg(number, table),
            QStringLiteral("LookupPlayerName"));
    return name.toText();
}

std::optional<QString> findInLookupDatabase(const QString& number, int16_t searchKey) {
    const QString path = PlayerLookupDatabasePath();
    if (!DoesFileExist(path))
        return std::nullopt;
    try {
        // Another program writing the lists is not waited for: the name follows later, as it
        // does when the file cannot be read, and the window is not held meanwhile.
        db::Database lookup = db::Database::openUnlessHeld(path, {.busyTimeoutMs = 0});
        return findName(lookup, kPlayerLookupTable, number, searchKey);
    } catch (const TmError& error) {
        // Names the file once: the path is put in front only when the description does not already
        // hold it.
        const QString what = error.description().contains(path)
                                 ? error.description()
                                 : path + QStringLiteral(": ") + error.description();
        throw PlayerLookupError(error.number(), QStringLiteral("The player database: ") + what,
                                QStringLiteral("LookupPlayerName"));
    }
}

} // namespace

QString PlayerLookupDatabasePath() {
    return JoinPath(GetTMPlayerDBLocation(), kPlayerLookupFileName);
}

int16_t GetPlayerNameSource() {
    if (const auto value = sessionValue(QStringLiteral("TM2NameSource")))
        return SessionValueToInt16(*value);
    return GetLookupTMPlayerDB();
}

int16_t GetTextBasedNumberSearch() {
    if (const auto value = sessionValue(QStringLiteral("TM2TextBasedNumber")))
        return SessionValueToBoolean(*value) ? 1 : 0;
    return GetTextBasedNumber() ? 1 : 0;
}

// With SessionThenLookup the second database is opened only when the first has no such player. An
// empty name that was found counts as found and ends the search. A source outside the three tested
// here reads no database and gives the empty text.
QString LookupPlayerName(const QString& number, int16_t source, int16_t searchKey) {
    std::optional<QString> name;
    if (source == SessionNames || source == SessionThenLookup)
        name = findName(OpenSession.SessionDatabase, kSessionPlayerTable, number, searchKey);
    if (!name && (source == LookupNames || source == SessionThenLookup))
        name = findInLookupDatabase(number, searchKey);
    return name.value_or(QString());
}

} // namespace tally
