#include "reports/CurrentPrinter.h"

#include "platform/PrintSystem.h"
#include "platform/ProcessState.h"
#include "reports/Report.h"

#include <QPrinter>
#include <memory>

namespace tally {

namespace {

std::unique_ptr<QPrinter>& slot() {
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

const ProcessState::Registration kReset([] { slot().reset(); });

} // namespace

QPrinter& CurrentPrinter() {
    std::unique_ptr<QPrinter>& printer = slot();
    if (printer)
        return *printer;
    printer = PrintSystem::current().defaultPrinter(QPrinter::HighResolution,
                                                    QStringLiteral("Current printer"));
    // Without a default printer, Qt's own choice: the first printer installed, else a PDF file.
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

void SelectCurrentPrinter(Report& report) {
    const QPrinter& printer = CurrentPrinter();
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    report.selectPrinter(toFile ? QStringLiteral("PDF") : QStringLiteral("CUPS"),
                         printer.printerName(), printer.outputFileName());
}

} // namespace tally
