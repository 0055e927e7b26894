#pragma once

#include <QString>
#include <QStringList>

namespace tally {

// Finding the base station on its USB port or on the serial ports, and a terminal on the
// communication cable. Ports are named by their device paths; the settings "DonglePort" and
// "USBPort" hold paths.

// The pauses that let a device settle: after its port opened with the lines reset, after the
// lines were set again, and for a cable terminal's answer. Tests pass 0.
struct ProbeTiming {
    int afterOpenMs = 200;
    int afterLineSetMs = 100;
    int cableAnswerMs = 10;
};

// The hardware id by which the USB base station is known (the first 21 characters count).
inline const QString kUsbServerHardwareId = QStringLiteral("USB\\VID_04D8&PID_FE88");

// True when a USB base station is among the present serial devices. Saves its device path,
// or the empty text when there is none, as the setting "USBPort".
bool FindUsbServerPort();
// The device paths of every present serial port, in the order the lister gives them.
QStringList ListComPorts();

// Tries the candidate ports on the base station's port until one answers with the base
// station's name ("RFTMSERVER" and six more characters). `atStartUp`: status texts go to the
// splash window, the port of "DonglePort" is tried first and a second pass is made.
// `usbProbe`: only the port of "USBPort" is tried, and a trace of every step goes to
// "\USBComErr.log" when nothing answers; when another program holds that port or it gives no
// valid answer, the next USB base station listed is tried in its place (and saved as "USBPort"
// when it answers), and the port passed over is named once in the program log. Otherwise the serial
// ports are tried, the USB base stations' left out. Found: `ServerFound` set, the port left open,
// `PacketMode` raised to 1 for version 1.1 or later, `version` and `port` filled. Not found:
// `ServerFound` cleared, `port` the last port tried. Ends at once while the program is ending.
bool ProbeServerPorts(QString& version, QString& port, bool atStartUp, bool usbProbe,
                      const ProbeTiming& timing = {});

// Looks for a terminal on the communication cable over the cable's port, at most two passes over
// the first 20 serial ports (the base station's port skipped). Found: its name and firmware
// version, the cable's port left open on it.
bool DetectTerminalOnCable(QString& name, QString& version, const ProbeTiming& timing = {});
// Closes the cable's port, ignoring any error.
void CloseCablePort();

} // namespace tally
