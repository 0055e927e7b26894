#pragma once

#include "platform/Installable.h"

#include <QFont>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace tally {
class PrinterOutputFile;
}

namespace tally {

// The default printer as plain text goes to it: text is added page by page and the document
// goes to the printer when it is ended. Failures raise TmError (ErrorNumber::PrinterError, or
// the file's error when the output file cannot be written); a document for which the user
// took no file in place of a missing printer is dropped without one.
class TextPrinter : public Installable<TextPrinter> {
public:
    virtual ~TextPrinter() = default;
    virtual void setFont(const QFont& font) = 0;
    // Prints the text from the current line on; its line breaks start new lines.
    virtual void printText(const QString& text) = 0;
    virtual void newPage() = 0;
    virtual void endDocument() = 0;

    // Used while none is installed: the system's default printer, or a PDF file the user is
    // offered when none is installed.
    static TextPrinter& fallback();
};

// Plain text on a printer that `makePrinter` gives for each document, page by page; the
// fallback's is the default printer or a PDF file (DefaultPrinterOrPdfFile).
class PagedTextPrinter final : public TextPrinter {
public:
    using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
    explicit PagedTextPrinter(PrinterFactory makePrinter);
    ~PagedTextPrinter() override;

    void setFont(const QFont& font) override;
    void printText(const QString& text) override;
    void newPage() override;
    void endDocument() override;

private:
    // Whether the document has a printer to go to.
    bool begin();
    // Drops the document that failed, with its new file.
    void abandon();

    PrinterFactory m_makePrinter;
    QFont m_font;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<PrinterOutputFile> m_output; // the printer's file, when it writes one
    std::unique_ptr<QPainter> m_painter;
    bool m_declined = false;
    int m_y = 0;
};

} // namespace tally
