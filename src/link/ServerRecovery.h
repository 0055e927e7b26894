#pragma once

#include "link/CommandExchange.h"
#include "platform/Installable.h"
#include "platform/db/Database.h"

#include <QString>

namespace tally {

// Rebuilding a base station from the session database, the master copy: a reset, then this
// computer's tables with their rounds, every current result and, in the packet protocol, the
// players' names, the movement flags and the deals.

// The session's two movement flags, as command 32 carries them.
struct MovementFlags {
    bool pairsMoveAcrossField = false;
    bool ewReturnHome = false;
};

// What the recovery asks of the session provisioning, the hand records and the main window.
// Each that sends gives the first reply that failed, which ended it, or a reply that did not
// fail.
class RecoveryNeighbours : public Installable<RecoveryNeighbours> {
public:
    virtual ~RecoveryNeighbours() = default;
    // Selects every table of the main window's table list (its second tab in program mode 1)
    // and loads them into the base station with their groups, rounds and settings.
    virtual CommandReply loadSelectedTables(db::Database& session) = 0;
    // Sends the `PlayerNumbers` rows marked `Updated` to the terminals, logs them and clears
    // the marks of those the base station took or refused; a name that did not get through
    // keeps its mark.
    virtual CommandReply sendUpdatedPlayerNames(db::Database& session) = 0;
    // Sends a section's deals group by group, appending a line per deal to the report.
    virtual CommandReply sendSectionHandRecords(db::Database& session, int section,
                                                QString& report) = 0;
    // The session's movement flags, as the session provisioning reads them.
    virtual MovementFlags movementFlags(db::Database& session) = 0;

    // Used while none is installed: the plain forms built into the recovery.
    static RecoveryNeighbours& fallback();
};

// The plain forms over the session database: every table this computer serves added with its
// group and rounds and made active (terminal settings are not sent); names sent to the seat
// they were entered for; deals sent without trick tables; no movement flag set.
class PlainRecoveryNeighbours : public RecoveryNeighbours {
public:
    CommandReply loadSelectedTables(db::Database& session) override;
    CommandReply sendUpdatedPlayerNames(db::Database& session) override;
    CommandReply sendSectionHandRecords(db::Database& session, int section,
                                        QString& report) override;
    MovementFlags movementFlags(db::Database& session) override;
};

// The reply that ended the run early (the reset's when it did not reset the base station, or
// the first failed exchange after it; the empty reply when the user did not confirm), and
// what the run did.
struct RecoveryOutcome : CommandReply {
    bool reset = false;     // the user confirmed and the base station was reset
    bool completed = false; // everything was sent; false when the link failed on the way
    int results = 0;        // current results of the tables served here
    int accepted = 0;
    int refused = 0; // refused by the base station, or not sendable; each one is in the report
    // For the report window: the run's report once the base station was reset, the reset's
    // failure report when it was not; empty when the user did not confirm.
    QString report;
};

// What the recovery tells whoever shows its progress: it starts sending `total` results, it
// sends result `number` of them, and it stopped sending them (also when a failure or an error
// ended it). Each does nothing unless overridden.
class RecoveryProgress {
public:
    virtual ~RecoveryProgress() = default;
    virtual void sendingStarted(int /*total*/) {}
    virtual void sendingResult(int /*number*/, int /*total*/) {}
    virtual void sendingEnded() {}
};

// Resets the base station after the user's confirmation and loads it again from the session
// database, telling `progress` how far it is. Refused results are counted and reported, and the
// first failed exchange ends the run with a failure report (nothing after it is sent); the
// outcome's report is for the caller to show. Nothing of the run
// stays in the session database apart from the name marks that the name sending clears.
// Database errors go to the caller.
RecoveryOutcome ServerRecovery(RecoveryProgress& progress);
// The same, its progress told to no one.
RecoveryOutcome ServerRecovery();

} // namespace tally
