#pragma once

#include <QPrinter>
#include <memory>

namespace tally {

// The printer a document goes to: the system's default printer; on a computer with none
// installed, a PDF file, offered through the prompt service (a question, then the file to write).
// nullptr when there is no printer and the user took no file.
std::unique_ptr<QPrinter> DefaultPrinterOrPdfFile(QPrinter::PrinterMode mode);

} // namespace tally
