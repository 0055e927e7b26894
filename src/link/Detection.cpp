#include "link/Detection.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "link/ByteExchange.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "platform/Error.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"
#include "platform/WindowWait.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/SerialWait.h"

#include <QDeadlineTimer>
#include <QLabel>

namespace tally {

namespace {

constexpr uint8_t kNameRequest = 85; // "U"
constexpr uint8_t kVersionRequest = 0x80;
constexpr uint8_t kCableHello = 60;        // "<"
constexpr uint8_t kCableHelloAnswer = 105; // "i"
constexpr int kNameLength = 16;
constexpr int kMaxNameEchoes = 17;
constexpr int kMaxResyncBytes = 66;
constexpr int kMaxCablePorts = 20;
const QString kServerName = QStringLiteral("RFTMSERVER");

// The search paints its progress and lets the timers fire between its probes; nothing of the
// main loop runs and no close ends the program inside it.
void yieldToWindow() {
    WindowWait::yieldOnce(WaitKind::StationSearch);
}

// The settling time a port or its lines need; the window paints meanwhile, as between probes.
void pause(int ms) {
    WindowWait::timedWait(WaitKind::StationSearch, std::chrono::milliseconds(ms));
}

// Runs a port operation whose errors the probes ignore; gives whether it went through.
template <typename Action> bool quietly(Action&& action) {
    try {
        action();
        return true;
    } catch (const TmError&) {
        return false;
    }
}

void saveStartupSetting(const SettingKey& key, const QString& value) {
    RememberSetting(key, value, QStringLiteral("DetectServer"));
}

// The present devices of the "Ports" class; an empty list, after a message, when they cannot
// be listed.
std::vector<DevInfo_Storage> presentPorts() {
    DevLister lister;
    std::vector<GUID_Storage> classIds;
    QString status = lister.GetGUIDByName(QStringLiteral("Ports"), classIds);
    if (status != QLatin1String("OK")) {
        Notice(status, PromptIcon::Critical, QStringLiteral("Error Finding 'Ports' GUID"));
        return {};
    }
    status = lister.AddToList(&classIds.front());
    if (status != QLatin1String("OK")) {
        Notice(status, PromptIcon::Critical, QStringLiteral("Error Getting Device List"));
        return {};
    }
    std::vector<DevInfo_Storage> ports;
    for (int i = 1; i <= lister.ListCount(); ++i)
        ports.push_back(lister.Item(i));
    return ports;
}

// Where the probe says what it is doing: the splash window at start-up, else panel 3 of the
// main window's status bar.
void showProbeStatus(const QString& text, bool atStartUp) {
    if (!atStartUp) {
        SetStatusPanelText(3, text);
        return;
    }
    if (QLabel* label = StatusWidgets::current().detectionLabel())
        SetLabelCaption(label, text);
}

bool isUsbServer(const DevInfo_Storage& device) {
    return device.SPDRP_HARDWAREID.toUpper().startsWith(kUsbServerHardwareId);
}

enum class Opening { Opened, Failed, Held };

// Opens a port with the reset pulse on its handshake lines: first line (DTR) off and second
// (RTS) on while it opens, then the other way round.
Opening openWithLineReset(SerialPort& port, const QString& device, const ProbeTiming& timing,
                          QString* trace) {
    if (port.isOpen())
        port.close();
    port.setPortName(device);
    yieldToWindow();
    quietly([&] {
        port.setDtr(false);
        port.setRts(true);
    });
    if (trace)
        *trace += QStringLiteral("DTR/RTS reset\r\n");
    try {
        port.open();
    } catch (const PortHeldError&) {
        return Opening::Held;
    } catch (const TmError&) {
        return Opening::Failed;
    }
    pause(timing.afterOpenMs);
    yieldToWindow();
    if (trace)
        *trace += QStringLiteral("Port open=true\r\n");
    quietly([&] {
        port.setDtr(true);
        port.setRts(false);
    });
    pause(timing.afterLineSetMs);
    yieldToWindow();
    return Opening::Opened;
}

// What probing one port found: the version byte when a base station answered; how its port
// opened (one another program holds, or one not there, was not probed at all).
struct PortProbe {
    std::optional<uint8_t> version;
    Opening opening = Opening::Opened;
};

std::optional<uint8_t> probeOpenPort(SerialPort& port, QString* trace);

// One candidate port: the reset pulse, the resynchronisation, the version byte and the device
// name.
PortProbe probePort(const QString& device, const ProbeTiming& timing, QString* trace) {
    SerialPort& port = LinkPorts::server();
    const Opening opening = openWithLineReset(port, device, timing, trace);
    if (opening != Opening::Opened)
        return {std::nullopt, opening};
    return {probeOpenPort(port, trace)};
}

std::optional<uint8_t> probeOpenPort(SerialPort& port, QString* trace) {
    quietly([&] { port.clearInput(); });
    if (trace)
        *trace += QStringLiteral("Inbuffer=0\r\n");

    const uint8_t first = TransportData(0, 0).value;
    if (trace)
        *trace += QStringLiteral("S=0;R=%1\r\n").arg(first);
    // A device that keeps answering with letters and digits is something else that talks.
    if (first == kNameRequest) {
        bool failed = false;
        for (int left = kMaxNameEchoes; left > 0; --left) {
            const ByteReply reply = TransportData(kNameRequest, 0);
            if (trace)
                *trace += QStringLiteral("S=85;R=%1;cnt=%2;SCE=%3\r\n")
                              .arg(reply.value)
                              .arg(left)
                              .arg(BoolText(reply.failed()));
            if (reply.failed()) {
                failed = true;
                break;
            }
            const QChar c(reply.value);
            if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
                break;
        }
        if (!failed)
            return std::nullopt;
    }

    yieldToWindow();
    for (int left = kMaxResyncBytes; left > 0; --left) {
        const ByteReply reply = TransportData(0, 0);
        if (trace)
            *trace += QStringLiteral("S=0;R=%1;cnt=%2;SCE=%3\r\n")
                          .arg(reply.value)
                          .arg(left)
                          .arg(BoolText(reply.failed()));
        if (reply.value == 0)
            break;
    }

    yieldToWindow();
    const uint8_t version = TransportData(kVersionRequest, 0).value;
    if (trace)
        *trace += QStringLiteral("S=128;R=%1\r\n").arg(version);
    yieldToWindow();
    if (version >= 64) {
        if (trace)
            *trace += QStringLiteral("tmpCV=%1\r\n").arg(version);
        return std::nullopt;
    }
    QString name;
    for (int i = 1; i <= kNameLength; ++i) {
        const ByteReply reply = TransportData(kNameRequest, 0);
        if (trace)
            *trace += QStringLiteral("S=85;R=%1;i=%2;SCE=%3\r\n")
                          .arg(reply.value)
                          .arg(i)
                          .arg(BoolText(reply.failed()));
        if (reply.failed())
            return std::nullopt;
        name += QChar(reply.value);
    }
    if (!name.startsWith(kServerName))
        return std::nullopt;
    return version;
}

void giveUp(SerialPort& port) {
    if (port.isOpen())
        port.close();
    yieldToWindow();
}

} // namespace

bool FindUsbServerPort() {
    QString found;
    for (const DevInfo_Storage& device : presentPorts()) {
        if (isUsbServer(device)) {
            found = device.DevicePath;
            break;
        }
    }
    saveStartupSetting(SettingKeys::USBPort, found);
    return !found.isEmpty();
}

QStringList ListComPorts() {
    QStringList ports;
    for (const DevInfo_Storage& device : presentPorts())
        ports << device.DevicePath;
    return ports;
}

namespace {

// The candidates of a search. The USB probe: the port of "USBPort", then the other USB base
// stations listed, tried only while those before them are held by another program or give no
// valid answer. The
// serial search: every listed port but the USB base stations' (a USB base station is found by
// the USB probe alone; the concurrent instance, which searches the serial ports only, leaves it
// to the first instance).
struct Candidates {
    QStringList ports;
    QStringList usbServers; // every USB base station listed
};

Candidates candidatePorts(bool usbProbe) {
    Candidates found;
    QStringList serial;
    for (const DevInfo_Storage& device : presentPorts())
        (isUsbServer(device) ? found.usbServers : serial) << device.DevicePath;
    if (!usbProbe) {
        found.ports = serial;
        return found;
    }
    const QString saved = GetUSBPort();
    found.ports = found.usbServers;
    found.ports.removeAll(saved);
    found.ports.prepend(saved);
    return found;
}

// One line in the program log when the search first passes over a USB base station, held by
// another program or giving no valid answer; none again while it stays so.
void notePassedOverServer(const QString& port, bool held) {
    if (StationLink.PassedOverServerPortsLogged.contains(port))
        return;
    StationLink.PassedOverServerPortsLogged << port;
    WriteProgramLog(
        held ? QStringLiteral("USB server at port %1 is held by another program; "
                              "passed over")
                   .arg(port)
             : QStringLiteral("USB server at port %1 gave no valid answer; passed over").arg(port));
}

} // namespace

bool ProbeServerPorts(QString& version, QString& port, bool atStartUp, bool usbProbe,
                      const ProbeTiming& timing) {
    QString trace;
    QString* traced = usbProbe ? &trace : nullptr;
    const Candidates search = candidatePorts(usbProbe);
    const QStringList& candidates = search.ports;
    if (usbProbe)
        trace = QStringLiteral("USB server=true\r\nPort=") + candidates.front() +
                QStringLiteral("\r\n");
    const QString dongle = GetDonglePort();
    SerialPort& serverPort = LinkPorts::server();

    const int passes = atStartUp ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass) {
        QStringList ports = candidates;
        if (pass == 1 && atStartUp && !usbProbe && !dongle.isEmpty() &&
            !search.usbServers.contains(dongle))
            ports.prepend(dongle);
        if (pass == 2 && usbProbe)
            trace += QStringLiteral("Newcycle=true\r\n");
        for (const QString& candidate : ports) {
            if (ProgramStatus.ProgramEnding)
                return false;
            port = candidate;
            showProbeStatus(StationLink.PacketMode == 1
                                ? GetText(1556)
                                : GetText(1439) + QLatin1Char(' ') + candidate,
                            atStartUp);
            const PortProbe probe = probePort(candidate, timing, traced);
            // Another program may hold a USB base station, or read its answers away without a
            // lock: the USB probe goes on to the next one, and says why.
            if (usbProbe && !probe.version && probe.opening != Opening::Failed)
                notePassedOverServer(candidate, probe.opening == Opening::Held);
            else
                StationLink.PassedOverServerPortsLogged.removeAll(candidate);
            if (!probe.version) {
                giveUp(serverPort);
                continue;
            }
            StationLink.ServerFound = true;
            WithdrawUnusablePortNotice();
            version = FormatBcdVersion(*probe.version);
            if (usbProbe)
                saveStartupSetting(SettingKeys::USBPort, candidate);
            else
                saveStartupSetting(SettingKeys::DonglePort, candidate);
            if (!atStartUp)
                SetStatusPanelText(3, QString());
            if (BcdToNumber(*probe.version) >= 11)
                StationLink.PacketMode = 1;
            return true;
        }
    }
    StationLink.ServerFound = false;
    if (usbProbe)
        WriteLogLine(QStringLiteral("\\USBComErr.log"), trace);
    else
        saveStartupSetting(SettingKeys::DonglePort,
                           QLatin1String(SettingKeys::DonglePort.defaultText));
    return false;
}

