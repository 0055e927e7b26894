#include "reports/Report.h"

#include "platform/PdfFileOffer.h"
#include "platform/PrintSystem.h"
#include "platform/PrinterOutputFile.h"
#include "platform/SafeFileWrite.h"
#include "reports/HandRecordContent.h"
#include "reports/PagePainter.h"
#include "reports/ReportDocuments.h"
#include "reports/ReportErrors.h"

#include <QIODevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <limits>
#include <memory>
#include <utility>

namespace tally {

namespace {

const QString kPdfDriver = QStringLiteral("PDF");

QString typeName(ParameterType type) {
    switch (type) {
    case ParameterType::Text:
        return QStringLiteral("text");
    case ParameterType::Integer:
        return QStringLiteral("integer");
    case ParameterType::Boolean:
        return QStringLiteral("Boolean");
    }
    return {};
}

bool isWholeNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

bool fits(ParameterType type, const QVariant& value) {
    switch (type) {
    case ParameterType::Text:
        return value.typeId() == QMetaType::QString;
    case ParameterType::Integer: {
        if (!isWholeNumber(value))
            return false;
        const qlonglong number = value.toLongLong();
        return number >= std::numeric_limits<int16_t>::min() &&
               number <= std::numeric_limits<int16_t>::max();
    }
    case ParameterType::Boolean:
        return value.typeId() == QMetaType::Bool;
    }
    return false;
}

// Draws every page, `copies` times over, on a device whose painter has begun.
template <typename Device>
void paintPages(Device& device, QPainter& painter, const HandRecordContent& content, int copies) {
    bool first = true;
    for (int copy = 0; copy < copies; ++copy)
        for (const ReportPage& page : content.pages) {
            if (!first && !device.newPage())
                throw TmError(ErrorNumber::PrinterError, QStringLiteral("Cannot start a new page"),
                              QStringLiteral("Report"));
            first = false;
            PaintHandRecordPage(painter, QRectF(painter.viewport()), content, page);
        }
}

} // namespace

ReportParameter::ReportParameter(ParameterDeclaration declaration)
    : m_declaration(std::move(declaration)) {}

void ReportParameter::addCurrentValue(const QVariant& value) {
    if (!fits(type(), value))
        throw TmError(ErrorNumber::TypeMismatch,
                      QStringLiteral("Type mismatch: parameter \"%1\" takes a %2 value, not \"%3\"")
                          .arg(name(), typeName(type()), value.toString()),
                      QStringLiteral("ReportParameter"));
    m_current = type() == ParameterType::Integer ? QVariant::fromValue<int>(value.toInt()) : value;
}

QVariant ReportParameter::value() const {
    return m_current ? *m_current : m_declaration.defaultValue;
}

Report::Report(ReportLayout layout, QString path)
    : m_layout(std::move(layout)), m_path(std::move(path)) {
    for (const ParameterDeclaration& declaration : m_layout.parameters)
        m_parameters.emplace_back(declaration);
}

void Report::prepare() {
    for (ReportParameter& parameter : m_parameters)
        parameter.clear();
}

const ReportParameter* Report::find(const QString& name) const {
    for (const ReportParameter& parameter : m_parameters)
        if (parameter.name().compare(name, Qt::CaseInsensitive) == 0)
            return &parameter;
    return nullptr;
}

ReportParameter* Report::find(const QString& name) {
    return const_cast<ReportParameter*>(std::as_const(*this).find(name));
}

ReportParameter& Report::parameterField(const QString& name) {
    if (ReportParameter* parameter = find(name))
        return *parameter;
    throw TmError(ErrorNumber::SubscriptOutOfRange,
                  QStringLiteral("The report %1 has no parameter \"%2\"").arg(m_path, name),
                  QStringLiteral("Report"));
}

bool Report::declares(const QString& name) const {
    return find(name) != nullptr;
}

bool Report::offerValue(const QString& name, const QVariant& value) {
    ReportParameter* parameter = find(name);
    if (!parameter || !fits(parameter->type(), value))
        return false;
    parameter->addCurrentValue(value);
    return true;
}

QVariant Report::valueOf(const QString& name) const {
    const ReportParameter* parameter = find(name);
    return parameter ? parameter->value() : QVariant();
}

void Report::setPaperOrientation(int orientation) {
    if (orientation < 0 || orientation > 2)
        throw TmError(ErrorNumber::InvalidPropertyValue,
                      QStringLiteral("Invalid paper orientation %1").arg(orientation),
                      QStringLiteral("Report"));
    m_paperOrientation = orientation;
}

QPageLayout Report::pageLayout() const {
    QPageLayout::Orientation orientation = m_layout.orientation;
    if (m_paperOrientation == 1)
        orientation = QPageLayout::Portrait;
    else if (m_paperOrientation == 2)
        orientation = QPageLayout::Landscape;
    return QPageLayout(m_layout.pageSize, orientation, m_layout.margins, QPageLayout::Millimeter);
}

void Report::selectPrinter(const QString& driver, const QString& device, const QString& port) {
    if (driver == kPdfDriver) {
        if (port.isEmpty())
            throw TmError(ErrorNumber::PrinterError,
                          QStringLiteral("The PDF printer has no output file"),
                          QStringLiteral("Report"));
    } else if (!PrintSystem::current().printerNames(QStringLiteral("Report")).contains(device)) {
        throw TmError(ErrorNumber::PrinterError,
                      QStringLiteral("The printer \"%1\" is not installed").arg(device),
                      QStringLiteral("Report"));
    }
    m_printerDriver = driver;
    m_printerDevice = device;
    m_printerPort = port;
}

void Report::printOut(std::optional<int> copies) {
    std::unique_ptr<QPrinter> printer;
    if (m_printerDriver == kPdfDriver) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        PrintToPdfFile(*printer, m_printerPort);
    } else if (!m_printerDevice.isEmpty()) {
        printer = PrintSystem::current().printer(m_printerDevice, QPrinter::HighResolution,
                                                 QStringLiteral("Report"));
    } else {
        printer = DefaultPrinterOrPdfFile(QPrinter::HighResolution);
        // No printer, and the user took no file in its place: nothing to print, and no error.
        if (!printer)
            return;
    }
    if (!printer)
        throw TmError(ErrorNumber::NoDefaultPrinter, QStringLiteral("No default printer"),
                      QStringLiteral("Report"));
    if (copies)
        printer->setCopyCount(*copies);
    render(*printer);
}

