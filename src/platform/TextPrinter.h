#pragma once

#include "platform/Installable.h"

#include <QFont>
#include <QString>

namespace tally {

// The default printer as plain text goes to it: text is added page by page and the document
// goes to the printer when it is ended. Failures raise TmError (ErrorNumber::PrinterError).
class TextPrinter : public Installable<TextPrinter> {
public:
    virtual ~TextPrinter() = default;
    virtual void setFont(const QFont& font) = 0;
    // Prints the text from the current line on; its line breaks start new lines.
    virtual void printText(const QString& text) = 0;
    virtual void newPage() = 0;
    virtual void endDocument() = 0;

    // Used while none is installed: the system's printer.
    static TextPrinter& fallback();
};

} // namespace tally
