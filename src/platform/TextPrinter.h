#pragma once

#include "platform/Installable.h"

#include "platform/PrintTarget.h"

#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tally {

// The default printer as plain text goes to it: text is added page by page and the document
// goes to the printer when it is ended. Failures raise TmError, as a PrintTarget's do (the printer
// not available or failing, the file's error when the output file cannot be written); a document
// for which the user took no file in place of a missing printer is dropped without one.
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

// Plain text, page by page, on the destination `choose` gives for each document (none when the
// user took none); the fallback's is the default printer or a PDF file (DefaultPrinterOrPdfFile).
class PagedTextPrinter final : public TextPrinter {
public:
    using DestinationChoice = std::function<std::optional<PrintDestination>()>;
    explicit PagedTextPrinter(DestinationChoice choose);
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

    DestinationChoice m_choose;
    QFont m_font;
    std::unique_ptr<PrintTarget> m_target;
    bool m_declined = false;
    int m_y = 0;
};

} // namespace tally
