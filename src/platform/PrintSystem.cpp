#include "platform/PrintSystem.h"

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

    std::unique_ptr<QPrinter> printer(const QString& name,
                                      QPrinter::PrinterMode mode) const override {
        // Setting a printer up asks the print system about it too, so it is done here as well.
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull())
            return nullptr;
        return std::make_unique<QPrinter>(info, mode);
    }
};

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

PrintSystem::PrintSystem(std::shared_ptr<const PrintServer> server, SilenceReport silence,
                         std::chrono::milliseconds bound)
    : m_server(std::move(server)), m_silence(std::move(silence)), m_bound(bound) {}

template <typename Result>
Result PrintSystem::ask(const QString& asker, const QString& question, const QString& takenAs,
                        std::function<Result(const PrintServer&)> call) const {
    std::optional<Result> answer = WindowWait::resultOffThread<Result>(
        WaitKind::PrinterList, m_bound,
        [server = m_server, call = std::move(call)] { return call(*server); });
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

std::unique_ptr<QPrinter> PrintSystem::printer(const QString& name, QPrinter::PrinterMode mode,
                                               const QString& asker) const {
    return ask<std::unique_ptr<QPrinter>>(
        asker, QStringLiteral("answer about the printer \"%1\"").arg(name),
        QStringLiteral("not installed"),
        [name, mode](const PrintServer& server) { return server.printer(name, mode); });
}

PrintSystem& PrintSystem::fallback() {
    static PrintSystem system(PrintServer::system(),
                              [](const QString& line) { qWarning("%s", qPrintable(line)); });
    return system;
}

} // namespace tally
