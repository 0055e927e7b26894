#include "reports/CurrentPrinter.h"

#include "platform/ProcessState.h"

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

} // namespace tally
