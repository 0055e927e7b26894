#pragma once

#include "link/CommandExchange.h"
#include "platform/Installable.h"
#include "platform/db/Recordset.h"
#include "session/SectionKeys.h"
#include "session/SectionTable.h"

#include <QString>
#include <cstdint>

namespace tally {

// The requests that the scoring program writes into Tables.UpdateFromRound while a session
// runs: load the movement again from a round (a negative code: only delete it from there), send
// the terminal settings again (997; 256 and -256 with the scoring-program flag set or cleared),
// reset the terminal (998), take the table out (999). A table the base station does not hold
// is added instead, except for 999, whose row then simply goes. A single instance serves
// codes between -1000 and 1000; an instance that started a partner serves the same and hands
// each code on as ±(1000 + the code as written); the partner serves the codes beyond ±1000.

// What a pass asks of the main window besides ProvisioningWindows. The shell installs the
// main window's; until then nothing is shown.
class TableUpdateViews : public Installable<TableUpdateViews> {
public:
    virtual ~TableUpdateViews() = default;
    // Removes the table's item from the main window's tables list, when it has one.
    virtual void removeTableItem(const TableKey<SectionId>& key) = 0;
    // Brings the tables list's tab of this computer's tables ("&Client tables") to the front.
    virtual void showClientTablesTab() = 0;
    // Builds the results matrix again and fills it from the session database.
    virtual void rebuildResultsMatrix() = 0;
    // Shows a minimised main window maximised and answers true; false when it was not.
    virtual bool restoreIfMinimised() = 0;
    virtual void minimise() = 0;

    static TableUpdateViews& fallback();
};

// Uploads the open session to the app server again (sections, players, movement, hand records
// and board analysis of all sessions) with the upload status window, after a movement changed.
// The app-server publication installs it; until then nothing is uploaded.
class SessionReupload : public Installable<SessionReupload> {
public:
    virtual ~SessionReupload() = default;
    virtual void uploadSessionAgain() = 0;

    static SessionReupload& fallback();
};

// True when the session database holds a request that this instance serves. False without
// the field UpdateFromRound.
bool HasPendingTableUpdates();

// Handles every request this instance serves, table after table in section and table order,
// with the wait window, and clears each (or hands it on to the partner). A lost connection
// ends the pass: that row and the rows after it keep their codes for the next pass; refusals
// of the base station are reported and the code cleared. A code naming a round the base
// station cannot hold (above 255, other than 256 and 997 to 999) gets a report line and is
// cleared. Afterwards the round board counts and the matrix are rebuilt, the score settings
// (packet protocol) and the winners of every touched section sent, the session uploaded again
// when a movement changed and app publication is on, and the report shown when
// ExternalUpdateReport is on. Database errors reach the caller, with the wait window closed.
void ProcessTableUpdateRequests();

// Sends the terminal settings of the section (by its link number) to the table (12, and 19 for
// a second-generation base station), to reset the terminal with `reset`. Without reset, in the
// packet protocol, the table keeps its scoring-program flag. Appends one report line; a
// completed update writes a program-log line. Gives the first reply that did not get its
// answer, else the empty reply.
CommandReply UpdateTableSettings(bool reset, SectionCode sectionCode, int16_t table,
                                 QString& report);

// Moves a dynaset over Tables to the first row of the table; the caller tests noMatch().
void FindTableRecord(db::Recordset& rows, SectionId section, int16_t table);

} // namespace tally
