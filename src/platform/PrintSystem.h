#pragma once

#include "platform/Installable.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QPageLayout>
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tally {

// What a document for an installed printer is drawn for: the printer's paper, with its margins,
// and its resolution.
struct PrinterPage {
    QPageLayout layout;
    int resolution = 0;
};

// The print system's own answers (CUPS, through Qt). Each may take as long as a print server
// does, so only PrintSystem asks them, each on a thread of its own; a question left unanswered
// is left to end by itself, so a server is shared with the threads that ask it.
class PrintServer {
public:
    virtual ~PrintServer() = default;
    virtual QStringList printerNames() const = 0;
    // The default printer's name; empty when there is none.
    virtual QString defaultPrinterName() const = 0;
    // The page of the installed printer `name` in `mode`; nullopt when none is of that name.
    virtual std::optional<PrinterPage> printer(const QString& name,
                                               QPrinter::PrinterMode mode) const = 0;
    // Hands the finished PDF document `pdf` to the queue of the installed printer `name` as the
    // job `title`, `copies` of it made by the print system. Empty when the server took the job;
    // otherwise why it did not. Gives up, saying so, once `deadline` has passed: a job cut off
    // is not printed.
    virtual QString printDocument(const QString& name, const QByteArray& pdf, const QString& title,
                                  int copies, const QDeadlineTimer& deadline) const = 0;

    // The system's print server.
    static std::shared_ptr<const PrintServer> system();
};

// Every question the program puts to the print system. A print server that does not answer must
// never hold the window: each question is asked off the window's thread, which paints and runs
// its timers meanwhile, and is waited for at most `bound`. A question not answered by then is
// taken as the print system having nothing (no printers, no default printer, no printer of that
// name), and one line, naming the asker and the question, goes to `silence`. Once a close of
// the program is waiting, no further question is asked: each is taken as unanswered at once.
// A document for a printer is handed over the same way, within `jobBound`; a job the server
// refuses or does not take in time goes to `silence` and raises PrinterError.
class PrintSystem : public Installable<PrintSystem> {
public:
    static constexpr std::chrono::seconds kBound{5};
    // A whole document crosses to the server: longer than a question, still far below the
    // minute the print library would wait by itself.
    static constexpr std::chrono::seconds kJobBound{20};
    using SilenceReport = std::function<void(const QString& line)>;

    PrintSystem(std::shared_ptr<const PrintServer> server, SilenceReport silence,
                std::chrono::milliseconds bound = kBound,
                std::chrono::milliseconds jobBound = kJobBound);

    // `asker` names, in the line of a question not answered, who asked ("Report").
    QStringList printerNames(const QString& asker) const;
    QString defaultPrinterName(const QString& asker) const;
    // Only PrintTarget asks about a printer: a document goes to a printer through it.
    std::optional<PrinterPage> printer(const QString& name, QPrinter::PrinterMode mode,
                                       const QString& asker) const;
    // Only PrintTarget prints: hands the finished PDF document to the printer `name` (see
    // PrintServer::printDocument). Raises PrinterError, naming the printer, the job and why,
    // when the server refuses the job or does not take it within the job bound.
    void printDocument(const QString& name, const QByteArray& pdf, const QString& title, int copies,
                       const QString& asker) const;

    // Used while none is installed: the system's print server, the lines to standard error. The
    // program installs one that writes them to its error log.
    static PrintSystem& fallback();

private:
    template <typename Result>
    Result ask(const QString& asker, const QString& question, const QString& takenAs,
               std::function<Result(const PrintServer&)> call) const;

    const std::shared_ptr<const PrintServer> m_server;
    const SilenceReport m_silence;
    const std::chrono::milliseconds m_bound;
    const std::chrono::milliseconds m_jobBound;
};

} // namespace tally
