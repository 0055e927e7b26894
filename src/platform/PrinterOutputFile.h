#pragma once

#include "platform/SafeFileWrite.h"

#include <QString>
#include <optional>

class QPrinter;

namespace tally {

// A printer that writes to a file goes through the gate every file the program writes goes
// through: a file the process has open (the session, a store) is refused before anything is
// truncated, and the document goes to a new file beside the target, renamed over it once the
// document has ended. A printer without an output file is left alone.
class PrinterOutputFile {
public:
    // Raises FileInUse naming the file when the process holds the target, as WriteFileSafely.
    PrinterOutputFile(QPrinter& printer, const QString& source);
    // Points the printer back at its target; a document not committed leaves no file.
    ~PrinterOutputFile();
    PrinterOutputFile(const PrinterOutputFile&) = delete;
    PrinterOutputFile& operator=(const PrinterOutputFile&) = delete;

    // Puts the ended document in place; a PDF cut short raises PathFileAccess, and the old
    // file stays.
    void commit();

private:
    QPrinter& m_printer;
    QString m_source;
    std::optional<FileBesideTarget> m_file;
};

} // namespace tally
