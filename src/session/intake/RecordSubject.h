#pragma once

#include "session/intake/IntakeRecord.h"
#include "session/intake/RecordKind.h"

#include <QString>

namespace tally {

// What a record is, for the director: its kind and, where it has them, its table, round and
// board ("result of table A5, round 2, board 7"; in the other languages the texts table's words in
// a list: "Ergebnis, Tisch A5, Runde 2, Board 7"), so that two questions about two records can be
// told apart.
QString RecordSubject(const IntakeRecord& record, RecordKind kind);

} // namespace tally
