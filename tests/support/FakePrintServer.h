#pragma once

// A print server for tests: one that answers at once, as scripted, or one that gives no answer
// until the test lets it, as a print server that hangs. A document handed to a printer of one
// that answers goes to the PDF file "<folder>/<name>.pdf", or, for one made to, to the system's
// own print server, so that the job takes the real road while the questions are scripted.

#include "platform/PrintSystem.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QPageLayout>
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
    // Installed printers `names`, whose jobs go to the system's print server.
    static std::shared_ptr<FakePrintServer> answeringWithSystemJobs(QStringList names) {
        auto server =
            std::shared_ptr<FakePrintServer>(new FakePrintServer(std::move(names), {}, {}, false));
        server->m_systemJobs = true;
        return server;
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
    std::optional<tally::PrinterPage> printer(const QString& name,
                                              QPrinter::PrinterMode mode) const override {
        answerWhenLet();
        if (!m_names.contains(name))
            return std::nullopt;
        return tally::PrinterPage{QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                              QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter),
                                  mode == QPrinter::HighResolution ? 600 : 96};
    }
    QString printDocument(const QString& name, const QByteArray& pdf, const QString& title,
                          int copies, const QDeadlineTimer& deadline) const override {
        if (m_systemJobs)
            return tally::PrintServer::system()->printDocument(name, pdf, title, copies, deadline);
        answerWhenLet();
        if (!m_names.contains(name))
            return QStringLiteral("no printer \"%1\"").arg(name);
        QFile file(m_folder + QStringLiteral("/") + name + QStringLiteral(".pdf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return file.errorString();
        m_copies = copies;
        return {};
    }

    // The copies asked for with the last document taken.
    int copies() const { return m_copies; }
    // How many questions and documents reached the server.
    int asked() const { return m_asked; }

private:
    FakePrintServer(QStringList names, QString defaultName, QString folder, bool silent)
        : m_names(std::move(names)), m_defaultName(std::move(defaultName)),
          m_folder(std::move(folder)), m_released(m_release.get_future().share()) {
        if (!silent)
            release();
    }

    void answerWhenLet() const {
        ++m_asked;
        const std::shared_future<void> released = m_released;
        released.wait();
    }

    const QStringList m_names;
    const QString m_defaultName;
    const QString m_folder;
    std::promise<void> m_release;
    std::atomic<bool> m_releasedOnce{false};
    const std::shared_future<void> m_released;
    bool m_systemJobs = false;
    mutable std::atomic<int> m_copies{0};
    mutable std::atomic<int> m_asked{0};
};

// A print system on `server` that waits `bound` for an answer (and for a job to be taken) and
// keeps the lines of the questions left unanswered and of the jobs not taken; the server's held
// questions end with it.
class FakePrintSystem {
public:
    FakePrintSystem(std::shared_ptr<FakePrintServer> server, std::chrono::milliseconds bound)
        : m_server(std::move(server)),
          m_system(
              m_server, [this](const QString& line) { m_lines << line; }, bound, bound),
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
