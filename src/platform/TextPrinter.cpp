#include "platform/TextPrinter.h"

#include "platform/Error.h"
#include "platform/PdfFileOffer.h"
#include "platform/PrinterOutputFile.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <memory>

namespace tally {

namespace {

[[noreturn]] void fail() {
    throw TmError(ErrorNumber::PrinterError, QStringLiteral("Printer error"),
                  QStringLiteral("TextPrinter"));
}

} // namespace

PagedTextPrinter::PagedTextPrinter(PrinterFactory makePrinter)
    : m_makePrinter(std::move(makePrinter)) {}

PagedTextPrinter::~PagedTextPrinter() = default;

void PagedTextPrinter::setFont(const QFont& font) {
    m_font = font;
    if (m_painter)
        m_painter->setFont(font);
}

void PagedTextPrinter::printText(const QString& text) {
    if (!begin())
        return;
    const QFontMetrics metrics(m_painter->font(), m_printer.get());
    const QRect page = m_painter->viewport();
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (m_y + metrics.height() > page.height())
            newPage();
        m_painter->drawText(0, m_y + metrics.ascent(), QString(line).remove(QLatin1Char('\r')));
        m_y += metrics.height();
    }
}

void PagedTextPrinter::newPage() {
    if (!begin())
        return;
    if (!m_printer->newPage()) {
        // The document is given up: its new file goes, and the old one stays.
        abandon();
        fail();
    }
    m_y = 0;
}

void PagedTextPrinter::endDocument() {
    const bool ended = !m_painter || m_painter->end();
    m_painter.reset();
    m_declined = false;
    m_y = 0;
    // The output file goes before its printer.
    const std::unique_ptr<QPrinter> printer = std::move(m_printer);
    const std::unique_ptr<PrinterOutputFile> output = std::move(m_output);
    if (ended && output)
        output->commit();
    if (!ended)
        fail();
}

void PagedTextPrinter::abandon() {
    m_painter.reset();
    m_output.reset();
    m_printer.reset();
    m_y = 0;
}

bool PagedTextPrinter::begin() {
    if (m_painter)
        return true;
    if (m_declined)
        return false;
    m_printer = m_makePrinter();
    // The user took no file in place of a missing printer: nothing is printed, and that is no
    // error.
    if (!m_printer) {
        m_declined = true;
        return false;
    }
    m_output = std::make_unique<PrinterOutputFile>(*m_printer, QStringLiteral("TextPrinter"));
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get())) {
        abandon();
        fail();
    }
    m_painter->setFont(m_font);
    return true;
}

TextPrinter& TextPrinter::fallback() {
    static PagedTextPrinter system(
        [] { return DefaultPrinterOrPdfFile(QPrinter::ScreenResolution); });
    return system;
}

} // namespace tally
