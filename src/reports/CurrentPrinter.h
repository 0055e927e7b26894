#pragma once

namespace tally {

class Report;
struct PrintDestination;

// The program's current printer: the system's default printer, else the first one installed,
// else a PDF file not yet named, until a printer dialog chooses another. One for the whole
// process; reports printed later go to it.
PrintDestination& CurrentPrinter();

// Gives the report the current printer: a PDF file is written to its path, any other prints to
// the system printer of its name. A printer the report refuses raises TmError.
void SelectCurrentPrinter(Report& report);

} // namespace tally
