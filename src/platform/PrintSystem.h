#pragma once

#include "platform/Installable.h"

#include <QPrinter>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace tally {

// The print system's own answers (CUPS, through Qt). Each may take as long as a print server
// does, so only PrintSystem asks them, each on a thread of its own; a question left unanswered
// is left to end by itself, so a server is shared with the threads that ask it.
class PrintServer {
public:
    virtual ~PrintServer() = default;
    virtual QStringList printerNames() const = 0;
    // The default printer's name; empty when there is none.
    virtual QString defaultPrinterName() const = 0;
    // A printer set up for the installed printer `name`; nullptr when none is of that name.
    virtual std::unique_ptr<QPrinter> printer(const QString& name,
                                              QPrinter::PrinterMode mode) const = 0;

    // The system's print server.
    static std::shared_ptr<const PrintServer> system();
};

// Every question the program puts to the print system. A print server that does not answer must
// never hold the window: each question is asked off the window's thread, which paints and runs
// its timers meanwhile, and is waited for at most `bound`. A question not answered by then is
// taken as the print system having nothing (no printers, no default printer, no printer of that
// name), and one line, naming the asker and the question, goes to `silence`.
class PrintSystem : public Installable<PrintSystem> {
public:
    static constexpr std::chrono::seconds kBound{5};
    using SilenceReport = std::function<void(const QString& line)>;

    PrintSystem(std::shared_ptr<const PrintServer> server, SilenceReport silence,
                std::chrono::milliseconds bound = kBound);

    // `asker` names, in the line of a question not answered, who asked ("Report").
    QStringList printerNames(const QString& asker) const;
    QString defaultPrinterName(const QString& asker) const;
    // Only PrintTarget sets printers up: a document goes to a printer through it.
    std::unique_ptr<QPrinter> printer(const QString& name, QPrinter::PrinterMode mode,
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
};

} // namespace tally
