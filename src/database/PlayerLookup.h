#pragma once

// Turning a player number into a name: from `PlayerNames` of the open session database, from
// `PlayerNameDatabase` of the player lookup database "TMPlayerDB.mdb", or from the first and
// then the second.

#include "platform/Error.h"

#include <QString>
#include <cstdint>

namespace tally {

inline const QString kPlayerLookupFileName = QStringLiteral("\\TMPlayerDB.mdb");
inline const QString kPlayerLookupTable = QStringLiteral("PlayerNameDatabase");
inline const QString kSessionPlayerTable = QStringLiteral("PlayerNames");

// The player lookup database: "TMPlayerDB.mdb" in the folder of the setting
// `TMPlayerDBLocation`.
QString PlayerLookupDatabasePath();

// Where names come from.
enum PlayerNameSource : int16_t {
    SessionNames = 0,      // the session database's `PlayerNames`
    LookupNames = 1,       // the player lookup database
    NoNameSource = 2,      // the scoring program matches names itself: no lookup
    SessionThenLookup = 3, // `PlayerNames`, then the player lookup database
};

// How a number is searched: by the numeric `ID` (index `IDIndex`) or by the text `strID`
// (index `strIDIndex`, which keeps leading zeros).
enum PlayerSearchKey : int16_t {
    NumericSearch = 0,
    TextSearch = 1,
};

// The setting `LookupTMPlayerDB`, replaced by `Settings.TM2NameSource` of the session database
// where its options apply.
int16_t GetPlayerNameSource();
// 1 when the text-based number search is in force (`TextBasedNumber`, or
// `Settings.TM2TextBasedNumber` where the session database's options apply), else 0.
int16_t GetTextBasedNumberSearch();

// A failure of the player lookup database itself (it cannot be opened or read, another
// program holds its lock, which is not waited for; a name in it is missing): that database's, never the session database's. The
// description names the file.
class PlayerLookupError : public TmError {
public:
    using TmError::TmError;
};

// The name of the player with that number; empty when none is found or the source gives no
// names. A missing player lookup database gives the empty text. Raises when the session
// database is not open, a table or index is missing, a numeric search gets a number that is not
// a 32-bit integer, or the name found is NULL; raised of the player lookup database, the error
// is a PlayerLookupError.
QString LookupPlayerName(const QString& number, int16_t source, int16_t searchKey);

} // namespace tally
