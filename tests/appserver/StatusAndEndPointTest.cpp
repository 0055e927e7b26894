#include "AppServerFixture.h"
#include "appserver/frmAppUploadStatus.h"
#include "platform/ProcessState.h"

#include <QPlainTextEdit>
#include <QTimer>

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

TEST(AppUploadStatus, IntervalsAndWarning) {
    const struct {
        bool requestResult, programFailure;
        int interval;
    } cases[] = {{true, false, 1500}, {false, false, 5000}, {true, true, 10000}};
    for (const auto& c : cases) {
        frmAppUploadStatus& window = frmAppUploadStatus::instance();
        window.UpdateStatus(c.requestResult, "step.....", {}, c.programFailure);
        window.StartTimerToUnload();
        EXPECT_EQ(window.Timer1()->interval(), c.interval);
        EXPECT_EQ(window.txtWarning()->isHidden(), !c.programFailure);
        if (c.programFailure) {
            EXPECT_EQ(window.txtWarning()->toPlainText(),
                      "WARNING!\n\nProgram files are corrupted.\nPlease reinstall Tallymaker "
                      "Control Software.");
        }
        window.Timer1_Timer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frmAppUploadStatus::loaded(), nullptr); // the next use starts a fresh report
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

// The reset between tests ends the shared window and forgets the hook that brings the sessions
// dialog back, so that neither reaches into the next test.
TEST(AppUploadStatus, TheResetBetweenTestsForgetsTheWindowAndItsHook) {
    int reopened = 0;
    frmAppUploadStatus::setSessionsDialogOpener([&] { ++reopened; });
    frmAppUploadStatus::instance().UpdateStatus(true, "A.....", {}, false);
    ProcessState::resetAll();
    EXPECT_EQ(frmAppUploadStatus::loaded(), nullptr);
    frmAppUploadStatus& window = frmAppUploadStatus::instance();
    EXPECT_TRUE(window.txtStatus()->toPlainText().isEmpty());
    window.intFrm = 1;
    window.Timer1_Timer();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reopened, 0);
}
