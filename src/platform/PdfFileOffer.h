#pragma once

#include "platform/PrintTarget.h"

#include <QString>
#include <optional>

namespace tally {

// The printer a document goes to: the system's default printer; on a computer with none
// installed (or whose print system names none in time, PrintSystem.h), a PDF file, offered
// through the prompt service (a question, then the file to write). A name typed without an
// extension gets ".pdf" (WithDefaultExtension); when that completed name is a file already,
// replacing it is asked first. None when there is no printer and the user took no file (or kept
// the file that was there). Its words are asked of the application's translators under the
// context "PdfFileOffer", which give them in the director's language; without one they are
// English.
std::optional<PrintDestination> DefaultPrinterOrPdfFile();

// The PDF file to print to, asked through the prompt service (starting at `startFile` when it
// names one) and completed as above; empty when the user took none.
QString AskForPdfFile(const QString& startFile);

} // namespace tally
