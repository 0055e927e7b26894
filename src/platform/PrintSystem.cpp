/*
 * Keeps a slow print server from holding up its caller for longer than a set bound. The three
 * questions share ask, which turns silence into an empty value and a reported line, so a caller
 * cannot tell a silent server from one with nothing to offer. A print job takes its own path and
 * throws instead, since a document that was not taken must not look printed. The work itself runs
 * in a PrintServer on another thread, and the members of PrintSystem stay fixed after
 * construction.
 */
#include "platform/PrintSystem.h"

#include "platform/Error.h"
#include "platform/LongStep.h"
#include "platform/PrintJob.h"
#include "platform/WindowWait.h"

#include <QPrinterInfo>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace tally {

namespace {

// The system's print server through Qt, which asks CUPS.
class QtPrintServer final : public PrintServer {
public:
    QStringList printerNames() const override { return QPrinterInfo::availablePrinterNames(); }

    QString defaultPrinterName() const override { return QPrinterInfo::defaultPrinterName(); }

    std::optional<PrinterPage> printer(const QString& name,
                                       QPrinter::PrinterMode mode) const override {
        // Setting a printer up asks the print system about it too, so it is done here as well.
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull())
            return std::nullopt;
        // The QPrinter lives and dies on the asking thread; only its layout and resolution are
        // handed back.
        const QPrinter printer(info, mode);
        return PrinterPage{printer.pageLayout(), printer.resolution()};
    }

    QString printDocument(const QString& name, const QByteArray& pdf, const QString& title,
                          int copies, const QDeadlineTimer& deadline) const override {
        return SubmitPrintJob(name, pdf, title, copies, deadline);
    }
};

// 5000 ms reads "5 s", while 1500 ms stays "1500 ms", so no fraction is lost.
QString boundText(std::chrono::milliseconds bound) {
    if (bound.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(bound.count() / 1000);
    return QStringLiteral("%1 ms").arg(bound.count());
}

} // namespace

std::shared_ptr<const PrintServer> PrintServer::system() {
    static const auto server = std::make_shared<const QtPrintServer>();
    return server;
}

// Server and silence must both be set: neither is checked before it is used.
PrintSystem::PrintSystem(std::shared_ptr<const PrintServer> server, SilenceReport silence,
                         std::chrono::milliseconds bound, std::chrono::milliseconds jobBound)
    : m_server(std::move(server)), m_silence(std::move(silence)), m_bound(bound),
      m_jobBound(jobBound) {}

// Result's default value has to mean "nothing there", and takenAs has to put that same meaning
// into words for the report.
template <typename Result>
Result PrintSystem::ask(const QString& asker, const QString& question, const QString& takenAs,
                        std::function<Result(const PrintServer&)> call) const {
    // The program is to close once the step under way ends: a question asked now would only
    // hold the close back.
    if (LongStep::closeWaiting()) {
        m_silence(QStringLiteral("%1: the print system was not asked for its %2, as the program "
                                 "is closing; taken as %3")
                      .arg(asker, question, takenAs));
        return Result{};
    }
    // The task owns its share of the server and the call itself, so a question that outlasts the
    // wait needs nothing of this object. A call passed in must likewise capture by value, as
    // printer() does with name and mode.
    std::optional<Result> answer = WindowWait::resultOffThread<Result>(
        WaitKind::PrinterList, m_bound,
        [server = m_server, call = std::move(call)] { return call(*server); });
    // For printer() the Result is an optional too: an outer value holding nullopt is a real
    // answer, "no such printer", and is returned without a report.
    if (answer)
        return std::move(*answer);
    m_silence(QStringLiteral("%1: the print system gave no %2 within %3; taken as %4")
                  .arg(asker, question, boundText(m_bound), takenAs));
    return Result{};
}

QStringList PrintSystem::printerNames(const QString& asker) const {
    return ask<QStringList>(asker, QStringLiteral("list of printers"),
                            QStringLiteral("none installed"),
                            [](const PrintServer& server) { return server.printerNames(); });
}

QString PrintSystem::defaultPrinterName(const QString& asker) const {
    return ask<QString>(asker, QStringLiteral("default printer"), QStringLiteral("none installed"),
                        [](const PrintServer& server) { return server.defaultPrinterName(); });
}

std::optional<PrinterPage> PrintSystem::printer(const QString& name, QPrinter::PrinterMode mode,
                                                const QString& asker) const {
    return ask<std::optional<PrinterPage>>(
        asker, QStringLiteral("answer about the printer \"%1\"").arg(name),
        QStringLiteral("not installed"),
        [name, mode](const PrintServer& server) { return server.printer(name, mode); });
}

void PrintSystem::printDocument(const QString& name, const QByteArray& pdf, const QString& title,
                                int copies, const QString& asker) const {
    // Counted from here, so that the print library gives up by itself, and its thread ends,
    // about when the window stops waiting for it.
    const QDeadlineTimer deadline(m_jobBound, Qt::PreciseTimer);
    // The deadline is a fixed point in time copied into the task, so a late start of the thread
    // shortens the job's time rather than extending it. Three outcomes come back: nullopt for no
    // answer in time, an empty string for a job taken, and text for a refusal.
    const std::optional<QString> refusal = WindowWait::resultOffThread<QString>(
        WaitKind::PrintJob, m_jobBound, [server = m_server, name, pdf, title, copies, deadline] {
            return server->printDocument(name, pdf, title, copies, deadline);
        });
    if (refusal && refusal->isEmpty())
        return;
    const QString why =
        refusal ? *refusal : QStringLiteral("no answer within %1").arg(boundText(m_jobBound));
    const QString document = title.isEmpty() ? QStringLiteral("the document")
                                             : QStringLiteral("the document \"%1\"").arg(title);
    const QString line = QStringLiteral("%1: the print server did not take %2 for the printer "
                                        "\"%3\" (%4); it is not printed")
                             .arg(asker, document, name, why);
    // Reported before the throw, so the line is kept even where a caller swallows the error.
    m_silence(line);
    throw TmError(ErrorNumber::PrinterError, line, asker);
}

PrintSystem& PrintSystem::fallback() {
    // Built on first use with the default bounds, 5 s for a question and 20 s for a job. The line
    // goes through "%s" because a printer name or title in it may contain a percent sign.
    static PrintSystem system(PrintServer::system(),
                              [](const QString& line) { qWarning("%s", qPrintable(line)); });
    return system;
}

} // namespace tally
