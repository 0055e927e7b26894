#pragma once

#include <QPageLayout>
#include <QString>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPainter;

namespace tally {

// Where a document is printed: an installed printer, by name, or a PDF file, by path; with the
// number of copies asked for.
struct PrintDestination {
    enum class Kind { Printer, PdfFile };
    Kind kind = Kind::Printer;
    QString name; // the printer's name, or the file's path (empty while none is named)
    int copies = 1;

    static PrintDestination printer(const QString& name, int copies = 1) {
        return {Kind::Printer, name, copies};
    }
    static PrintDestination pdfFile(const QString& path, int copies = 1) {
        return {Kind::PdfFile, path, copies};
    }
    bool isPdfFile() const { return kind == Kind::PdfFile; }
    friend bool operator==(const PrintDestination&, const PrintDestination&) = default;
};

// What a document is drawn at: text as on the screen, or drawings at the printer's best.
enum class PrintResolution { Screen, High };

// How a document is set up before its first page.
struct DocumentSetup {
    std::optional<QPageLayout> layout; // the device's own when none
    QString title;
    PrintResolution resolution = PrintResolution::High;
};

// One document on its way to its destination, from its first page to its end. Every document
// the program prints goes through here, and nothing here asks the print system on the calling
// thread: a printer is asked about by PrintSystem, off the window's thread and within its bound,
// and the document is drawn by a PDF writer, which asks the print system nothing (a PDF-format
// printer asks it for its default printer as it is made). A document for a printer is handed to
// the print server whole, through PrintSystem too, once it has ended. The PDF file is written
// through the gate of every file the program writes: a new file beside the target, renamed over
// it once the document has ended whole.
//
// Failures raise TmError naming the destination: NoDefaultPrinter for a printer the print system
// does not give (not installed, or no answer in time); the file's errors as WriteFileSafely's
// (FileInUse for a file the process has open, PathNotFound for a missing folder, PathFileAccess);
// PrinterError when the device cannot begin, start a page or end the document, or when the print
// server refuses the document or does not take it in time. A document not finished leaves no
// file and sends its printer nothing.
class PrintTarget {
public:
    PrintTarget(const PrintDestination& destination, const DocumentSetup& setup,
                const QString& source);
    ~PrintTarget();
    PrintTarget(const PrintTarget&) = delete;
    PrintTarget& operator=(const PrintTarget&) = delete;

    // The painter, begun on the first page.
    QPainter& painter();
    // The device drawn on (for font metrics and the page's size).
    QPagedPaintDevice& device();
    // Starts the next page; raises PrinterError when the device cannot.
    void newPage();
    // How many times the document must be drawn: once for a printer, whose print server makes the
    // copies, every copy for a PDF file.
    int copiesToDraw() const;
    // Ends the document and puts it in place: taken by the print server, or the whole file
    // renamed over its target. A PDF file cut short (a full disk) raises PathFileAccess, and the
    // old file stays; a document the print server does not take raises PrinterError.
    void finish();

private:
    class Device;
    class PrinterDevice;
    class PdfFileDevice;

    QString m_source;
    std::unique_ptr<Device> m_device;
    // Ends before its device goes.
    std::unique_ptr<QPainter> m_painter;
};

} // namespace tally
