#pragma once

#include "platform/Installable.h"

#include <optional>

class QWidget;

namespace tally {

// The printer dialog before printing: it sets up the current printer and gives the number of
// copies; tests install a scripted one.
class PrinterDialog : public Installable<PrinterDialog> {
public:
    virtual ~PrinterDialog() = default;
    // nullopt when the user cancelled.
    virtual std::optional<int> choose(QWidget* owner) = 0;

    // Used while none is installed: the system's printer dialog on the current printer.
    static PrinterDialog& fallback();
};

} // namespace tally
