#pragma once

// The player file of the outside scoring program ("Playern.dat") and the loading of it into one
// of the two player lists: `PlayerNames` of the open session database, or `PlayerNameDatabase`
// of the player lookup database.

#include <QString>
#include <functional>
#include <vector>

namespace tally {

// One player of the player file, as the loader stores it.
struct PlayerFileEntry {
    int recordNumber = 0; // 2 for the first player: record 1 is the file's header
    QString name;         // built from the two name parts, at most 18 characters
    QString number;       // the player number without leading and trailing spaces
};

// Fixed-record layout of the player file: Windows-1252 text fields at these byte offsets.
namespace PlayerFileLayout {
constexpr int RecordLength = 330;
constexpr int NamePart2Offset = 37;
constexpr int NamePart2Length = 16;
constexpr int NamePart1Offset = 56;
constexpr int NamePart1Length = 16;
constexpr int NumberOffset = 110;
constexpr int NumberLength = 7;
} // namespace PlayerFileLayout

// Reads records 2 to N of a player file, N being the file length divided by the record length
// (halves to even). A record that the file holds only in part reads as blank where bytes are
// missing. Raises FileNotFound/PathFileAccess when it cannot be read, and SubscriptOutOfRange
// when N is 0 (a file of half a record or less).
std::vector<PlayerFileEntry> ReadPlayerFile(const QString& path);

// The stored name: part 1, one space, part 2 cut so that the whole keeps to 18 characters,
// every apostrophe removed.
QString BuildPlayerName(const QString& namePart1, const QString& namePart2);

// An ACBL player number as stored: a leading "J" to "R" becomes "1" to "9", a leading "#" is
// dropped, anything else stays as it is (J123 -> 1123, #12345 -> 12345, j12 -> j12).
QString ConvertACBLPlayerNumber(const QString& number);

// Which player list a player file is loaded into.
enum PlayerListTarget : int {
    SessionPlayerList = 0, // `PlayerNames` of the open session database
    LookupPlayerList = 1,  // `PlayerNameDatabase` of the player lookup database
};

// Replaces the target list by the players of the file, in one transaction: on any failure the
// list stays as it was and the error goes to the caller. A missing player file or player lookup
// database gets a warning box and changes nothing. `upgradeLookupDatabase` brings the player
// lookup database up to date before it is loaded into (the start-up upgrade of the file).
void LoadACBLPlayerDatabase(const QString& path, int target,
                            const std::function<void()>& upgradeLookupDatabase = {});

} // namespace tally
