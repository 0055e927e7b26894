#include "platform/PrinterOutputFile.h"

#include "platform/Error.h"

#include <QFile>
#include <QPrinter>

namespace tally {

namespace {

// Whether the PDF file ends as a whole document does, with its end-of-file mark.
bool endsAsPdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 32 || !file.seek(file.size() - 32))
        return false;
    return file.read(32).trimmed().endsWith("%%EOF");
}

} // namespace

PrinterOutputFile::PrinterOutputFile(QPrinter& printer, const QString& source)
    : m_printer(printer), m_source(source) {
    if (printer.outputFileName().isEmpty())
        return;
    m_file.emplace(printer.outputFileName(), source);
    printer.setOutputFileName(m_file->path());
}

PrinterOutputFile::~PrinterOutputFile() {
    if (m_file)
        m_printer.setOutputFileName(m_file->target());
}

void PrinterOutputFile::commit() {
    if (!m_file)
        return;
    // The PDF engine reports no failed write: a document cut short (a full disk) ends without
    // the mark of a whole PDF, and must not replace the old file.
    if (m_printer.outputFormat() == QPrinter::PdfFormat && !endsAsPdf(m_file->path()))
        throw TmError(ErrorNumber::PathFileAccess,
                      QStringLiteral("Cannot write %1: the document was cut short (is the disk "
                                     "full?)")
                          .arg(m_file->target()),
                      m_source);
    m_file->commit();
}

} // namespace tally
