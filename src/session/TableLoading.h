#pragma once

#include "link/CommandExchange.h"
#include "platform/db/Recordset.h"
#include "session/SectionKeys.h"

#include <QString>
#include <cstdint>

namespace tally {

// Loading one table into the base station, and taking it out. Each appends its outcome to a
// report that the caller shows or discards, one line per table and step ending in CR LF (one
// line per round, indented by 18 spaces), records the table's state in its Tables row and
// writes one program-log line per table added or removed. Database errors reach the caller.

// A request code of the scoring program under which missing movement is not reported.
inline constexpr int16_t QuietMovementRequest = 256;

// How adding or deleting a table ended: the reply to the command (5 or 6), and whether the
// caller must stop working through further tables.
struct TableCommandOutcome : CommandReply {
    bool stop = false;
    // A load taken by the base station whose later commands did not all get their answer.
    bool restLost = false;
};

// What a table's load sends after the add: its group, the terminal settings' reset and
// scoring-program flag, and the scoring program's request that led to it (0 none).
struct TableLoad {
    int group = 0;
    bool resetTerminal = false;
    bool scoringProgramFlag = false;
    int16_t requestCode = 0;
};

// Writes the table's Tables row (`tablesRow`, positioned on it) as loaded and logged off and
// clears the scoring program's request (900 to 999 stay); gives what the load then sends.
TableLoad WriteTableLoaded(db::Recordset& tablesRow, bool resetTerminal);
// Writes the row as not loaded and logged off.
void WriteTableRemoved(db::Recordset& tablesRow);

// Sends the load of a table whose row is written already: the add (5) and, once the base station
// took it or held the table already, the rest as AddTableToServer sends it, with the same report
// and log lines.
TableCommandOutcome SendTableLoad(SectionId section, int16_t table, QString& report,
                                  const TableLoad& load);

// Adds the table of the section (command 5) and, once the base station took it, writes its
// Tables row (`tablesRow`, positioned on it) as loaded and logged off, clears the scoring
// program's request (900 to 999 stay; a Tables table without UpdateFromRound has none), sends
// in the packet protocol its group and starting pairs (28, 30), then its rounds, makes it
// active (8) and sends the section's terminal settings (12), to reset the terminal with
// `resetTerminal`. A table already there (9) is loaded all the same: the add leads there, and a
// repeated add whose first answer was lost gets that answer. Memory full (8) leaves the row as it
// was and lets the caller go on; connection lost (3) and every other answer stop it, and so does a
// port that went away on the way (nothing more is sent then). `requestCode` is the scoring
// program's request that led here (0 none).
TableCommandOutcome AddTableToServer(SectionId section, int16_t table, QString& report,
                                     db::Recordset& tablesRow, bool resetTerminal,
                                     int16_t requestCode);

// Deletes the table (command 6), addressed by its section's link number. Deleted, or not there
// (10: where the delete leads, perhaps its own first run whose answer was lost): the row, with
// `updateRow`, written as not loaded and logged off, and the caller goes on; every other answer
// stops it.
TableCommandOutcome RemoveTableFromServer(SectionCode section, int16_t table, QString& report,
                                          bool updateRow, db::Recordset& tablesRow);

// Logs the table off (command 7), addressed by its section's link number, with its report line
// and, once done, its program-log line. Writes no row.
CommandReply LogOffTableInServer(SectionCode section, int16_t table, QString& report);

// A table of a section without a link number (SectionCode 0) cannot be addressed in the base
// station: for such a table the line captioned with the text `captionText` (the caption of the
// request's own report line, such as "Adding section"), the table and the refusal naming the
// letters (and the section that holds their number) goes into the report, and true tells the caller
// to send nothing for it and go on. False, and nothing written, for any other section.
bool RefuseSectionWithoutLinkNumber(int captionText, SectionId section, int16_t table,
                                    QString& report);

// The line of a table whose Tables row is gone (the scoring program deleted it meanwhile):
// "Adding section" (`add`) or "Deleting section", the table, and the no-current-record error.
void ReportMissingTablesRow(bool add, SectionId section, int16_t table, QString& report);

// What SendTableRounds sent, and the reply that ended the sending early (code 0 when none did).
struct RoundsSent : CommandReply {
    int16_t rounds = 0;
    int16_t boards = 0;
    // ";round:NS-EW,low-high" for every round sent.
    QString summary;
    // The session holds no rounds for the table from the first round asked on.
    bool movementMissing = false;
};

// "No movement data available for table A3." for the section letter and table.
QString NoMovementText(const QString& letter, int16_t table);

// Sends the table's rounds from `firstRound` on (command 14), with their boards: the custom
// list when the round has one, else the range. A round without play (a pair 0, or the missing
// pair) goes in the byte protocol as such, with the pairs 999 when one was 0, and is only
// counted in the packet protocol. With `resetEarlierRounds` every round is read and those
// before `firstRound` go as rounds without play. The first answer other than 7 ends the
// sending. No movement at all: after one 4-second pause a message names the table (critical,
// with advice, for `alarmMessage`), except for the request code QuietMovementRequest.
RoundsSent SendTableRounds(SectionId section, int16_t table, QString& report, int16_t firstRound,
                           bool alarmMessage, bool resetEarlierRounds, int16_t requestCode);

} // namespace tally
