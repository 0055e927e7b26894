#pragma once

#include "appserver/AppServerStandIn.h"
#include "appserver/basAppServerCommunicator.h"
#include "appserver/frmAppUploadStatus.h"
#include "common/Settings.h"
#include "fixtures/TestCertificates.h"
#include "platform/SettingsStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

namespace tmtest {

// Takes the program's events until `done` holds, at most `bound`; whether it holds. The bound
// only keeps a test that went wrong from waiting for ever: every call it waits for has a
// time-out of its own, and a machine loaded to several times its cores takes minutes over what
// a quiet one does in seconds.
inline bool EventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds bound = std::chrono::minutes(5)) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < bound.count())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// A stand-in with a certificate for 127.0.0.1 whose authority the client trusts, and a
// communicator whose `applink` is the one built beside the tests.
class AppServerTest : public ::testing::Test {
protected:
    AppServerTest()
        : m_certificates(MakeCertificates(tempRoot() + "/pki", "server", "127.0.0.1")),
          m_trust("TALLYMAKER_EXTRA_CA", m_certificates.authority),
          m_server(m_certificates.certificate, m_certificates.key) {
        // Far longer than any call takes on a loaded machine: a test of the time-out sets its own.
        setSetting("TimeOut", "60");
    }
    // A test that failed shows what the program logged: a call that failed says why only there.
    void TearDown() override {
        if (!HasFailure())
            return;
        for (const char* name : {"ErrLog.log", "AppLog.log"})
            std::cerr << "--- " << name << " of the failed test:\n"
                      << log(name).toStdString() << "\n";
    }
    ~AppServerTest() override {
        if (tally::frmAppUploadStatus* window = tally::frmAppUploadStatus::loaded())
            window->Timer1_Timer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void setSetting(const QString& key, const QString& value) {
        tally::SettingsStore::save(tally::kSettingsApp, "App", key, value);
    }
    static tally::AppLinkSettings
    appLink(std::chrono::milliseconds margin = std::chrono::seconds(5)) {
        return {QCoreApplication::applicationDirPath() + "/applink", margin};
    }
    bool connect(tally::basAppServerCommunicator& communicator, const QString& password = "pw") {
        QString reply, error;
        return communicator.InitializeCommunication("4711", password, m_server.endPoint(), false,
                                                    reply, error);
    }
    static QString log(const QString& name) {
        return readTextFile(tally::GetLogFileLocation() + "/" + name);
    }
    QString lastBody() const {
        const auto requests = m_server.requests();
        return requests.empty() ? QString() : QString::fromUtf8(requests.back().body);
    }

    CertificateFiles m_certificates;
    ScopedEnvironment m_trust;
    tally::sim::AppServerStandIn m_server;
};

} // namespace tmtest
