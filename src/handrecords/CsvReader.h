#pragma once

// The CSV reader: one deal a line (16 holdings North to West, spades to clubs, the board, one
// field not read), each line checked before it is stored.

#include <QString>
#include <QStringList>

namespace tally {

// The whole file in one transaction. A line that fails the check shows its box and asks
// whether to go on; No, like a line that cannot be stored, leaves the section as it was.
bool ImportCSVFile(int section, const QString& path);

// True when the line's fields may be stored; otherwise its error box was shown. Besides the
// 18 fields and 52 cards, four of each rank, each suit must hold every rank once.
bool ValidateCSVHandRecord(const QStringList& fields);

// A line without its double quotes, split at every comma; the empty line has no field.
QStringList CsvFields(const QString& line);

} // namespace tally
