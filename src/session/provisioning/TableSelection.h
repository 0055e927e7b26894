#pragma once

#include "link/CommandExchange.h"

#include <QString>

namespace tally {

// The tables selected in the main window's tables list, loaded into the base station or taken
// out of it, and assigned to this computer or released. Database errors reach the caller.

// Adds (`add`) or removes every selected table, appending each one's lines to the report, and
// shows the report at the end with `showReport`, or whenever a table was not taken; `resetTerminal`
// goes to every add. A table whose Tables row is gone gets a line of its own and is skipped. A
// table without an answer is owed and the next is sent; an answer that stops the work (one the
// load does not know, or a port gone) leaves that table and the ones after it selected, the
// latter named in the report as not sent. Byte protocol: an add is refused with
// a message when a section has more tables than the base station can hold
// (TooManyTablesForServer), and an empty base station gets the score settings first. Packet
// protocol: the table groups are repaired first, and afterwards the score settings and the
// winners of every section worked on are sent. Gives the first reply without an answer or that
// stopped the work, or the empty reply (code 0).
CommandReply UpdateSelectedTablesInServer(bool add, bool showReport, bool resetTerminal,
                                          QString& report);

// Assigns the selected tables to this computer (`assign`): a table of another computer only
// when the user agrees to take such tables over, asked once. Or releases them: no computer,
// not loaded, and nothing is sent to the base station. Then the tables list (all tables after
// assigning) and the session's views are filled again.
void SetTablesClient(bool assign);

// True when a section has more tables assigned to this computer than a byte-protocol base
// station holds for so many sections: 128 tables for up to 2 sections, 64 for 3 or 4, 32 up
// to 8, 16 up to 16, 8 beyond.
bool TooManyTablesForServer();

} // namespace tally
