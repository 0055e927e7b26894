/*
 * Holds one process-wide print destination, chosen from the system on first use and kept until it
 * is replaced or reset, and applies it to reports.
 */
#include "reports/CurrentPrinter.h"

#include "platform/PrintSystem.h"
#include "platform/PrintTarget.h"
#include "platform/ProcessState.h"
#include "reports/Report.h"

#include <optional>

namespace tally {

namespace {

// A local static is built on first use, so the slot is ready whichever static object asks for it
// first.
std::optional<PrintDestination>& slot() {
    static std::optional<PrintDestination> printer;
    return printer;
}

// Emptying the slot makes the next CurrentPrinter call ask the system again.
const ProcessState::Registration kReset([] { slot().reset(); });

PrintDestination systemChoice() {
    const QString asker = QStringLiteral("Current printer");
    const QString byDefault = PrintSystem::current().defaultPrinterName(asker);
    if (!byDefault.isEmpty())
        return PrintDestination::printer(byDefault);
    const QStringList installed = PrintSystem::current().printerNames(asker);
    if (!installed.isEmpty())
        return PrintDestination::printer(installed.first());
    return PrintDestination::pdfFile({});
}

} // namespace

// Callers can assign through the reference to change the printer, but must not hold it across a
// reset, which destroys the value.
PrintDestination& CurrentPrinter() {
    std::optional<PrintDestination>& printer = slot();
    if (!printer)
        printer = systemChoice();
    return *printer;
}

void SelectCurrentPrinter(Report& report) {
    const PrintDestination& printer = CurrentPrinter();
    if (printer.isPdfFile())
        report.selectPrinter(QStringLiteral("PDF"), {}, printer.name);
    else
        report.selectPrinter(QStringLiteral("CUPS"), printer.name, {});
}

} // namespace tally
