#include "appserver/AppServerStandIn.h"
#include "common/AppWire.h"
#include "communicator/CommunicatorClient.h"
#include "fixtures/TestCertificates.h"
#include "support/AppSimProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace tally;
using namespace tmtest;
using sim::ScriptedReply;

namespace {

// The `applink` built beside the tests, talked to as the program does: framed messages on its
// standard input and output.
class LinkChild {
public:
    LinkChild() {
        m_process.start(QCoreApplication::applicationDirPath() + "/applink", {});
        m_process.waitForStarted(30000);
    }
    ~LinkChild() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished(30000);
    }

    // The answer, or nothing when none is whole within `bound`. Raises InvalidArgument for a
    // frame the program would refuse.
    std::optional<QJsonObject> call(const QJsonObject& message, std::chrono::milliseconds bound) {
        m_process.write(FrameMessage(message));
        const QDeadlineTimer deadline(bound);
        MessageReader reader;
        for (;;) {
            if (std::optional<QJsonObject> answer = reader.next())
                return answer;
            if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
                return std::nullopt;
            reader.append(m_process.readAllStandardOutput());
        }
    }

    // The most memory the child has held so far, in KiB.
    qint64 peakKib() const {
        const QRegularExpressionMatch peak =
            QRegularExpression(R"(VmHWM:\s*(\d+) kB)").match(procFile("status"));
        return peak.hasMatch() ? peak.captured(1).toLongLong() : -1;
    }
    // The child's file of that name in /proc; empty when it cannot be read.
    QString procFile(const char* name) const {
        QFile file(QString("/proc/%1/%2").arg(m_process.processId()).arg(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

private:
    QProcess m_process;
};

// A trusted certificate for 127.0.0.1, the stand-in in the test and a child whose end point it is.
class LinkChildTest : public ::testing::Test {
protected:
    LinkChildTest()
        : m_certificates(MakeCertificates(tempRoot() + "/pki", "server", "127.0.0.1")),
          m_trust("TALLYMAKER_EXTRA_CA", m_certificates.authority),
          m_server(m_certificates.certificate, m_certificates.key) {}

    // A fresh child with the end point and time-out (seconds) set.
    static std::unique_ptr<LinkChild> child(const QString& endPoint, int timeOut) {
        auto link = std::make_unique<LinkChild>();
        for (const auto& [property, value] :
             {std::pair<QString, QJsonValue>{"EndPoint", endPoint}, {"TimeOutInSeconds", timeOut}})
            link->call({{"Call", "Set"}, {"Property", property}, {"Value", value}},
                       std::chrono::seconds(30));
        return link;
    }

    CertificateFiles m_certificates;
    ScopedEnvironment m_trust;
    sim::AppServerStandIn m_server;
};

} // namespace

// A chunk that announces 2^63 - 1 bytes (tm-appsim's fault "chunk-overflow") is read like any
// other body: refused once the bytes pass the reply's limit, long before the call's own time-out,
// with the child's memory bounded.
TEST_F(LinkChildTest, AnOverflowingChunkSizeEndsAtTheReplyLimit) {
    QProcess server;
    const QString endPoint =
        tmtest::startAppSim(server, m_certificates.certificate, m_certificates.key,
                            {"--fault", "UpdateTdCalls:chunk-overflow"});
    ASSERT_FALSE(endPoint.isEmpty());
    const auto link = child(endPoint, 120);
    const std::optional<QJsonObject> answer =
        link->call({{"Call", "UpdateTdCalls"}}, std::chrono::seconds(100));
    server.kill();
    server.waitForFinished(30000);
    ASSERT_TRUE(answer.has_value()) << "no answer within the time-out of 120 s";
    EXPECT_EQ(answer->value("ErrNr").toInt(), AppCallError::ReplyTooLarge);
    EXPECT_TRUE(answer->value("ErrDesc").toString().contains(
        QString("more than the %1 accepted").arg(kMaxReplyBytes)))
        << answer->value("ErrDesc").toString().toStdString();
    const qint64 peak = link->peakKib();
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 512 * 1024) << "KiB";
}

// A reply whose answer would pass a message's limit fails the call as a reply too large, never
// as a frame the program must refuse.
TEST_F(LinkChildTest, AnAnswerNeverPassesTheMessageLimit) {
    // The answer {"Ok":true,"Reply":{"Errors":[],"ReplyText":"…","Success":true}} around a reply
    // text one byte too long for it; the reply itself is 20 bytes shorter.
    const qsizetype envelope =
        QByteArray(R"({"Ok":true,"Reply":{"Errors":[],"ReplyText":"","Success":true}})").size();
    const qsizetype size = qsizetype(MessageReader::kMaxMessage) - envelope + 1;
    m_server.script("FinishSession", {ScriptedReply::Kind::Accept, {}, QString(size, 'x'), 0});
    const auto link = child(m_server.endPoint(), 0);
    std::optional<QJsonObject> answer;
    try {
        answer = link->call({{"Call", "FinishSession"}}, std::chrono::seconds(300));
    } catch (const std::exception& error) {
        FAIL() << "the answer is no message the program takes: " << error.what();
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value("ErrNr").toInt(), AppCallError::ReplyTooLarge)
        << answer->value("ErrDesc").toString().toStdString();
}

// A reply is taken up to the size a reply object needs with ample room, and refused one byte
// past it (the answer the program reads stays small); the same child then answers again.
TEST_F(LinkChildTest, AReplyIsTakenUpToItsCap) {
    const qsizetype envelope = QByteArray(R"({"Errors":[],"ReplyText":"","Success":true})").size();
    const auto link = child(m_server.endPoint(), 60);
    for (const qsizetype over : {0, 1}) {
        SCOPED_TRACE(over);
        const QString text(qsizetype(kMaxReplyBytes) - envelope + over, 'x');
        m_server.script("FinishSession", {ScriptedReply::Kind::Accept, {}, text, 0});
        const std::optional<QJsonObject> answer =
            link->call({{"Call", "FinishSession"}}, std::chrono::seconds(100));
        ASSERT_TRUE(answer.has_value());
        if (over == 0) {
            EXPECT_EQ(answer->value("Reply").toObject().value("ReplyText").toString(), text);
        } else {
            EXPECT_EQ(answer->value("ErrNr").toInt(), AppCallError::ReplyTooLarge);
            EXPECT_TRUE(answer->value("ErrDesc").toString().contains(
                QString("more than the %1 accepted").arg(kMaxReplyBytes)))
                << answer->value("ErrDesc").toString().toStdString();
        }
    }
}

// The child carries the club's password: it leaves no core file behind, even when started with
// core dumps on.
TEST_F(LinkChildTest, TheChildLeavesNoCoreFile) {
    struct CoreDumpsOn {
        rlimit saved{};
        CoreDumpsOn() {
            ::getrlimit(RLIMIT_CORE, &saved);
            const rlimit on{saved.rlim_max, saved.rlim_max};
            ::setrlimit(RLIMIT_CORE, &on);
        }
        ~CoreDumpsOn() { ::setrlimit(RLIMIT_CORE, &saved); }
    };
    std::unique_ptr<LinkChild> link;
    {
        const CoreDumpsOn on;
        link = std::make_unique<LinkChild>();
    }
    // An answer shows the child is past its start.
    ASSERT_TRUE(link->call({{"Call", "GetServerVersion"}}, std::chrono::seconds(30)).has_value());
    const QRegularExpressionMatch core =
        QRegularExpression(R"(Max core file size\s+(\S+)\s+(\S+))").match(link->procFile("limits"));
    ASSERT_TRUE(core.hasMatch()) << link->procFile("limits").toStdString();
    EXPECT_EQ(core.captured(1), "0");
    EXPECT_EQ(core.captured(2), "0");
}
