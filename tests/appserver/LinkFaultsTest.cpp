#include "AppServerFixture.h"
#include "appserver/AppLinkProcess.h"
#include "fixtures/TestCertificates.h"
#include "support/ErrorNumber.h"

#include <QFile>
#include <QtEndian>

using namespace tally;
using namespace tmtest;

namespace {

// A stand-in for `applink` written as a script.
QString script(const QString& name, const QByteArray& body) {
    const QString path = tempRoot() + "/" + name;
    writeTextFile(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

} // namespace

// A child that hangs, writes garbage or dies mid-call fails the call and is ended. Only the
// silent child meets the call's wait: the others' own bytes or end fail the call, so their wait
// is far longer than any machine takes to run them, and a loaded machine cannot turn a garbled
// answer into a silent one.
TEST(AppLinkFaults, EveryBrokenChildFailsTheCall) {
    using std::chrono::milliseconds;
    const struct {
        QByteArray body;
        milliseconds wait;
        long number;
    } cases[] = {
        {"exec sleep 60", milliseconds(300), AppCallError::LinkSilent},
        {"head -c 4 >/dev/null; printf '\\000\\000\\000\\005oops!'; exec sleep 60",
         milliseconds(50000), AppCallError::LinkProtocol},
        {"head -c 4 >/dev/null; exit 3", milliseconds(50000), AppCallError::LinkDied},
        {"printf '\\377\\377\\377\\377'; exec sleep 60", milliseconds(50000),
         AppCallError::LinkProtocol},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // No allowance for the start: the silent child meets the call's own wait.
        AppLinkProcess child(script(QString("child%1").arg(n++), c.body),
                             std::chrono::milliseconds::zero());
        EXPECT_EQ(errorNumberOf([&] { child.call({{"Call", "FinishSession"}}, c.wait); }),
                  c.number);
        EXPECT_FALSE(child.running());
    }
}

// A child reads its first call only once it has started, which a busy machine makes slow: that
// time does not count against the call's own wait.
TEST(AppLinkFaults, AChildSlowToStartStillAnswersItsFirstCall) {
    const QString frame = tempRoot() + "/answer";
    const QByteArray answer = R"({"Ok":true,"Reply":"{}"})";
    QByteArray bytes(4, '\0');
    qToBigEndian(quint32(answer.size()), bytes.data());
    writeTextFile(frame, bytes + answer);
    AppLinkProcess child(
        script("slow", "sleep 1; head -c 4 >/dev/null; cat '" + frame.toUtf8() + "'; exec sleep 60"));
    const QJsonObject reply = child.call({{"Call", "FinishSession"}}, std::chrono::milliseconds(300));
    EXPECT_TRUE(reply.value("Ok").toBool());
}

// A failure whose error number is no whole 32-bit number is a malformed answer, like any other;
// a number in range is the call's error.
TEST(AppLinkFaults, AFailureNumberOutOfRangeIsAMalformedAnswer) {
    const std::pair<QByteArray, long> cases[] = {
        {R"({"Ok":false,"ErrNr":1e300,"ErrDesc":"x"})", AppCallError::LinkProtocol},
        {R"({"Ok":false,"ErrNr":-1e300,"ErrDesc":"x"})", AppCallError::LinkProtocol},
        {R"({"Ok":false,"ErrNr":4294967296,"ErrDesc":"x"})", AppCallError::LinkProtocol},
        {R"({"Ok":false,"ErrNr":2.5,"ErrDesc":"x"})", AppCallError::LinkProtocol},
        {R"({"Ok":false,"ErrNr":"48","ErrDesc":"x"})", AppCallError::LinkProtocol},
        {R"({"Ok":false,"ErrDesc":"x"})", AppCallError::LinkProtocol},
        {R"({"Ok":false,"ErrNr":48,"ErrDesc":"x"})", 48},
        {R"({"Ok":false,"ErrNr":-2147483648,"ErrDesc":"x"})", -2147483648L},
    };
    int n = 0;
    for (const auto& [answer, number] : cases) {
        SCOPED_TRACE(answer.toStdString());
        const QString frame = tempRoot() + QString("/answer%1").arg(n);
        QByteArray bytes(4, '\0');
        qToBigEndian(quint32(answer.size()), bytes.data());
        writeTextFile(frame, bytes + answer);
        AppLinkProcess child(script(QString("answering%1").arg(n++),
                                    "head -c 4 >/dev/null; cat '" + frame.toUtf8() +
                                        "'; exec sleep 60"));
        EXPECT_EQ(errorNumberOf([&] {
                      child.call({{"Call", "FinishSession"}}, std::chrono::seconds(10));
                  }),
                  number);
    }
}

TEST_F(AppServerTest, HangingWrapperFailsTheRequestWithItsLogLine) {
    basAppServerCommunicator communicator(
        {script("silent", "exec sleep 60"), std::chrono::milliseconds(300),
         std::chrono::milliseconds::zero()});
    QString reply, error;
    EXPECT_FALSE(communicator.InitializeCommunication("4711", "pw", m_server.endPoint(), false,
                                                      reply, error));
    EXPECT_TRUE(
        log("ErrLog.log").contains(QString("ETID=2; ErrNr=%1").arg(AppCallError::LinkSilent)));
}

// Certificates that do not verify are refused before any request is sent.
TEST_F(AppServerTest, UntrustedOrWrongHostCertificateIsRefused) {
    const CertificateFiles otherAuthority =
        MakeCertificates(tempRoot() + "/other", "other", "127.0.0.1");
    const CertificateFiles otherHost =
        MakeCertificates(tempRoot() + "/host", "host", "server.invalid");
    struct Case {
        const char* what;
        QString certificate, key, trusted;
    } cases[] = {{"untrusted authority", otherAuthority.certificate, otherAuthority.key,
                  m_certificates.authority},
                 {"other host name", otherHost.certificate, otherHost.key, otherHost.authority}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::AppServerStandIn server(c.certificate, c.key);
        ScopedEnvironment trust("TALLYMAKER_EXTRA_CA", c.trusted);
        basAppServerCommunicator communicator(appLink());
        QString reply, error;
        EXPECT_FALSE(communicator.InitializeCommunication("4711", "pw", server.endPoint(), false,
                                                          reply, error));
        EXPECT_TRUE(error.contains("certificate")) << error.toStdString();
        EXPECT_TRUE(server.requests().empty());
    }
}
