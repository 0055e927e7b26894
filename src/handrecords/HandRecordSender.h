#pragma once

// Deals to the base station: the section's deals, with their trick tables where the base
// station reads them, as hand-record commands, one report line and one program-log line each.

#include "database/DealEvaluationLibrary.h"
#include "link/CommandExchange.h"
#include "link/WireEncodings.h"
#include "platform/db/Recordset.h"
#include "session/intake/IntakeNeighbours.h"

#include <QString>
#include <memory>

namespace tally {

// The 8 trick-table bytes of a HandEvaluation row: per direction (N, E, S, W) a 16-bit word,
// low byte first, of the tricks above book (0 for 6 or fewer) in diamonds, clubs, hearts,
// spades and notrump, 3 bits each. A field that is no number gives eight zeros.
Bytes PackDoubleDummyTable(const db::Record& evaluation);

// The deal of a HandRecord row as DecodeDeal gives it (an empty field is a void).
DealHoldings HoldingsOfRow(const db::Record& deal);

// Sends the section's deals (board 0) or one deal to a group; group 0 becomes the section's
// lowest table group. Every line goes to `report`; a failed command is reported and the next
// deal goes on, unless the port is gone. Gives the first failed reply, or an empty reply.
CommandReply SendHandRecords(int section, QString& report, int board, int& group);

// The section's deals to each of its table groups; a group with a failed command ends it.
CommandReply SendSectionHandRecords(int section, QString& report);

// The sections of a list of numbers, each followed by ","; a last number without its comma is
// sent too. A number outside 1 to 78 raises the subscript error. The wait window shows the
// section being sent; `showReport` opens the report window at the end.
void SendHandRecordsForSections(QString sections, bool showReport);

// Installs the sending with trick tables into the base-station recovery (wrapping the
// recovery neighbours installed before) and into the live result intake. Called once at
// program start, after the session provisioning installed its services.
void InstallHandRecordServices();

// The live intake's evaluation and sending of deals, its evaluator made by `createEvaluator`
// at the first pass: what InstallHandRecordServices installs, with the library's evaluator.
std::unique_ptr<HandRecordServices>
MakeIntakeHandRecords(DealEvaluatorFactory createEvaluator = CreateDealEvaluator);

} // namespace tally
