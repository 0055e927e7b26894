#include "platform/PdfFileOffer.h"

#include "platform/PromptService.h"

#include <QPrinterInfo>

namespace tally {

std::unique_ptr<QPrinter> DefaultPrinterOrPdfFile(QPrinter::PrinterMode mode) {
    const QPrinterInfo installed = QPrinterInfo::defaultPrinter();
    if (!installed.isNull())
        return std::make_unique<QPrinter>(installed, mode);
    if (MsgBox(QStringLiteral("No printer is installed. Print to a PDF file instead?"),
               PromptButtons::YesNo, PromptIcon::Question) != PromptResult::Yes)
        return nullptr;
    FileRequest request;
    request.caption = QStringLiteral("Print to a PDF file");
    request.filter = QStringLiteral("PDF file|*.pdf");
    request.mustExist = false;
    const QString path = PromptService::current().saveFile(request);
    if (path.isEmpty())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(mode);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return printer;
}

} // namespace tally
