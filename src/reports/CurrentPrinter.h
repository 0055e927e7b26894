#pragma once

class QPrinter;

namespace tally {

// The program's current printer: the system's default printer until a printer dialog chooses
// another. One for the whole process; reports printed later go to it.
QPrinter& CurrentPrinter();

} // namespace tally
