#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>

namespace tally {

// A board's deal (`HandRecord`) and its double-dummy analysis (`HandEvaluation`): one row each
// for a section and board. Their columns join a seat (0 North, 1 East, 2 South, 3 West) with a
// suit (0 spades, 1 hearts, 2 diamonds, 3 clubs) for the holdings, with a strain (the suits,
// then 4 notrump) for the tricks; "<seat>Hcp" holds a seat's high-card points.

// "NorthSpades": the holding column of a seat and suit.
QString HoldingField(int seat, int suit);
// "NorthNotrump": the trick column of a seat and strain.
QString TrickField(int seat, int strain);
// "NorthHcp": the high-card point column of a seat.
QString PointsField(int seat);
// The sixteen holding columns seat by seat, within a seat suit by suit.
const QStringList& HoldingFields();
// The twenty trick columns seat by seat, within a seat strain by strain, then the four point
// columns: the analysis row's columns after its section and board.
const QStringList& AnalysisFields();

// The board's deal row of the section; at its end when there is none.
db::Recordset OpenDealRow(db::Database& session, int section, int board);
// The board's analysis row of the section; at its end when there is none.
db::Recordset OpenAnalysisRow(db::Database& session, int section, int board);

} // namespace tally
