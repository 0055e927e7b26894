#pragma once

// A print server for tests: one that answers at once, as scripted, or one that gives no answer
// until the test lets it, as a print server that hangs.

#include "platform/PrintSystem.h"

#include <QPrinter>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace tmtest {

class FakePrintServer final : public tally::PrintServer {
public:
    // Installed printers `names`, the default among them (none when empty); a printer prints to
    // the PDF file "<folder>/<name>.pdf", so that what went to which printer can be seen.
    static std::shared_ptr<FakePrintServer> answering(QStringList names, QString defaultName,
                                                      QString folder) {
        return std::shared_ptr<FakePrintServer>(new FakePrintServer(
            std::move(names), std::move(defaultName), std::move(folder), false));
    }
    // Answers nothing until release(), then that there is no printer.
    static std::shared_ptr<FakePrintServer> silent() {
        return std::shared_ptr<FakePrintServer>(new FakePrintServer({}, {}, {}, true));
    }

    // Ends the questions a silent server holds.
    void release() {
        if (!m_releasedOnce.exchange(true))
            m_release.set_value();
    }

    QStringList printerNames() const override {
        answerWhenLet();
        return m_names;
    }
    QString defaultPrinterName() const override {
        answerWhenLet();
        return m_defaultName;
    }
    std::unique_ptr<QPrinter> printer(const QString& name,
                                      QPrinter::PrinterMode mode) const override {
        answerWhenLet();
        return m_names.contains(name) ? printerTo(name, mode) : nullptr;
    }

private:
    FakePrintServer(QStringList names, QString defaultName, QString folder, bool silent)
        : m_names(std::move(names)), m_defaultName(std::move(defaultName)),
          m_folder(std::move(folder)), m_released(m_release.get_future().share()) {
        if (!silent)
            release();
    }

    void answerWhenLet() const {
        const std::shared_future<void> released = m_released;
        released.wait();
    }
    std::unique_ptr<QPrinter> printerTo(const QString& name, QPrinter::PrinterMode mode) const {
        auto printer = std::make_unique<QPrinter>(mode);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_folder + QStringLiteral("/") + name + QStringLiteral(".pdf"));
        return printer;
    }

    const QStringList m_names;
    const QString m_defaultName;
    const QString m_folder;
    std::promise<void> m_release;
    std::atomic<bool> m_releasedOnce{false};
    const std::shared_future<void> m_released;
};

// A print system on `server` that waits `bound` for an answer and keeps the lines of the
// questions left unanswered; the server's held questions end with it.
class FakePrintSystem {
public:
    FakePrintSystem(std::shared_ptr<FakePrintServer> server, std::chrono::milliseconds bound)
        : m_server(std::move(server)),
          m_system(
              m_server, [this](const QString& line) { m_lines << line; }, bound),
          m_installed(m_system) {}
    ~FakePrintSystem() { m_server->release(); }
    FakePrintSystem(const FakePrintSystem&) = delete;
    FakePrintSystem& operator=(const FakePrintSystem&) = delete;

    const QStringList& unansweredLines() const { return m_lines; }
    FakePrintServer& server() { return *m_server; }

private:
    const std::shared_ptr<FakePrintServer> m_server;
    QStringList m_lines;
    tally::PrintSystem m_system;
    const tally::PrintSystem::ScopedInstall m_installed;
};

} // namespace tmtest
