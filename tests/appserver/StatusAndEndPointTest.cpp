#include "AppServerFixture.h"
#include "appserver/frmAppUploadStatus.h"
#include "platform/ProcessState.h"
#include "support/MainWindowStandIn.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <QWindow>

using namespace tally;
using namespace tmtest;

TEST(AppEndPoints, TableOfAddresses) {
    const struct {
        int16_t endPoint;
        const char* alternative;
        const char* host;
        QString address;
    } cases[] = {
        {1, "no", "t1", "http://t1:9009/"},
        {1, "yes", "t1", "http://t1:9009/"},
        {2, "no", "t2", "https://t2:9000/"},
        {2, "yes", "t2", "https://t2"},
        {3, "no", "p", "https://p:9001/"},
        {3, "yes", "p", "https://p:80/"},
        {3, "no", "p:8443", "https://p:8443/"},
        {0, "no", "p", ""},
        {4, "yes", "p", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        SettingsStore::save(kSettingsApp, "App", "AltServerPort", c.alternative);
        for (const char* key : {"TestServerHost", "TestServiceHost", "ProductionHost"})
            SettingsStore::save(kSettingsApp, "App", key, c.host);
        EXPECT_EQ(basAppServerCommunicator::GetAppServerEndPointUrl(c.endPoint), c.address);
    }
    EXPECT_EQ(basAppServerCommunicator::JoinServerErrors({}), "");
}

// A report whose every request succeeded closes itself after 1.5 s; a failure stays until the
// director closes it, with the warning to reinstall when the program itself failed.
TEST(AppUploadStatus, ASuccessClosesItselfAndAFailureStays) {
    const struct {
        bool requestResult, programFailure;
        bool closesItself;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        frmAppUploadStatus& window = frmAppUploadStatus::instance();
        window.showOver(nullptr);
        window.UpdateStatus(c.requestResult, "step.....", {}, c.programFailure);
        window.StartTimerToUnload();
        EXPECT_EQ(window.Timer1()->isActive(), c.closesItself);
        if (c.closesItself) {
            EXPECT_EQ(window.Timer1()->interval(), 1500);
        }
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.txtWarning()->isHidden(), !c.programFailure);
        if (c.programFailure) {
            EXPECT_EQ(window.txtWarning()->toPlainText(),
                      "WARNING!\n\nProgram files are corrupted.\nBuild the program again: "
                      "building its target tmpro (as scripts/run does) puts every program and "
                      "library it loads or starts in its folder.");
        }
        if (c.closesItself)
            window.Timer1_Timer();
        else
            window.close(); // the director's close
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frmAppUploadStatus::loaded(), nullptr); // the next use starts a fresh report
    }
}

// A failure reported after a successful upload armed the close stays: its timer is stopped, and
// a tick already on its way closes nothing.
TEST(AppUploadStatus, AFailureAfterASuccessStays) {
    for (const bool programFailure : {false, true}) {
        SCOPED_TRACE(programFailure ? "program failure" : "request failure");
        frmAppUploadStatus& window = frmAppUploadStatus::instance();
        window.showOver(nullptr);
        window.UpdateStatus(true, "first.....OK\r\n", {}, false);
        window.StartTimerToUnload();
        ASSERT_TRUE(window.Timer1()->isActive());
        // A request refused, or the program failing on a request that went through.
        window.UpdateStatus(programFailure, "second.....failed\r\n", {}, programFailure);
        EXPECT_FALSE(window.Timer1()->isActive());
        window.Timer1_Timer();
        window.StartTimerToUnload(); // the second upload's end
        EXPECT_FALSE(window.Timer1()->isActive());
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(frmAppUploadStatus::loaded(), &window);
        EXPECT_EQ(window.txtWarning()->isHidden(), !programFailure);
        window.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The window belongs to the window that opened it, or to the main window when nothing named
// one, and comes up as a window of its own above it, not as a widget inside it: transient for
// it, so that the window manager keeps it above its owner.
TEST(AppUploadStatus, IsOwnedByTheWindowThatOpenedIt) {
    MainWindowStandIn mainWindow;
    mainWindow.show();
    QWidget dialog;
    auto* const button = new QWidget(&dialog);
    dialog.show();
    const struct {
        const char* name;
        QWidget* opener;
        QWidget* owner;
    } cases[] = {{"a dialog's button", button, &dialog}, {"nothing named", nullptr, &mainWindow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmAppUploadStatus& window = frmAppUploadStatus::instance();
        window.showOver(c.opener);
        EXPECT_EQ(window.parentWidget(), c.owner);
        EXPECT_TRUE(window.isWindow());
        // The type for which the X11 platform sets WM_TRANSIENT_FOR; a plain window gets none.
        EXPECT_EQ(window.windowType(), Qt::Dialog);
        EXPECT_TRUE(window.isVisible());
        ASSERT_NE(window.windowHandle(), nullptr);
        EXPECT_EQ(window.windowHandle()->transientParent(), c.owner->windowHandle());
        EXPECT_NE(c.owner->windowHandle(), nullptr);
        EXPECT_EQ(window.windowTitle(), "Tallymaker App - upload status");
        window.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frmAppUploadStatus::loaded(), nullptr);
    }
}

TEST(AppUploadStatus, OldTextReplacedEverywhereAndSessionsDialogBack) {
    int reopened = 0;
    frmAppUploadStatus::setSessionsDialogOpener([&] { ++reopened; });
    for (int16_t intFrm : {0, 1}) {
        frmAppUploadStatus& window = frmAppUploadStatus::instance();
        window.intFrm = intFrm;
        window.UpdateStatus(true, "A.....x\r\nB.....x\r\n", {}, false);
        window.UpdateStatus(true, "done", "x", false);
        EXPECT_EQ(window.txtStatus()->toPlainText(), "A.....done\nB.....done\n");
        window.Timer1_Timer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(reopened, 1);
    frmAppUploadStatus::setSessionsDialogOpener({});
}

TEST(AppUploadStatus, TheReportAndTheWayBackAreGoneAfterTheResetBetweenTests) {
    int reopened = 0;
    frmAppUploadStatus::setSessionsDialogOpener([&] { ++reopened; });
    frmAppUploadStatus::instance().UpdateStatus(true, "left open", {}, false);
    ProcessState::resetAll();
    EXPECT_EQ(frmAppUploadStatus::loaded(), nullptr);
    frmAppUploadStatus& window = frmAppUploadStatus::instance();
    EXPECT_EQ(window.txtStatus()->toPlainText(), "");
    window.intFrm = 1;
    window.Timer1_Timer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(reopened, 0);
}
