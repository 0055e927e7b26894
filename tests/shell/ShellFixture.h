#pragma once

// The main window with the hooks of opening and closing the session database installed, as the
// program starts them: the session provisioning's and the main window's.

#include "basestation/BaseStation.h"
#include "basestation/StationPort.h"
#include "common/FileHelpers.h"
#include "database/SessionHandle.h"
#include "database/SessionOpen.h"
#include "database/SessionOpenHooks.h"
#include "fixtures/SessionBuilder.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "shell/MainWindow.h"
#include "shell/SessionWindowState.h"
#include "shell/ShellServices.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <vector>

namespace tmtest {

// The system lists no serial device: only the extra ports a test names are found.
class NoSystemPorts final : public tally::SystemSerialDevices {
public:
    std::vector<tally::SerialDevice> list() const override { return {}; }
};

// A base station in-process on the program's base-station port, listed as the one serial
// device "/dev/tm-station": a USB base station when `usb`, else a serial one.
class StationOnPort {
public:
    static constexpr const char* kDevice = "/dev/tm-station";

    explicit StationOnPort(tally::sim::StationOptions options = {}, bool usb = true)
        : m_station(std::move(options)), m_port(m_station),
          m_listed("TALLYMAKER_EXTRA_PORTS",
                   QLatin1String(kDevice) +
                       (usb ? QStringLiteral("=USB\\VID_04D8&PID_FE88") : QString())) {
        m_port.open();
    }

    tally::sim::BaseStation& station() { return m_station; }
    tally::sim::StationPort& port() { return m_port; }
    // The command codes the station executed, in order.
    QList<int> executedCodes() const {
        QList<int> codes;
        for (const tally::Bytes& command : m_station.executed())
            codes << command.front();
        return codes;
    }

private:
    NoSystemPorts m_noSystemPorts;
    const tally::SystemSerialDevices::ScopedInstall m_system{m_noSystemPorts};
    tally::sim::BaseStation m_station;
    tally::sim::StationPort m_port;
    const tally::LinkPorts::ScopedInstall m_installed{0, m_port};
    ScopedEnvironment m_listed;
};

// The session views as calls recorded in order.
class RecordedViews final : public tally::SessionViews {
public:
    void fillReceivedDataList() override { calls << "fillReceivedDataList"; }
    void refreshMonitorViews() override { calls << "refreshMonitorViews"; }
    void initMatrixResult() override { calls << "initMatrixResult"; }
    void matrixResultFillFromDB() override { calls << "matrixResultFillFromDB"; }
    void refreshPlayerNamesView() override { calls << "refreshPlayerNamesView"; }
    void bindSessionGrids(const QString&) override { calls << "bindSessionGrids"; }
    void releaseSessionGrids() override { calls << "releaseSessionGrids"; }
    void setResultsFilter(const tally::ResultsFilterState& filter) override {
        filters.push_back(filter);
    }
    void checkSuspiciousContracts(int16_t board) override {
        calls << "checkSuspiciousContracts " + QString::number(board);
    }
    void refreshResultDisplays() override { calls << "refreshResultDisplays"; }
    void copySelectedScoresToClipboard() override { calls << "copySelectedScoresToClipboard"; }
    int32_t matrixCellId(int first, int second) const override {
        return cellIds.value({first, second});
    }
    int32_t matrixSectionCellId(int16_t section, int number, int board) const override {
        return sectionCellIds.value({section, number, board});
    }

    QStringList calls;
    std::vector<tally::ResultsFilterState> filters;
    QMap<QPair<int, int>, int32_t> cellIds;
    QMap<std::tuple<int, int, int>, int32_t> sectionCellIds;
};

// The main window as loading tables uses it, with the report window's texts kept instead of
// shown.
class ProvisioningWindowsKeepingReports final : public tally::ProvisioningWindows {
public:
    explicit ProvisioningWindowsKeepingReports(tally::frmMain& window) : m_window(window) {}
    QStringList selectedTableKeys() override { return m_window.selectedTableKeys(); }
    void deselectTable(const QString& key) override { m_window.deselectTable(key); }
    void selectAllTables() override { m_window.selectAllTables(); }
    void showOwnTables() override { m_window.showOwnTables(); }
    void refillTables(bool allTables) override { m_window.refillTables(allTables); }
    void refreshSessionViews() override { m_window.refreshSessionViews(); }
    void refreshPlayerNamesView() override { m_window.refreshPlayerNamesView(); }
    void showWait(const QString& text) override { m_window.showWait(text); }
    void hideWait() override { m_window.hideWait(); }
    void showReport(const QString& text) override { reports << text; }

    QStringList reports;

private:
    tally::MainWindowProvisioning m_window;
};

class ShellTest : public ::testing::Test {
protected:
    ShellTest() { tally::InstallSessionOpenHooks(m_hooks, window); }

    // Opens the built file through the program's one door; this computer is registered as the
    // first client.
    QString openSession(SessionBuilder builder) {
        QFile::remove(tempRoot() + "/session.tsd");
        QString path = builder.build();
        tally::ContinueSession(path);
        EXPECT_TRUE(tally::OpenSession.SessionOpen);
        return path;
    }
    static QString computer() { return tally::GetLocalComputerName(); }

    RecordedViews views;
    tally::frmMain window;
    const tally::ScopedService<tally::SessionViews> m_viewsSet{window.services().views, views};
    const tally::MainWindowControls& c = window.controls();
    ProvisioningWindowsKeepingReports provisioning{window};
    const tally::ProvisioningWindows::ScopedInstall m_provisioningInstalled{provisioning};

private:
    tally::SessionOpenHooks m_hooks;
    const tally::SessionOpenHooks::ScopedInstall m_hooksInstalled{m_hooks};
};

} // namespace tmtest
