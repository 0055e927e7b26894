#pragma once

#include "link/CommandSet.h"
#include "platform/Installable.h"
#include "platform/db/Database.h"

#include <QString>
#include <functional>
#include <vector>

namespace tally {

// What the rest of the program asks of the base station by name: its kind, firmware, battery,
// channel and region, whether a table is loaded, the score-method settings, the movement
// flags, the restart of the wireless network and the hand records it holds.

// The kind of base station (0 to 4) that a firmware text names; without a text, the firmware
// text of the connected base station (`ServerFirmwareText`). With no text at all one error-log
// line and one error message, then type 0.
int GetServerType(const QString& firmwareText = {});
// "Recorder" (2), "Tallymaker II" (4) or "Tallymaker Pro".
QString GetServerTypeName();

struct FirmwareReply : CommandReply {
    FirmwareVersion version; // the protocol level only when the reply carries a third byte
};
// Command 0: the firmware version ("a2.1", "1.2.7"), whose text is also kept as
// `ServerFirmwareText`. A reply without the version shows a message with the response code
// and is a failed one, with the empty text.
FirmwareReply GetServerFirmwareVersion();

// Command 18: writes the battery state into `ServerBatteryText` ("AC mains adaptor", "42%", or
// "error" when the base station did not answer) and gives the reply. A low battery on a
// byte-protocol base station is announced once per run.
ServerValue ShowServerBatteryLevel();

// Command 20 read: the channel byte, and the region byte.
ServerValue GetServerChannel();
ServerValue GetServerRegion();
// 1 Europe, 2 North America, 3 Australia and New Zealand, 4 Israel, 5 Japan; other regions
// give the empty text.
QString GetRegionName(int region);
// The base station's channel byte to the channel shown for its region (`toDisplay`), or back.
// A result that cannot be a channel byte means that the base station's region is corrupt: the
// user is told, the region dialog is shown, `channel` and `region` are read again from the
// base station, and the result is 0.
int ConvertChannelForRegion(int& channel, int& region, bool toDisplay);

// The region dialog of the base-station administration: shown modally when the base
// station's region is corrupt; it writes the chosen channel and region to the base station.
// The administration installs its dialog.
class RegionSelectionDialog : public Installable<RegionSelectionDialog> {
public:
    virtual ~RegionSelectionDialog() = default;
    // Whether it was shown: it is not while nobody could answer it.
    virtual bool show() = 0;

    // Used while none is installed: nothing is shown.
    static RegionSelectionDialog& fallback();
};

// One scoring group of the open session and its score method (1 match points, 2 IMPs against a
// datum, 3 or 4 cross-IMPs), in the scoring engine's order.
struct ScoringGroup {
    int number = 0;
    int scoreMethod = 0;
};
using ScoringGroupsSource = std::function<std::vector<ScoringGroup>()>;
// The groups as the scoring engine finds them in a session database: the distinct
// `Tables.Group` values in ascending order, each with the first non-zero `Section.ScoringType`
// of its sections (0 when none has one). No groups where the fields are missing.
std::vector<ScoringGroup> SessionScoringGroups(db::Database& session);
// Where command 21 takes the groups from: the scoring engine installs its reader; until then
// SessionScoringGroups serves.
class ScoringGroupsReader : public Installable<ScoringGroupsReader> {
public:
    virtual ~ScoringGroupsReader() = default;
    virtual std::vector<ScoringGroup> groups(db::Database& session) = 0;

    static ScoringGroupsReader& fallback();
};
// The groups of the open session database through the installed reader.
std::vector<ScoringGroup> OpenSessionScoringGroups();
// Pushes the grouping and score-method settings (command 21) while a base station is found:
// one command for server type 3, one per scoring group for type 4 (asked of `groups` only
// then), with the score method from protocol level 4 on. Failures go to the error log only.
void UpdateScoreCalculationSetting(const ScoringGroupsSource& groups);

// Command 32 with the session's two movement flags, only from protocol level 5 on; below it
// nothing is sent and the reply is the empty one (code 0).
CommandReply SendMovementFlags(bool pairsMoveAcrossField, bool ewReturnHome);

// Asks for confirmation and sends command 1; tells the user and the program log the outcome.
// Gives the reply (7 when the base station restarted its network), or the empty reply (code 0)
// when the user declined.
CommandReply RestartWirelessNetwork();

// The text of the listing of the deals the base station holds, and the reply that ended it. A
// failed exchange ends the listing with a line that says so, as a failed one. A table whose
// group is not 1 to 127 raises the subscript error (9).
struct HandRecordListing : CommandReply {
    QString text;
};
HandRecordListing HandRecordsInServer();

} // namespace tally
