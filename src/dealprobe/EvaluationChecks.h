#pragma once

// The small members of the evaluation: points of a holding, the elapsed-time text of a run, the
// text of a field that may be null, and the two checks that decide whether a deal needs solving.

#include "database/DealRows.h"
#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <cstdint>

namespace tally {

// HandEvaluation's twenty trick fields strain by strain, within a strain seat by seat, then the
// four point fields: the order in which an evaluation row is written.
const QStringList& EvaluationValueFields();

// Ace 4, king 3, queen 2, jack 1 of a rank-bit mask.
int16_t CountHCP(int16_t binaryValue);
// "hh:mm:ss" from one time of day to another; a run past midnight adds a day. Empty when a
// time is not valid.
QString ElapsedTime(const QTime& start, const QTime& stop);
// The empty text for null, else the value as text.
QString CheckDBNull(const QVariant& value);

// Whether the cursor over HandEvaluation holds the deal's row; moves the cursor to it.
bool CheckHandAlreadyEvaluated(db::Recordset& evaluations, int16_t section, int16_t board);
// When a deal of another section under the same board, with the same sixteen holdings, has an
// evaluation row, stores a copy of its twenty-four values for this deal and answers true.
// Raises database errors: 3021 when the deal has no HandRecord row, 3022 when it has an
// evaluation row already.
bool CheckHandIsPresentAndEvaluated(db::Database& database, int16_t section, int16_t board);

} // namespace tally