bool DetectTerminalOnCable(QString& name, QString& version, const ProbeTiming& timing) {
    SerialPort& port = LinkPorts::cable();
    const QString dongle = GetDonglePort();
    for (int pass = 1; pass <= 2; ++pass) {
        const QStringList ports = ListComPorts().mid(0, kMaxCablePorts);
        for (const QString& candidate : ports) {
            if (StationLink.ServerFound && candidate == dongle)
                continue;
            if (openWithLineReset(port, candidate, timing, nullptr) != Opening::Opened) {
                giveUp(port);
                continue;
            }
            // Nothing may be waiting before the probe byte, and its answer must come at once.
            bool waiting = true;
            quietly([&] { waiting = port.bytesWaiting() > 0; });
            if (waiting) {
                giveUp(port);
                continue;
            }
            QByteArray answer;
            const bool answered = quietly([&] {
                port.clearInput();
                port.write(QByteArray(1, static_cast<char>(kVersionRequest)));
                if (BytesArrived(WaitKind::StationSearch, port, 1,
                                 QDeadlineTimer(timing.cableAnswerMs)))
                    answer = port.read();
            });
            if (!answered || answer.isEmpty()) {
                giveUp(port);
                continue;
            }
            version = FormatBcdVersion(static_cast<uint8_t>(answer[0]));
            if (TransportData(kCableHello, LinkPorts::kCable).value != kCableHelloAnswer) {
                giveUp(port);
                continue;
            }
            name.clear();
            for (int i = 0; i < kNameLength; ++i)
                name += QChar(TransportData(kNameRequest, LinkPorts::kCable).value);
            return true;
        }
    }
    return false;
}

void CloseCablePort() {
    quietly([] { LinkPorts::cable().close(); });
}

} // namespace tally
