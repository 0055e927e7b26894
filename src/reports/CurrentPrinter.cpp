#include "reports/CurrentPrinter.h"

#include "platform/ProcessState.h"
#include "reports/Report.h"

#include <QPrinter>
#include <QPrinterInfo>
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
    if (!printer)
        printer =
            std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    return *printer;
}

void SelectCurrentPrinter(Report& report) {
    const QPrinter& printer = CurrentPrinter();
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    report.selectPrinter(toFile ? QStringLiteral("PDF") : QStringLiteral("CUPS"),
                         printer.printerName(), printer.outputFileName());
}

} // namespace tally
