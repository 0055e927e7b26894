/*
 * Lays plain text out line by line on a PrintTarget that is made only when something is first
 * printed. begin() opens it, or remembers that the user declined, so the choice is asked for once
 * per document. m_y carries the top of the next line from one call to the next, and endDocument()
 * clears all of this for the next document.
 */
#include "platform/TextPrinter.h"

#include "platform/Error.h"
#include "platform/PdfFileOffer.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <memory>

namespace tally {

namespace {

const QString kSource = QStringLiteral("TextPrinter");

} // namespace

PagedTextPrinter::PagedTextPrinter(DestinationChoice choose) : m_choose(std::move(choose)) {}

PagedTextPrinter::~PagedTextPrinter() = default;

void PagedTextPrinter::setFont(const QFont& font) {
    // Kept for documents not yet begun too: begin() hands it to each new painter.
    m_font = font;
    if (m_target)
        m_target->painter().setFont(font);
}

void PagedTextPrinter::printText(const QString& text) {
    if (!begin())
        return;
    QPainter& painter = m_target->painter();
    // Measured against the target's device, so that line heights are in the units the page is
    // drawn in.
    const QFontMetrics metrics(painter.font(), &m_target->device());
    const QRect page = painter.viewport();
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (m_y + metrics.height() > page.height())
            newPage();
        painter.drawText(0, m_y + metrics.ascent(), QString(line).remove(QLatin1Char('\r')));
        m_y += metrics.height();
    }
}

void PagedTextPrinter::newPage() {
    if (!begin())
        return;
    try {
        m_target->newPage();
    } catch (const TmError&) {
        // The document is given up: its new file goes, and the old one stays.
        abandon();
        // This also takes printText() out of its loop, whose painter went with the target.
        throw;
    }
    m_y = 0;
}

void PagedTextPrinter::endDocument() {
    // Taken out of the member first, so the next document starts afresh even if finish() throws.
    const std::unique_ptr<PrintTarget> target = std::move(m_target);
    m_declined = false;
    m_y = 0;
    if (target)
        target->finish();
}

void PagedTextPrinter::abandon() {
    m_target.reset();
    m_y = 0;
}

bool PagedTextPrinter::begin() {
    if (m_target)
        return true;
    if (m_declined)
        return false;
    const std::optional<PrintDestination> destination = m_choose();
    // The user took no file in place of a missing printer: nothing is printed, and that is no
    // error.
    if (!destination) {
        m_declined = true;
        return false;
    }
    DocumentSetup setup;
    setup.resolution = PrintResolution::Screen;
    m_target = std::make_unique<PrintTarget>(*destination, setup, kSource);
    m_target->painter().setFont(m_font);
    return true;
}

TextPrinter& TextPrinter::fallback() {
    static PagedTextPrinter system([] { return DefaultPrinterOrPdfFile(); });
    return system;
}

} // namespace tally
