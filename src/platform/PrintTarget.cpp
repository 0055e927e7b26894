#include "platform/PrintTarget.h"

#include "platform/Error.h"
#include "platform/PrintSystem.h"
#include "platform/SafeFileWrite.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <optional>

namespace tally {

namespace {

// The resolution of text drawn as on the screen; the PDF writer's own is the printer's best.
constexpr int kScreenDpi = 96;

} // namespace

class PrintTarget::Device {
public:
    virtual ~Device() = default;
    virtual QPagedPaintDevice& paintDevice() = 0;
    virtual int copiesToDraw() const = 0;
    // The painter has ended the document: puts it in place.
    virtual void putInPlace() = 0;
    // What the errors name: the printer, or the file.
    virtual QString name() const = 0;
};

// An installed printer: the document is written as a PDF document in memory, laid out on the
// printer's paper at its resolution, and handed to the print server whole once it has ended,
// off the window's thread and within the print system's bound. The server makes the copies.
class PrintTarget::PrinterDevice final : public PrintTarget::Device {
public:
    PrinterDevice(const PrintDestination& destination, const DocumentSetup& setup,
                  const QString& source)
        : m_name(destination.name), m_source(source), m_title(setup.title),
          m_copies(std::max(1, destination.copies)) {
        const std::optional<PrinterPage> printer = PrintSystem::current().printer(
            m_name,
            setup.resolution == PrintResolution::High ? QPrinter::HighResolution
                                                      : QPrinter::ScreenResolution,
            source);
        if (!printer)
            throw TmError(ErrorNumber::NoDefaultPrinter,
                          QStringLiteral("The printer \"%1\" is not available").arg(m_name),
                          source);
        m_buffer.open(QIODevice::WriteOnly);
        m_writer = std::make_unique<QPdfWriter>(&m_buffer);
        m_writer->setResolution(setup.resolution == PrintResolution::Screen ? kScreenDpi
                                                                            : printer->resolution);
        m_writer->setPageLayout(setup.layout ? *setup.layout : printer->layout);
        m_writer->setTitle(setup.title);
    }

    QPagedPaintDevice& paintDevice() override { return *m_writer; }
    int copiesToDraw() const override { return 1; }
    void putInPlace() override {
        m_writer.reset();
        m_buffer.close();
        PrintSystem::current().printDocument(m_name, m_buffer.data(), m_title, m_copies, m_source);
    }
    QString name() const override { return m_name; }

private:
    const QString m_name;
    const QString m_source;
    const QString m_title;
    const int m_copies;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
};

// A PDF file, written beside its target and renamed over it once whole.
class PrintTarget::PdfFileDevice final : public PrintTarget::Device {
public:
    PdfFileDevice(const PrintDestination& destination, const DocumentSetup& setup,
                  const QString& source)
        : m_source(source), m_beside(destination.name, source),
          m_copies(std::max(1, destination.copies)),
          m_writer(std::make_unique<QPdfWriter>(&m_beside.device())) {
        if (setup.resolution == PrintResolution::Screen)
            m_writer->setResolution(kScreenDpi);
        if (setup.layout)
            m_writer->setPageLayout(*setup.layout);
        m_writer->setTitle(setup.title);
    }

    QPagedPaintDevice& paintDevice() override { return *m_writer; }
    int copiesToDraw() const override { return m_copies; }
    void putInPlace() override {
        m_writer.reset();
        // The PDF writer reports no failed write: a document cut short (a full disk) must not
        // replace the old file.
        if (const QString failure = m_beside.writeFailure(); !failure.isEmpty())
            throw TmError(ErrorNumber::PathFileAccess,
                          QStringLiteral("Cannot write %1: the document was cut short (%2)")
                              .arg(m_beside.target(), failure),
                          m_source);
        m_beside.commit();
    }
    QString name() const override { return m_beside.target(); }

private:
    const QString m_source;
    FileBesideTarget m_beside;
    const int m_copies;
    std::unique_ptr<QPdfWriter> m_writer; // on the new file beside the target
};

PrintTarget::PrintTarget(const PrintDestination& destination, const DocumentSetup& setup,
                         const QString& source)
    : m_source(source) {
    if (destination.isPdfFile()) {
        if (destination.name.isEmpty())
            throw TmError(ErrorNumber::PrinterError,
                          QStringLiteral("The PDF printer has no output file"), source);
        m_device = std::make_unique<PdfFileDevice>(destination, setup, source);
    } else {
        m_device = std::make_unique<PrinterDevice>(destination, setup, source);
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&m_device->paintDevice()))
        throw TmError(ErrorNumber::PrinterError,
                      QStringLiteral("The printer \"%1\" cannot print").arg(m_device->name()),
                      source);
}

PrintTarget::~PrintTarget() {
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

QPainter& PrintTarget::painter() {
    return *m_painter;
}

QPagedPaintDevice& PrintTarget::device() {
    return m_device->paintDevice();
}

void PrintTarget::newPage() {
    if (!m_painter->isActive() || !m_device->paintDevice().newPage())
        throw TmError(
            ErrorNumber::PrinterError,
            QStringLiteral("The printer \"%1\" cannot start a new page").arg(m_device->name()),
            m_source);
}

int PrintTarget::copiesToDraw() const {
    return m_device->copiesToDraw();
}

void PrintTarget::finish() {
    if (!m_painter->end())
        throw TmError(ErrorNumber::PrinterError,
                      QStringLiteral("The printer \"%1\" could not finish the document")
                          .arg(m_device->name()),
                      m_source);
    m_device->putInPlace();
}

} // namespace tally
