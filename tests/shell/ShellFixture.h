#pragma once

// The main window with the hooks of opening and closing the session database installed, as the
// program starts them: the session provisioning's and the main window's.

#include "common/FileHelpers.h"
#include "database/SessionHandle.h"
#include "database/SessionOpen.h"
#include "database/SessionOpenHooks.h"
#include "fixtures/SessionBuilder.h"
#include "session/ProvisioningServices.h"
#include "shell/MainWindow.h"
#include "shell/SessionWindowState.h"
#include "shell/ShellServices.h"
#include "support/TestHarness.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace tmtest {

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

    QStringList calls;
};

class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        tally::InstallProvisioningServices(m_hooks);
        tally::InstallMainWindowHooks(m_hooks, window);
    }

    // Opens the built file through the program's one door; this computer is registered as the
    // first client.
    QString openSession(SessionBuilder builder) {
        QFile::remove(tempRoot() + "/session.tsd");
        QString path = builder.build();
        tally::ContinueSession(path);
        EXPECT_TRUE(tally::Session.SessionOpen);
        return path;
    }
    static QString computer() { return tally::GetLocalComputerName(); }

    RecordedViews views;
    const tally::SessionViews::ScopedInstall m_viewsInstalled{views};
    tally::frmMain window;
    const tally::MainWindowControls& c = window.controls();

private:
    tally::SessionOpenHooks m_hooks;
    const tally::SessionOpenHooks::ScopedInstall m_hooksInstalled{m_hooks};
};

} // namespace tmtest
