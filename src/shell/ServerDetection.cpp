/*
 * Searches for the base station and switches the main window between its connected and
 * disconnected states. DetectServer lets one search run at a time and turns its outcome into the
 * read status of the intake; search probes the ports, checks the firmware, reads the region and
 * has showConnected fill the list and menus. The detection and communication timers change over
 * here: success stops the first and starts the second, and SetServerDisconnected starts the first
 * again. The information list also serves as storage, since the log line and the dialogs read
 * their texts back from it.
 */
#include "shell/ServerDetection.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/PostedErrorBox.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/ByteExchange.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "platform/Error.h"
#include "platform/PostedMessages.h"
#include "platform/ProgramExit.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"
#include "session/LiveSessionState.h"
#include "shell/MainLoop.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/ShellState.h"

#include <QAction>
#include <QTreeWidget>

namespace tally {

namespace {

constexpr int kRecorder = 2;
constexpr int kSecondGeneration = 4;
constexpr int kHighestProtocolLevel = 5;
// Raised by a control that has gone away while it was used; ends the search without a word.
constexpr long kSilentFailure = 35600;

// Positions in the information list, counted from 0. AddServerInformationRows has to create as
// many rows as there are names here, and Region has to stay last, because SetServerDisconnected
// clears from System up to Region.
enum Row { State = 0, System, Port, Hardware, Firmware, Communication, Battery, Channel, Region };

// Gives nullptr for a row that does not exist, so the helpers below do nothing, or return an empty
// text, as long as the rows have not been added.
QTreeWidgetItem* row(const frmMain& window, int index) {
    return window.controls().lvwWTCPInfo->topLevelItem(index);
}

// The values column as wide as its widest value in the font in use.
void fitValues(const frmMain& window) {
    window.controls().lvwWTCPInfo->resizeColumnToContents(1);
}

void setValue(const frmMain& window, int index, const QString& value) {
    if (QTreeWidgetItem* item = row(window, index)) {
        item->setText(1, value);
        fitValues(window);
    }
}

QString valueOf(const frmMain& window, int index) {
    const QTreeWidgetItem* item = row(window, index);
    return item ? item->text(1) : QString();
}

// Row 1: the connection state, its text id kept in the tag for a change of language.
void showState(const frmMain& window, bool connected) {
    QTreeWidgetItem* item = row(window, State);
    if (!item)
        return;
    const int id = connected ? 2410 : 2411;
    item->setText(1, GetText(id));
    item->setData(0, kItemTagRole, QString::number(id));
    // Starts from the item's own font, so that only the weight changes: bold and red while
    // disconnected, normal and black while connected.
    QFont font = item->font(1);
    font.setBold(!connected);
    item->setFont(1, font);
    item->setForeground(1, connected ? QColor(Qt::black) : QColor(255, 0, 0));
    fitValues(window);
}

// The region's name, its number kept in the tag for a change of language.
void showRegionRow(const frmMain& window, int region) {
    setValue(window, Region, GetRegionName(region));
    if (QTreeWidgetItem* item = row(window, Region))
        item->setData(1, kItemTagRole, region);
}

QAction* item(const frmMain& window, const char* group, int index) {
    return window.menuItem(QLatin1String(group), index);
}

// The version of a firmware text without its type letter: the text before the first "."
// followed by the text between the first and the second (none without a second "."), read as a
// number. "c1.2.1" gives 12, "c1.1" 1. (Read with its letter, no recorder would pass.)
int versionNumber(QString version) {
    while (!version.isEmpty() && version.front().isLetter())
        version.remove(0, 1);
    const QStringList parts = version.split(QLatin1Char('.'));
    return static_cast<int>(Val(parts.value(0) + (parts.size() > 2 ? parts.value(1) : QString())));
}

// Rings the exit: the session is closed and the end line written.
[[noreturn]] void endProgram() {
    ProgramExit::end();
}

} // namespace

ServerDetection::ServerDetection(frmMain& window, MainLoop& loop)
    : m_window(window), m_loop(loop) {}

void ServerDetection::DetectServer(bool showProgressOnSplash) {
    if (ShellStatus.DetectionRunning)
        return;
    // Declared outside the try block, so the flag covers the search, its error paths and the
    // setting of the read status.
    const ScopedFlag running(ShellStatus.DetectionRunning);
    Outcome outcome = Outcome::Disconnected;
    try {
        outcome = search(showProgressOnSplash);
    } catch (const TmError& error) {
        // After an error of either kind the read status is left as it was; the silent one only
        // skips the message.
        if (error.number() != kSilentFailure)
            PostErrorMessage(error.number(), error.description(), QStringLiteral("basStartUp"),
                             QStringLiteral("DetectServer"));
        return;
    }
    // A refusal leaves the read status alone too; only Connected and Disconnected go on to the
    // choice below.
    if (outcome == Outcome::Refused)
        return;
    // Reading goes on after a reconnection only into an open session.
    if (OpenSession.SessionOpen && RunningSession.ResumeRetrievalAfterReconnect &&
        ProgramStatus.ServerConnected) {
        m_window.services().intake->setServerReadStatus(1);
        // Cleared on use, so one request resumes reading once. A search that finds nothing takes
        // the other branch and keeps the flag, which lets a later successful search resume.
        RunningSession.ResumeRetrievalAfterReconnect = false;
    } else {
        m_window.services().intake->setServerReadStatus(2);
    }
}

ServerDetection::Outcome ServerDetection::search(bool showProgressOnSplash) {
    StationLink.PacketMode = 0;
    // The mode is reset to 0 first, so a USB station found by an earlier search does not count for
    // this one. Concurrent instances skip the USB search and stay at 0.
    if (!ProgramStatus.ConcurrentInstanceMode && FindUsbServerPort())
        StationLink.PacketMode = 1;
    QString communication;
    QString port;
    if (!ProbeServerPorts(communication, port, showProgressOnSplash, StationLink.PacketMode == 1,
                          timing)) {
        // When the program is ending, the failed probe must not start the detection timer or touch
        // the window again; Refused makes DetectServer return at once.
        if (ProgramStatus.ProgramEnding)
            return Outcome::Refused;
        SetServerDisconnected();
        return Outcome::Disconnected;
    }
    QString hardware;
    if (!GetCommunicationVersion(hardware)) {
        SetServerDisconnected();
        return Outcome::Disconnected;
    }

    const FirmwareReply firmware = GetServerFirmwareVersion();
    if (firmware.responseCode == ResponseCode::CorruptFirmware) {
        MsgBox(GetText(1098), PromptButtons::Ok, PromptIcon::Critical);
        endProgram();
    }
    const QString version = firmware.version.text;
    if (version == QLatin1String("1.0")) {
        // The flag is shared with the recorder check further down. SetServerDisconnected starts
        // the detection timer, so the same station would be found and refused repeatedly; the user
        // gets the notice only the first time.
        if (!ShellStatus.FirmwareWarningShown) {
            ShellStatus.FirmwareWarningShown = true;
            Notice(GetText(1042), PromptIcon::Critical);
        }
        SetServerDisconnected();
        return Outcome::Refused;
    }
    // A reply without a protocol level counts as level 0 and passes. Level 5 is the highest
    // accepted; 6 shows the message and ends the program before the level is stored.
    const int level = firmware.version.protocolLevel.value_or(0);
    if (level > kHighestProtocolLevel) {
        MsgBox(GetText(1137) + QLatin1Char('\r') + GetText(1138) + QStringLiteral("\r\r") +
                   GetText(1139),
               PromptButtons::Ok, PromptIcon::Exclamation);
        endProgram();
    }
    StationLink.ServerProtocolLevel = level;

    const int serverType = GetServerType(version);
    QAction* showHandRecords = item(m_window, "mnuServer", 2);
    if (serverType == kRecorder) {
        // The limit applies to the joined number of versionNumber: "c1.1.3" gives 11 and is
        // refused, "c1.2.1" gives 12 and passes. A text with a single dot keeps only its first
        // part, so "c1.2" gives 1 and is refused.
        if (versionNumber(version) <= 11) {
            if (!ShellStatus.FirmwareWarningShown) {
                ShellStatus.FirmwareWarningShown = true;
                Notice(GetText(1099), PromptIcon::Critical);
            }
            SetServerDisconnected();
            return Outcome::Refused;
        }
        showHandRecords->setVisible(true);
    } else {
        showHandRecords->setVisible(serverType == kSecondGeneration);
    }
    // Set only after the firmware checks, so a refused station does not count as connected.
    ProgramStatus.ServerConnected = true;

    // A failed read does not undo the connection: the channel row then shows text 2412 and the
    // region is taken as 0.
    const ChannelRegion read = readRegion();
    int channel = read.channel;
    int region = read.failed() ? 0 : read.region;
    const QString channelText =
        read.failed() ? GetText(2412)
                      : QString::number(ConvertChannelForRegion(channel, region, true));
    showConnected(port, hardware, communication, serverType, channelText, region);

    m_loop.detectionTimer().stop();
    m_loop.communicationTimer().start();
    // Built after showConnected because channel, region and batteries are read back from the list;
    // before it, those rows would still hold old or empty texts.
    const QString found =
        GetText(710) + QLatin1Char(' ') + port +
        (StationLink.PacketMode == 1 ? QStringLiteral(" (USB)") : QString()) +
        QStringLiteral(", HW=") + hardware + QStringLiteral(", FW=") +
        GetServerFirmwareVersion().version.text + QStringLiteral(", C=") + communication +
        QStringLiteral(", channel=") + valueOf(m_window, Channel) + QStringLiteral(", region=") +
        valueOf(m_window, Region) + QStringLiteral(", batteries=") + valueOf(m_window, Battery);
    WriteProgramLog(found);
    m_loop.stationFound(found);
    // SetServerDisconnected reads this type back when there is no station left to ask.
    RememberSetting(SettingKeys::LastUsedServerType, serverType, QStringLiteral("DetectServer"));
    m_loop.communicationTimer().setInterval(serverType == kRecorder ? 250 : 500);
    return Outcome::Connected;
}

ChannelRegion ServerDetection::readRegion() {
    // Repeats until a read succeeds with a region other than 0. The ways out without one are a
    // missing region dialog, a dialog that could not be shown, and the end of the program.
    for (;;) {
        const ChannelRegion read = ChannelRegionCommand(true);
        if (!read.failed() && read.region != 0)
            return read;
        // Only the administration's region dialog can set a region; without it the base
        // station is used as it is.
        if (&RegionSelectionDialog::current() == &RegionSelectionDialog::fallback()) {
            WriteErrorLog(QStringLiteral("DetectServer; the base station has no region and no "
                                         "region dialog can set one"));
            return read;
        }
        if (!RegionSelectionDialog::current().show())
            return read; // nobody could answer it
        if (ProgramStatus.ProgramEnding)
            endProgram();
    }
}

void ServerDetection::showConnected(const QString& port, const QString& hardware,
                                    const QString& communication, int serverType,
                                    const QString& channel, int region) {
    showState(m_window, true);
    setValue(m_window, Port,
             StationLink.PacketMode == 1 ? QStringLiteral("USB")
                                         : GetText(2483) + QLatin1Char(' ') + port);
    setValue(m_window, Hardware, hardware);
    setValue(m_window, Firmware, StationLink.ServerFirmwareText);
    setValue(m_window, Communication, communication);
    setValue(m_window, Channel, channel);
    showRegionRow(m_window, region);
    setValue(m_window, System, GetServerTypeName());

    item(m_window, "mnuMain", 2)->setEnabled(true);
    for (const int index : {3, 5, 4})
        item(m_window, "mnuSession", index)->setEnabled(true);
    // Upload hand records: shown for the packet protocol and for a recorder, and enabled again
    // after a disconnection disabled it.
    QAction* uploadHandRecords = item(m_window, "mnuSession", 6);
    uploadHandRecords->setVisible(StationLink.PacketMode == 1 || serverType == kRecorder);
    uploadHandRecords->setEnabled(true);
    item(m_window, "mnuPopUpItem", 3)->setEnabled(true);
    item(m_window, "mnuPopUpItem", 4)->setEnabled(true);
    const bool secondGeneration = serverType == kSecondGeneration;
    item(m_window, "mnuTallymaker", 3)->setEnabled(true);
    item(m_window, "mnuTallymaker", 3)->setVisible(secondGeneration);
    item(m_window, "mnuTallymaker", 2)->setVisible(secondGeneration);
    // For a second generation station, session items 10 and 11 take the place of 8 and 9. For
    // other types 10 and 11 are hidden, and 8 and 9 are left as they are.
    if (secondGeneration) {
        item(m_window, "mnuSession", 9)->setVisible(false);
        item(m_window, "mnuSession", 8)->setVisible(false);
    }
    item(m_window, "mnuSession", 11)->setVisible(secondGeneration);
    item(m_window, "mnuSession", 10)->setVisible(secondGeneration);

    // The row shows StationLink.ServerBatteryText as it stands at that moment, so it is filled
    // after the level has been asked for, and before search reads it for the log line.
    ShowServerBatteryLevel();
    ShowBatteryRow(m_window);
}

// Undoes what showConnected enabled. Row 0 gets the disconnected text from showState; rows 1 to 8
// are blanked.
void ServerDetection::SetServerDisconnected() {
    ProgramStatus.ServerConnected = false;
    showState(m_window, false);
    for (int index = System; index <= Region; ++index)
        setValue(m_window, index, QString());
    item(m_window, "mnuMain", 2)->setEnabled(false);
    for (const int index : {3, 4, 5, 6})
        item(m_window, "mnuSession", index)->setEnabled(false);
    item(m_window, "mnuPopUpItem", 3)->setEnabled(false);
    item(m_window, "mnuPopUpItem", 4)->setEnabled(false);
    // Goes by the type remembered at the last connection. After a second generation station item 3
    // stays in place but greyed; after any other type items 2 and 3 disappear.
    if (GetLastUsedServerType() == kSecondGeneration) {
        item(m_window, "mnuTallymaker", 3)->setEnabled(false);
    } else {
        item(m_window, "mnuTallymaker", 3)->setVisible(false);
        item(m_window, "mnuTallymaker", 2)->setVisible(false);
    }
    m_loop.detectionTimer().start();
}

// Adds nine blank rows at the end of the list, so it is meant to be called once and before
// anything is shown; rows added by a second call would lie beyond the positions in Row.
void AddServerInformationRows(frmMain& window) {
    for (int index = 0; index < 9; ++index)
        window.controls().lvwWTCPInfo->addTopLevelItem(new QTreeWidgetItem);
}

void ShowBatteryRow(frmMain& window) {
    setValue(window, Battery, StationLink.ServerBatteryText);
}

void ServerInformationRows::showChannel(const QString& channel) {
    setValue(m_window, Channel, channel);
}

// Takes the region's number but displays its name; regionText gives back that name, not the
// number.
void ServerInformationRows::showRegion(int region) {
    showRegionRow(m_window, region);
}

QString ServerInformationRows::channelText() const {
    return valueOf(m_window, Channel);
}

QString ServerInformationRows::regionText() const {
    return valueOf(m_window, Region);
}

} // namespace tally
