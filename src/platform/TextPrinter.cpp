#include "platform/TextPrinter.h"

#include "platform/Error.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>

namespace tally {

namespace {

// The system's default printer, one document open from the first text to endDocument.
class SystemTextPrinter final : public TextPrinter {
public:
    void setFont(const QFont& font) override {
        m_font = font;
        if (m_painter)
            m_painter->setFont(font);
    }

    void printText(const QString& text) override {
        begin();
        const QFontMetrics metrics(m_painter->font(), m_printer.get());
        const QRect page = m_painter->viewport();
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (m_y + metrics.height() > page.height()) {
                newPage();
            }
            m_painter->drawText(0, m_y + metrics.ascent(), QString(line).remove(QLatin1Char('\r')));
            m_y += metrics.height();
        }
    }

    void newPage() override {
        begin();
        if (!m_printer->newPage())
            fail();
        m_y = 0;
    }

    void endDocument() override {
        if (m_painter && !m_painter->end())
            fail();
        m_painter.reset();
        m_printer.reset();
        m_y = 0;
    }

private:
    void begin() {
        if (m_painter)
            return;
        if (QPrinterInfo::defaultPrinter().isNull())
            throw TmError(ErrorNumber::PrinterError, QStringLiteral("No default printer"),
                          QStringLiteral("TextPrinter"));
        m_printer = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter());
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_printer.get())) {
            m_painter.reset();
            m_printer.reset();
            fail();
        }
        m_painter->setFont(m_font);
    }

    [[noreturn]] static void fail() {
        throw TmError(ErrorNumber::PrinterError, QStringLiteral("Printer error"),
                      QStringLiteral("TextPrinter"));
    }

    QFont m_font;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    int m_y = 0;
};

} // namespace

TextPrinter& TextPrinter::fallback() {
    static SystemTextPrinter system;
    return system;
}

} // namespace tally
