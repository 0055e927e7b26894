#include "AppServerFixture.h"
#include "common/ProgramState.h"
#include "support/AppSimProcess.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>

using namespace tally;
using namespace tmtest;
using sim::ScriptedReply;
using Kind = ScriptedReply::Kind;

namespace {

int requestsOf(const sim::AppServerStandIn& server, const QString& operation) {
    int count = 0;
    for (const auto& request : server.requests())
        count += request.operation == operation ? 1 : 0;
    return count;
}

QString lastError() {
    const QStringList lines =
        readTextFile(GetLogFileLocation() + "/ErrLog.log").split("\r\n", Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

// A server that closes the connection without answering has seen the request once: the call
// fails and nothing is sent again behind the caller's back, whether the answer never began or
// broke off.
TEST_F(AppServerTest, ACloseWithoutAnswerIsOneRequestOnTheWire) {
    basAppServerCommunicator communicator(appLink());
    ASSERT_TRUE(connect(communicator));
    for (const int delay : {0, 200}) {
        SCOPED_TRACE(delay);
        const int before = requestsOf(m_server, "FinishSession");
        m_server.script("FinishSession", ScriptedReply::of(Kind::Drop, delay));
        EXPECT_FALSE(communicator.FinishSession("4711", "pw", "G"));
        EXPECT_EQ(requestsOf(m_server, "FinishSession") - before, 1);
        EXPECT_TRUE(lastError().endsWith(QString("Error number= %1").arg(AppCallError::Transport)))
            << lastError().toStdString();
    }
}

// The password never goes over plain HTTP but to this computer itself: end point 1 (the test
// server, an http address) is refused with the setting named, before any connection is tried.
TEST_F(AppServerTest, ThePasswordIsNotSentOverPlainHttpToAnotherHost) {
    setSetting("TestServerHost", "app-test.invalid");
    basAppServerCommunicator communicator(appLink());
    QString reply, error;
    EXPECT_FALSE(communicator.InitializeCommunication(
        "4711", "pw", basAppServerCommunicator::GetAppServerEndPointUrl(1), true, reply, error));
    EXPECT_TRUE(error.contains("EndPoint")) << error.toStdString();
    EXPECT_TRUE(error.contains("http://app-test.invalid:9009")) << error.toStdString();
    EXPECT_TRUE(log("ErrLog.log").contains(QString("ErrNr=%1").arg(AppCallError::PlainHttp)));
    EXPECT_TRUE(frmAppUploadStatus::instance().txtStatus()->toPlainText().contains(
        QString("failed (error %1; desc=").arg(AppCallError::PlainHttp)));

    // To a loopback address plain HTTP is allowed: it reaches the port (where nothing answers
    // HTTP here, so the call fails on the transport instead).
    EXPECT_FALSE(communicator.InitializeCommunication(
        "4711", "pw", QString("http://127.0.0.1:%1/").arg(m_server.port()), false, reply, error));
    EXPECT_FALSE(error.contains("EndPoint")) << error.toStdString();
}

// A reply larger than a message may be is refused as soon as its size is known or reached; the
// call fails cleanly and the next call on the same connection works.
TEST_F(AppServerTest, AnOversizedReplyFailsTheCallEarly) {
    setSetting("TimeOut", "60");
    basAppServerCommunicator communicator(appLink());
    ASSERT_TRUE(connect(communicator));
    for (const Kind kind : {Kind::HugeAnnounced, Kind::HugeStreamed}) {
        SCOPED_TRACE(int(kind));
        const qint64 before = m_server.hugeBytesSent();
        m_server.script("FinishSession", ScriptedReply::of(kind));
        EXPECT_FALSE(communicator.FinishSession("4711", "pw", "G"));
        EXPECT_TRUE(
            lastError().endsWith(QString("Error number= %1").arg(AppCallError::ReplyTooLarge)))
            << lastError().toStdString();
        // Announced, it is refused on its head; streamed, once the limit is reached, long before
        // the whole gigabyte (what the sockets buffer past the limit grows under load).
        const qint64 sent = m_server.hugeBytesSent() - before;
        EXPECT_LT(sent, kind == Kind::HugeAnnounced ? (qint64(32) << 20) : (qint64(512) << 20));
        m_server.script("FinishSession", {});
        EXPECT_TRUE(communicator.FinishSession("4711", "pw", "G"));
    }
}

// The client's own log and the folder it makes are the user's alone, like every other log.
TEST_F(AppServerTest, TheClientLogIsTheOwnersAlone) {
    const QString folder = tempRoot() + "/fresh/logs";
    tally::SettingsStore::save(tally::kSettingsApp, "Settings", "LogFileLocation", folder);
    ProgramStatus.AppLogMode = true;
    basAppServerCommunicator communicator(appLink());
    ASSERT_TRUE(connect(communicator));
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileInfo file(folder + "/Communicator.log");
    ASSERT_TRUE(file.exists());
    EXPECT_EQ(file.permissions() & (owner | QFileDevice::ExeOwner | others), owner);
    for (const QString& made : {folder, tempRoot() + "/fresh"})
        EXPECT_EQ(QFileInfo(made).permissions() & others, QFileDevice::Permissions())
            << made.toStdString();
}

// tm-appsim, the stand-in as a program, answers each operation with the fault it is given, and
// writes down each request it received, without the password.
TEST_F(AppServerTest, TheStandInProgramServesTheFaultsItIsGiven) {
    // Long enough for the huge reply to reach the limit on a loaded machine; the silent
    // operation waits it out once.
    setSetting("TimeOut", "15");
    const QString requestLog = tempRoot() + "/appsim-requests.log";
    QProcess server;
    const QString endPoint = tmtest::startAppSim(
        server, m_certificates.certificate, m_certificates.key,
        {"--fault", "FinishSession:drop", "--fault", "UpdateTdCalls:silent", "--fault",
         "UpdateBoardResults:huge", "--fault", "InitializeSession:slow:100", "--log", requestLog});
    ASSERT_TRUE(endPoint.startsWith("https://127.0.0.1:")) << endPoint.toStdString();

    basAppServerCommunicator communicator(appLink());
    QString reply, error;
    const QString password = "s3cret\"pw";
    ASSERT_TRUE(
        communicator.InitializeCommunication("4711", password, endPoint, false, reply, error));
    const AppItemList none;
    const std::pair<std::function<bool()>, long> cases[] = {
        {[&] { return communicator.FinishSession("4711", password, "G"); },
         AppCallError::Transport},
        {[&] { return communicator.UpdateTDCall("4711", password, "G", none); },
         AppCallError::TimedOut},
        {[&] { return communicator.UpdateBoardResults("4711", password, "G", none).accepted; },
         AppCallError::ReplyTooLarge},
    };
    for (const auto& [call, number] : cases) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(call());
        EXPECT_TRUE(lastError().endsWith(QString("Error number= %1").arg(number)))
            << lastError().toStdString();
    }
    EXPECT_TRUE(
        communicator
            .InitializeSession("4711", password, "G", nullptr, nullptr, nullptr, nullptr, nullptr)
            .accepted);
    server.kill();
    server.waitForFinished(30000);

    const QStringList lines = readTextFile(requestLog).split('\n', Qt::SkipEmptyParts);
    const QStringList operations{"IsSessionAlive", "FinishSession", "UpdateTdCalls",
                                 "UpdateBoardResults", "InitializeSession"};
    ASSERT_EQ(lines.size(), operations.size()) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.first(), R"(IsSessionAlive {"Password":"***","ClubNumber":"4711"})");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines.at(i).startsWith(operations.at(i) + R"( {")"))
            << lines.at(i).toStdString();
        EXPECT_TRUE(lines.at(i).contains(R"("Password":"***")")) << lines.at(i).toStdString();
        EXPECT_FALSE(lines.at(i).contains("s3cret")) << lines.at(i).toStdString();
    }
}
