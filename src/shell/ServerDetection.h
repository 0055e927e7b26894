#pragma once

#include "admin/FirmwareUpdateTm2Dialog.h"
#include "admin/ServerInformationView.h"
#include "link/CommandSet.h"
#include "link/Detection.h"

namespace tally {

class MainLoop;
class frmMain;

// Finding the base station and what follows from it: the firmware the program cannot serve is
// refused, the channel and region are read (asking for a region when it has none), the server
// information list of the main window is filled, the menus that need a base station are
// switched, the communication timer started and one line written to the program log. Without
// a base station the window shows the disconnected state and the detection timer searches.
class ServerDetection {
public:
    ServerDetection(frmMain& window, MainLoop& loop);

    // A search with its progress on the splash window (start-up) or in the status bar. A search
    // asked for while one is running does nothing.
    void DetectServer(bool showProgressOnSplash);
    // Shows the disconnected state and starts the detection timer; the communication timer is
    // left as it is.
    void SetServerDisconnected();

    // The pauses the port search makes (tests make none).
    ProbeTiming timing;

private:
    enum class Outcome { Connected, Disconnected, Refused };
    Outcome search(bool showProgressOnSplash);
    void showConnected(const QString& port, const QString& hardware, const QString& communication,
                       int serverType, const QString& channel, int region);
    // The base station's channel and region. While it has none (or the read failed) the
    // administration's region dialog is shown and the region read again; without that dialog
    // the base station is used as it is.
    ChannelRegion readRegion();

    frmMain& m_window;
    MainLoop& m_loop;
};

// The nine rows of the server information list (labels by LocalizeMainForm).
void AddServerInformationRows(frmMain& window);

// The channel and region rows of the server information list, as the channel, region and
// firmware dialogs renew and read them.
class ServerInformationRows final : public ServerInformationView, public ServerRadioTexts {
public:
    explicit ServerInformationRows(const frmMain& window) : m_window(window) {}
    void showChannel(const QString& channel) override;
    void showRegion(int region) override;
    QString channelText() const override;
    QString regionText() const override;

private:
    const frmMain& m_window;
};
// The battery state of the last poll into row 7.
void ShowBatteryRow(frmMain& window);

} // namespace tally
