#include "shell/CableTerminal.h"

#include "common/Texts.h"
#include "link/Detection.h"
#include "link/LinkPorts.h"
#include "platform/PromptService.h"
#include "platform/serial/SerialPort.h"
#include "shell/DialogLauncher.h"
#include "shell/MainLoop.h"

#include <QApplication>
#include <QWidget>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tally {

namespace {

constexpr int kDsrChanged = 4;
constexpr int kPollMs = 100;

class CableSearch final : public TerminalSearch {
public:
    bool detect(QString& version) override {
        QString name; // only the version is used
        return DetectTerminalOnCable(name, version);
    }
};

// The line as the device reports it; a port that is closed or not a serial device has none.
class DeviceCableLines final : public CableLines {
public:
    bool dsr() override {
        SerialPort& port = LinkPorts::second();
        if (!port.isOpen())
            return false;
        const int fd =
            ::open(port.portName().toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return false;
        int lines = 0;
        const bool read = ::ioctl(fd, TIOCMGET, &lines) == 0;
        ::close(fd);
        return read && (lines & TIOCM_DSR);
    }
};

// The watch polls for as long as the guard lives.
class Watching {
public:
    explicit Watching(CableDsrWatch& watch) : m_watch(watch) { m_watch.start(); }
    ~Watching() { m_watch.stop(); }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

private:
    CableDsrWatch& m_watch;
};

} // namespace

TerminalSearch& TerminalSearch::fallback() {
    static CableSearch search;
    return search;
}

CableLines& CableLines::fallback() {
    static DeviceCableLines lines;
    return lines;
}

bool ConfirmCableTerminal(QString& version) {
    if (MsgBox(GetText(1005), PromptButtons::OkCancel, PromptIcon::Information) != PromptResult::Ok)
        return false;
    if (!TerminalSearch::current().detect(version)) {
        MsgBox(GetText(1006), PromptButtons::Ok, PromptIcon::Critical);
        return false;
    }
    return true;
}

TimersPaused::TimersPaused(MainLoop& loop)
    : m_loop(loop), m_communication(loop.communicationTimer().isActive()),
      m_detection(loop.detectionTimer().isActive()) {
    loop.communicationTimer().stop();
    loop.detectionTimer().stop();
}

TimersPaused::~TimersPaused() {
    if (m_communication)
        m_loop.communicationTimer().start();
    if (m_detection)
        m_loop.detectionTimer().start();
}

CableDsrWatch::CableDsrWatch(QObject* parent) : QObject(parent) {
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &CableDsrWatch::poll);
}

void CableDsrWatch::start() {
    m_dsr = CableLines::current().dsr();
    m_poll.start();
}

void CableDsrWatch::stop() {
    m_poll.stop();
}

void CableDsrWatch::poll() {
    const bool dsr = CableLines::current().dsr();
    if (dsr == m_dsr)
        return;
    m_dsr = dsr;
    portEvent(kDsrChanged, QApplication::activeModalWidget());
}

void CableDsrWatch::portEvent(int code, QWidget* active) {
    auto* const dialog = dynamic_cast<CableTerminalDialog*>(active);
    if (code != kDsrChanged || !dialog)
        return;
    if (active->objectName() == QLatin1String("frmUpdateTmaker"))
        dialog->StartUpdating();
    if (active->objectName() == QLatin1String("frmReadTmaker"))
        dialog->StartRead();
}

void CableTerminal::updateFirmware() {
    QString version;
    if (!ConfirmCableTerminal(version))
        return;
    const TimersPaused paused(m_loop);
    const Watching watching(m_watch);
    DialogLauncher::current().launch(Launch::UpdateTerminalFirmware, &m_owner);
}

void CableTerminal::analysis() {
    QString version;
    if (!ConfirmCableTerminal(version))
        return;
    const TimersPaused paused(m_loop);
    DialogLauncher::current().launch(Launch::TerminalAnalysis, &m_owner, version);
}

void CableTerminal::secondModelFirmware() {
    const TimersPaused paused(m_loop);
    DialogLauncher::current().launch(Launch::SecondModelFirmware, &m_owner);
}

void CableTerminal::readLocally() {
    QString version;
    if (!ConfirmCableTerminal(version))
        return;
    const Watching watching(m_watch);
    DialogLauncher::current().launch(Launch::ReadTerminal, &m_owner);
}

} // namespace tally