void Report::render(QPrinter& printer) const {
    printer.setPageLayout(pageLayout());
    // A printer that cannot make copies itself (a PDF file) gets every copy drawn.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const auto content = HandRecordContent::of(*this);
    const QString name =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    PrinterOutputFile output(printer, QStringLiteral("Report"));
    QPainter painter;
    if (!painter.begin(&printer))
        throw TmError(ErrorNumber::PrinterError,
                      QStringLiteral("The printer \"%1\" cannot print").arg(name),
                      QStringLiteral("Report"));
    paintPages(printer, painter, *content, copies);
    if (!painter.end())
        throw TmError(ErrorNumber::PrinterError,
                      QStringLiteral("The printer \"%1\" could not finish the document").arg(name),
                      QStringLiteral("Report"));
    output.commit();
}

void Report::exportTo(ExportFormat format, const QString& path) const {
    const auto content = HandRecordContent::of(*this);
    const auto write = [&](QIODevice& file) {
        switch (format) {
        case ExportFormat::Pdf: {
            QPdfWriter writer(&file);
            writer.setTitle(content->captions.title);
            writer.setPageLayout(pageLayout());
            QPainter painter;
            if (!painter.begin(&writer))
                throw TmError(ReportError::EngineError,
                              QStringLiteral("Cannot draw the PDF file %1").arg(path),
                              QStringLiteral("Report"));
            paintPages(writer, painter, *content, 1);
            painter.end();
            return;
        }
        case ExportFormat::Odt:
            file.write(HandRecordsOdt(*content));
            return;
        case ExportFormat::Html:
            file.write(HandRecordsHtml(*content).toUtf8());
            return;
        case ExportFormat::Xlsx:
            file.write(HandRecordsXlsx(*content));
            return;
        case ExportFormat::Text:
            file.write(HandRecordsText(*content).toUtf8());
            return;
        case ExportFormat::Csv:
            file.write(HandRecordsCsv(*content).toUtf8());
            return;
        }
    };
    WriteFileSafely(path, write, QStringLiteral("Report"));
}

std::shared_ptr<Report> OpenReport(const QString& path) {
    return std::make_shared<Report>(ReportLayout::read(path), path);
}

} // namespace tally
