#pragma once

// A stored result as the received-results list and the correction dialog both show it: the
// values read from its ReceivedData row, and the list's column that shows each of the dialog's
// boxes.

#include "common/ResultColumns.h"
#include "review/ScoreEntry.h"

#include <QString>

namespace tally::db {
class Recordset;
}

namespace tally {

// The current row's values; the section is given as its letter, since the list and the dialog
// find it in different places.
ResultRowValues StoredResultValues(const db::Recordset& row, const QString& sectionLetter);

// The dialog's boxes from the section to the time stand in the list's columns in the same order.
constexpr int ListColumnOfBox(DetailBox box) {
    return int(ResultColumn::Section) + int(box);
}
static_assert(ListColumnOfBox(PairNSBox) == ResultColumn::PairNS);
static_assert(ListColumnOfBox(LeadBox) == ResultColumn::Lead);
static_assert(ListColumnOfBox(TimeBox) == ResultColumn::Time);

} // namespace tally
