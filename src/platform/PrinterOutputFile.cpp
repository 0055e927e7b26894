#include "platform/PrinterOutputFile.h"

#include <QPrinter>

namespace tally {

PrinterOutputFile::PrinterOutputFile(QPrinter& printer, const QString& source)
    : m_printer(printer) {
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
    if (m_file)
        m_file->commit();
}

} // namespace tally
