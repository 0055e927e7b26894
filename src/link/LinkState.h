#pragma once

#include "platform/ProcessState.h"
#include "platform/serial/SerialPort.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tally {

// The process-wide values of the base-station link. No folder below the link reads them, so
// they live here; the subsystems built on the link read them. Each is written only by the
// owner named beside it; reset() gives every value what a fresh process has. Everything runs
// on the user-interface thread.
struct LinkState : ResettableState<LinkState> {
    // Owners: the command exchange (ExecuteServerCommand), which switches it on after a failed
    // packet exchange and off after the next success, and the application shell's about
    // window, which switches it by hand. Every byte exchanged with the base station goes to
    // "\ByteComm.log".
    bool ByteLogMode = false;
    // Owner: the command exchange sets it at the start of every exchange while byte logging is
    // on; the byte log (WriteByteLog) clears it with the first line it writes, marked " new".
    bool ByteLogNewExchange = false;
    // Owner: the command exchange: byte logging is on because a packet exchange failed; the
    // next successful one ends it.
    bool ByteLogByFailure = false;
    // Owner: the command exchange (ExecuteServerCommand): a command waits for its answer. Its
    // wait lets the window's timers fire, and one of them may ask a command of its own.
    bool ExchangeUnderWay = false;
    // Owners: the application shell's start-up detection, and the port probe
    // (ProbeServerPorts), which raises it to 1 for a base station of version 1.1 or later.
    // 0: the base station speaks the byte protocol; 1: the packet protocol.
    int PacketMode = 0;
    // Owner: the port probe (ProbeServerPorts), at the end of every probe: a base station
    // answered and its port is open.
    bool ServerFound = false;
    // Owners: the byte exchange (TransportData), which sets it to the text of the box that says
    // the base station's port can no longer be used, shown once a loss; the port probe, which
    // withdraws that box and clears it when it finds the base station again.
    QString UnusablePortNotice;
    // Owner: the application shell's start-up detection. The third byte of the base station's
    // firmware reply.
    int ServerProtocolLevel = 0;
    // Owner: the firmware read (GetServerFirmwareVersion), renewed by every successful read.
    // The firmware version text of the connected base station, as the server-information list
    // of the main window shows it; the server type is derived from it on every use.
    QString ServerFirmwareText;
    // Owner: the battery poll (ShowServerBatteryLevel). The battery state that the
    // server-information list shows.
    QString ServerBatteryText;
    // Owner: the battery poll (ShowServerBatteryLevel): the low-battery message has been shown
    // in this run.
    bool LowBatteryWarned = false;
    // Owner: the port probe (ProbeServerPorts). The USB base stations it passed over because
    // another program held them or they gave no valid answer, each named once in the program
    // log; one that answers again leaves the list.
    QStringList PassedOverServerPortsLogged;

    // Owner: LinkPorts, the only reader too. The ports installed in place of the device ports
    // (null: the device port), and the device ports, made at their first use; a reset drops
    // the installed ones and closes the device ports.
    SerialPort* InstalledServerPort = nullptr;
    SerialPort* InstalledSecondPort = nullptr;
    SerialPort* InstalledCablePort = nullptr;
    std::unique_ptr<SerialPort> ServerDevicePort;
    std::unique_ptr<SerialPort> SecondDevicePort;
    std::unique_ptr<SerialPort> CableDevicePort;
};

extern LinkState StationLink;

} // namespace tally
