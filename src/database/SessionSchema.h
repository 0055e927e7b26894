#pragma once

// The schema of the session database that this program relies on beyond what the scoring
// program writes, and its upgrade at every open. Every step looks first whether its table,
// field or index is there, so running the upgrade again changes nothing but the Session rows.
// All of these work on SessionDatabase and let every error through to the caller (the open
// reports it).
//
// The upgrade runs as one transaction under the file's write lock: other instances opening the
// same file at the same time wait for it and then find it done. A step that fails leaves
// nothing of itself behind (a field is never added without the value its rows get); the steps
// before it stay done, and the next open repeats only the rest.

namespace tally {

// The most characters an enciphered player name takes: "mcenc:", the 30-character key text and
// the base64 cipher text of 18 characters of up to three UTF-8 bytes each.
inline constexpr int EncipheredNameMaxLength = 124;
// PlayerNumbers.Name as the upgrade makes it: the widest text field, so an enciphered name is
// never cut into cipher text that cannot be read.
inline constexpr int PlayerNameFieldSize = 255;

// Brings the open session database up to date.
void UpgradeSessionDatabase();

void CreatePlayerNamesTable();
void CreateHandRecordTable();
void CreateSessionTable();
// Keeps a HandEvaluation table of 26 fields with its rows; one of any other layout is dropped
// and made anew, empty.
void VerifyHandEvaluationTable();
// Gives every Session row a date and a valid GUID, makes session 1 when there is none, and
// puts every section without an existing session into the highest one. Also run by the main
// loop, since the scoring program may add sections and sessions while the program runs.
void EnsureSessionRecords();

// The player lookup database "TMPlayerDB.mdb" in the folder of the setting TMPlayerDBLocation:
// adds PlayerNameDatabase.strID and its unique index when missing. Nothing when the file is
// missing; every failure is one error-log line, never raised.
void VerifyTMPlayerDBFile();

} // namespace tally
