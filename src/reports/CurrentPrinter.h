#pragma once

class QPrinter;

namespace tally {

class Report;

// The program's current printer: the system's default printer until a printer dialog chooses
// another. One for the whole process; reports printed later go to it.
QPrinter& CurrentPrinter();

// Gives the report the current printer: a PDF printer writes to its output file, any other prints
// to the system printer of its name. A printer the report refuses raises TmError.
void SelectCurrentPrinter(Report& report);

} // namespace tally
