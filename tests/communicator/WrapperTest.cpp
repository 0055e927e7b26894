/*
 * Drives ComRestClientWrapper inside the test process, with neither a child program nor a network.
 * Each test gives the wrapper a factory that makes a recording client; the wrapper owns that
 * client, so what reaches it is written to a record the test holds and reads after each call.
 * Requests go in as JSON objects and come back as JSON objects, except in the last test, which
 * takes the framed bytes and reads them back with a MessageReader.
 */
#include "applink/ComRestClientWrapper.h"
#include "platform/Error.h"
#include "support/TestHarness.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// The starting values differ on purpose from what an unset wrapper passes on: a setter that was
// never called leaves "unset", -1 or true here, where the first test expects "", 0 and false.
struct Seen {
    int made = 0;
    QString endPoint = "unset";
    int32_t timeOut = -1;
    bool logging = true;
    QString folder = "unset";
    QString operation;
    QByteArray body;
    QString replyText = "alive";
};

// Every send succeeds with an empty error list, so a failed answer in these tests comes from the
// wrapper and not from its client.
class RecordingClient final : public CommunicatorClient {
public:
    explicit RecordingClient(Seen& seen) : m_seen(seen) { ++m_seen.made; }
    void setEndPoint(const QString& address) override { m_seen.endPoint = address; }
    void setTimeOut(int32_t seconds) override { m_seen.timeOut = seconds; }
    void setLogging(bool on) override { m_seen.logging = on; }
    void setLogFolder(const QString& folder) override { m_seen.folder = folder; }
    CommunicatorResult send(const QString& operation, const CommunicatorRequest& request) override {
        m_seen.operation = operation;
        m_seen.body = request.body();
        return {true, {true, m_seen.replyText, {}}, 0, {}};
    }
    CommunicatorResult slowResponse(float) override { return {true, {true, {}, {}}, 0, {}}; }

private:
    // Held by reference: the test must declare its Seen before the wrapper, so that the record
    // outlives the client the wrapper owns.
    Seen& m_seen;
};

QJsonObject set(const char* property, const QJsonValue& value) {
    return {{"Call", "Set"}, {"Property", property}, {"Value", value}};
}

} // namespace

// The client is made on the first request with the properties as they are then; later writes
// do not reach it.
TEST(Wrapper, ClientMadeOnFirstRequestKeepsItsSettings) {
    Seen seen;
    ComRestClientWrapper wrapper([&] { return std::make_unique<RecordingClient>(seen); });
    const QJsonObject answer = wrapper.handle({{"Call", "IsSessionAlive"}});
    EXPECT_TRUE(answer["Ok"].toBool());
    EXPECT_EQ(answer["Reply"].toObject()["ReplyText"].toString(), "alive");
    EXPECT_EQ(seen.made, 1);
    EXPECT_EQ(seen.endPoint, "");
    EXPECT_EQ(seen.timeOut, 0);
    EXPECT_FALSE(seen.logging);
    EXPECT_EQ(seen.folder, "");
    // Password and club number are sent even though neither was set, as empty strings.
    EXPECT_EQ(seen.body, R"({"Password":"","ClubNumber":""})");

    wrapper.handle(set("EndPoint", "https://later/"));
    wrapper.handle({{"Call", "FinishSession"}});
    EXPECT_EQ(seen.made, 1);
    EXPECT_EQ(seen.endPoint, "");
    // Initializing is what carries the later end point to a client; the two requests before it
    // left the old one in place.
    EXPECT_TRUE(wrapper.handle({{"Call", "InitializeCommunication"}})["Value"].toBool());
    EXPECT_EQ(seen.endPoint, "https://later/");
    EXPECT_EQ(wrapper.handle({{"Call", "GetServerVersion"}})["Value"].toString(),
              "Version: 1.0.166");
}

// The session's date and time arrive in ISO form and leave in the server's fixed forms, on a
// 24-hour clock; anything else fails the call instead of being guessed at.
TEST(Wrapper, CreateSessionReformatsDateAndTime) {
    Seen seen;
    ComRestClientWrapper wrapper([&] { return std::make_unique<RecordingClient>(seen); });
    const auto create = [&](const char* date, const char* time) {
        return wrapper.handle({{"Call", "CreateSession"},
                               {"Texts", QJsonObject{{"Date", date}, {"Time", time}}}});
    };
    EXPECT_TRUE(create("2026-03-04", "21:05:09")["Ok"].toBool());
    // The day comes first on the way out: 2026-03-04 is 4 March and leaves as 04-03-2026.
    EXPECT_TRUE(seen.body.contains(R"("Date":"04-03-2026","Time":"21:05:09")"));
    // The same date and time in a regional form, which could also be read as 3 April.
    const QJsonObject regional = create("4/3/2026", "9:05:09 PM");
    EXPECT_FALSE(regional["Ok"].toBool());
    EXPECT_EQ(regional["ErrNr"].toInt(), 13);
}

// A factory that throws leaves no client behind, so each of the three calls runs it again and
// `tries` ends at 3. Initializing reports the failure as the value false, while a request fails
// with the number of the error thrown.
TEST(Wrapper, MissingLibraryFailsEveryRequestAndIsTriedAgain) {
    int tries = 0;
    ComRestClientWrapper wrapper([&]() -> std::unique_ptr<CommunicatorClient> {
        ++tries;
        throw TmError(AppCallError::LibraryMissing, "Error in loading DLL");
    });
    EXPECT_FALSE(wrapper.handle({{"Call", "InitializeCommunication"}})["Value"].toBool());
    const QJsonObject answer = wrapper.handle({{"Call", "UpdateTdCalls"}});
    EXPECT_FALSE(answer["Ok"].toBool());
    EXPECT_EQ(answer["ErrNr"].toInt(), 48);
    wrapper.handle({{"Call", "UpdateTdCalls"}});
    EXPECT_EQ(tries, 3);
}

// The answer as `applink` writes it is always a message the program takes: whole up to a
// message's limit, and one byte past it a failed call (reply too large).
TEST(Wrapper, AnAnswerUpToTheMessageLimitPassesWhole) {
    Seen seen;
    ComRestClientWrapper wrapper([&] { return std::make_unique<RecordingClient>(seen); });
    const qsizetype envelope =
        QByteArray(R"({"Ok":true,"Reply":{"Errors":[],"ReplyText":"","Success":true}})").size();
    for (const qsizetype over : {0, 1}) {
        SCOPED_TRACE(over);
        // The envelope is 63 bytes and an 'x' is one byte in UTF-8 with no escape in JSON, so the
        // text fills the message to exactly the limit for 0 and to one byte more for 1.
        seen.replyText = QString(qsizetype(MessageReader::kMaxMessage) - envelope + over, 'x');
        MessageReader reader;
        reader.append(wrapper.answer({{"Call", "FinishSession"}}));
        const std::optional<QJsonObject> answer = reader.next();
        ASSERT_TRUE(answer.has_value());
        // Nothing is left over after the one message, so the frame's length agrees with the bytes
        // written.
        EXPECT_FALSE(reader.hasPartial());
        EXPECT_EQ(answer->value("Ok").toBool(), over == 0);
        if (over == 0) {
            EXPECT_EQ(answer->value("Reply").toObject().value("ReplyText").toString(),
                      seen.replyText);
        } else {
            EXPECT_EQ(answer->value("ErrNr").toInt(), AppCallError::ReplyTooLarge);
        }
    }
}
