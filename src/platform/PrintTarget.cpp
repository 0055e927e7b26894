#include "platform/PrintTarget.h"

#include "platform/Error.h"
#include "platform/PrintSystem.h"
#include "platform/SafeFileWrite.h"

#include <QFile>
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
    // The document is given up before its end.
    virtual void abandon() {}
    // What the errors name: the printer, or the file.
    virtual QString name() const = 0;
};

// An installed printer, set up by the print system.
class PrintTarget::PrinterDevice final : public PrintTarget::Device {
public:
    PrinterDevice(const PrintDestination& destination, const DocumentSetup& setup,
                  const QString& source)
        : m_name(destination.name),
          m_printer(PrintSystem::current().printer(destination.name,
                                                   setup.resolution == PrintResolution::High
                                                       ? QPrinter::HighResolution
                                                       : QPrinter::ScreenResolution,
                                                   source)) {
        if (!m_printer)
            throw TmError(ErrorNumber::NoDefaultPrinter,
                          QStringLiteral("The printer \"%1\" is not available").arg(m_name),
                          source);
        if (setup.layout)
            m_printer->setPageLayout(*setup.layout);
        m_printer->setDocName(setup.title);
        m_printer->setCopyCount(std::max(1, destination.copies));
    }

    QPagedPaintDevice& paintDevice() override { return *m_printer; }
    int copiesToDraw() const override {
        return m_printer->supportsMultipleCopies() ? 1 : std::max(1, m_printer->copyCount());
    }
    void putInPlace() override {}
    void abandon() override { m_printer->abort(); }
    QString name() const override { return m_name; }

private:
    const QString m_name;
    const std::unique_ptr<QPrinter> m_printer;
};

// A PDF file, written beside its target and renamed over it once whole.
class PrintTarget::PdfFileDevice final : public PrintTarget::Device {
public:
    PdfFileDevice(const PrintDestination& destination, const DocumentSetup& setup,
                  const QString& source)
        : m_source(source), m_beside(destination.name, source), m_file(m_beside.path()),
          m_copies(std::max(1, destination.copies)) {
        // Unbuffered, so that a short write (a full disk, a size limit) shows at once, in the
        // write that made it.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw TmError(
                ErrorNumber::PathFileAccess,
                QStringLiteral("Cannot write %1: %2").arg(destination.name, m_file.errorString()),
                source);
        m_kept.emplace(m_file);
        m_writer = std::make_unique<QPdfWriter>(&*m_kept);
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
        m_file.close();
        const QString failure = !m_kept->failure().isEmpty()             ? m_kept->failure()
                                : m_file.error() != QFileDevice::NoError ? m_file.errorString()
                                                                         : QString();
        if (!failure.isEmpty())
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
    QFile m_file;
    std::optional<KeptFailureDevice> m_kept; // the PDF writer's device, over the file
    const int m_copies;
    std::unique_ptr<QPdfWriter> m_writer;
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
    if (m_painter && m_painter->isActive()) {
        m_device->abandon();
        m_painter->end();
    }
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
