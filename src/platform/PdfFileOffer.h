#pragma once

#include <QPrinter>
#include <memory>

namespace tally {

// The printer a document goes to: the system's default printer; on a computer with none
// installed (or whose print system names none in time, PrintSystem.h), a PDF file, offered
// through the prompt service (a question, then the file to write). A name typed without an
// extension gets ".pdf" (WithDefaultExtension); when that completed name is a file already,
// replacing it is asked first. nullptr when there is no printer and the user took no file (or
// kept the file that was there).
std::unique_ptr<QPrinter> DefaultPrinterOrPdfFile(QPrinter::PrinterMode mode);

// The PDF file to print to, asked through the prompt service (starting at `startFile` when it
// names one) and completed as above; empty when the user took none.
QString AskForPdfFile(const QString& startFile);

// Points `printer` at the PDF file `path`; the file is written only through PrinterOutputFile,
// beside its target and renamed over it, never by the printer on its own.
void PrintToPdfFile(QPrinter& printer, const QString& path);
// Points `printer` at the installed printer `name`, dropping a PDF file an earlier choice left on
// it: otherwise the next document would replace that file instead of being printed.
void PrintToInstalledPrinter(QPrinter& printer, const QString& name);

} // namespace tally
