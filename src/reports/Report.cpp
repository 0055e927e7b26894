/*
 * Holds an open report's parameters, paper orientation and printer, and turns its data into
 * printed pages or an export file. A caller opens it with OpenReport, may call prepare() to drop
 * old values, then gives parameter values, and finally calls printOut() or exportTo(). Both work
 * from a HandRecordContent built at that moment, so the values have to be set before. Printing and
 * PDF export share print(), which draws the pages through a PrintTarget; the other formats are
 * made as bytes in memory and then written in one step.
 */
#include "reports/Report.h"

#include "platform/PdfFileOffer.h"
#include "platform/PrintSystem.h"
#include "platform/PrintTarget.h"
#include "platform/SafeFileWrite.h"
#include "reports/HandRecordContent.h"
#include "reports/PagePainter.h"
#include "reports/ReportDocuments.h"
#include "reports/ReportErrors.h"

#include <QPainter>
#include <functional>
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

// Goes by the stored type, not by whether a conversion would work: a double 3.0 or the text "3" is
// no whole number here.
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
        // Compared in 64 bits before any narrowing, so an unsigned 4294967295 is seen as too large
        // rather than as -1. 32767 fits, 32768 does not.
        const qlonglong number = value.toLongLong();
        return number >= std::numeric_limits<int16_t>::min() &&
               number <= std::numeric_limits<int16_t>::max();
    }
    case ParameterType::Boolean:
        return value.typeId() == QMetaType::Bool;
    }
    return false;
}

// Draws every page, `copies` times over, with the painter begun on the first page; `newPage`
// starts each page after it.
void paintPages(QPainter& painter, const HandRecordContent& content, int copies,
                const std::function<void()>& newPage) {
    // Declared outside both loops so that a new copy also starts on a new page: 2 copies of 3
    // pages call newPage 5 times, before each page but the very first.
    bool first = true;
    for (int copy = 0; copy < copies; ++copy)
        for (const ReportPage& page : content.pages) {
            if (!first)
                newPage();
            first = false;
            PaintHandRecordPage(painter, QRectF(painter.viewport()), content, page);
        }
}

} // namespace

ReportParameter::ReportParameter(ParameterDeclaration declaration)
    : m_declaration(std::move(declaration)) {}

void ReportParameter::addCurrentValue(const QVariant& value) {
    // Checked before m_current is touched, so a refused value leaves the earlier one in force.
    if (!fits(type(), value))
        throw TmError(ErrorNumber::TypeMismatch,
                      QStringLiteral("Type mismatch: parameter \"%1\" takes a %2 value, not \"%3\"")
                          .arg(name(), typeName(type()), value.toString()),
                      QStringLiteral("ReportParameter"));
    // Stored as int whatever whole-number type came in, the same type the layout parser gives an
    // integer default, so value() hands out one type.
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
    // as_const picks the const overload; without it this would call itself endlessly. Casting
    // const away is allowed since this object is not const here.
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
    // The same test addCurrentValue makes, done first so that a value that does not fit gives
    // false and not an exception.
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
    // Both checks come before the three assignments, so a refused printer leaves the earlier
    // selection in place. For the PDF driver the device is stored unchecked, as printing reads the
    // port instead.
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
    std::optional<PrintDestination> destination;
    // The driver is looked at first, since a PDF selection may carry a device name too. With
    // neither set, the choice falls to DefaultPrinterOrPdfFile().
    if (m_printerDriver == kPdfDriver) {
        destination = PrintDestination::pdfFile(m_printerPort);
    } else if (!m_printerDevice.isEmpty()) {
        destination = PrintDestination::printer(m_printerDevice);
    } else {
        destination = DefaultPrinterOrPdfFile();
        // No printer, and the user took no file in its place: nothing to print, and no error.
        if (!destination)
            return;
    }
    // Replaces whatever copies the destination came with, also those of a default printer.
    destination->copies = copies.value_or(1);
    print(*destination, *HandRecordContent::of(*this));
}

void Report::print(const PrintDestination& destination, const HandRecordContent& content) const {
    DocumentSetup setup;
    setup.layout = pageLayout();
    setup.title = content.captions.title;
    PrintTarget target(destination, setup, QStringLiteral("Report"));
    paintPages(target.painter(), content, target.copiesToDraw(), [&target] { target.newPage(); });
    // The try covers finish() alone: errors in setting up the target or drawing pass on unchanged.
    // Of those from finish(), a printer error on a real printer becomes PrintJobFailed, which
    // callers can tell apart yet still catch as TmError; a PDF file's error is rethrown as it is.
    try {
        target.finish();
    } catch (const TmError& error) {
        if (destination.isPdfFile() || error.number() != ErrorNumber::PrinterError)
            throw;
        throw PrintJobFailed(error);
    }
}

void Report::exportTo(ExportFormat format, const QString& path) const {
    // Built before the format is looked at, so data that cannot be read ends the export before the
    // file is touched.
    const auto content = HandRecordContent::of(*this);
    QByteArray bytes;
    switch (format) {
    case ExportFormat::Pdf:
        // The document as printed, to the file.
        print(PrintDestination::pdfFile(path), *content);
        return;
    case ExportFormat::Odt:
        bytes = HandRecordsOdt(*content);
        break;
    case ExportFormat::Html:
        bytes = HandRecordsHtml(*content).toUtf8();
        break;
    case ExportFormat::Xlsx:
        bytes = HandRecordsXlsx(*content);
        break;
    case ExportFormat::Text:
        bytes = HandRecordsText(*content).toUtf8();
        break;
    case ExportFormat::Csv:
        bytes = HandRecordsCsv(*content).toUtf8();
        break;
    }
    WriteFileSafely(path, bytes, QStringLiteral("Report"));
}

std::shared_ptr<Report> OpenReport(const QString& path) {
    return std::make_shared<Report>(ReportLayout::read(path), path);
}

} // namespace tally
