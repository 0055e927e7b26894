/*
 * Drives basAppServerCommunicator against a scripted server and checks what each call sends,
 * returns and logs. A test that needs a working connection logs on first, which sends
 * IsSessionAlive, and scripts the reply of the operation it is about to call. The tests of a
 * broken installation give the communicator a path where the wrapper or its library is missing, so
 * they fail before a request leaves. Outcomes are read from the return values, the server's
 * recorded requests, the log files and the status window, which is one shared instance.
 */
#include "AppServerFixture.h"
#include "appserver/frmAppUploadStatus.h"
#include "common/ProgramState.h"

#include <QPlainTextEdit>
#include <QTimer>

using namespace tally;
using namespace tmtest;
using sim::ScriptedReply;

namespace {

// Values are matched to the property names by position. Fewer values than names leave the last
// properties unset; more would index past the end of the names.
AppItem item(AppItemKind kind, const QStringList& values) {
    AppItem made(kind);
    const QStringList& names = AppItemProperties(kind);
    for (qsizetype i = 0; i < values.size(); ++i)
        made.set(names.at(i), values.at(i));
    return made;
}

const QString kClub = R"("ClubNumber":"4711")";

} // namespace

// Every request reaches its operation with its fields in interface order, lists included
// (an empty list still sent); one request class reaches two operations.
TEST_F(AppServerTest, EveryOperationSendsItsFieldsInOrder) {
    basAppServerCommunicator communicator(appLink());
    ASSERT_TRUE(connect(communicator));
    // The log-on names no session: its body holds just the password and the club.
    EXPECT_EQ(lastBody(), R"({"Password":"pw",)" + kClub + "}");

    const AppItemList percentages{
        item(AppItemKind::BoardPercentage, {"1", "3", "NS", "7", "62.5", "0"})};
    // Six of the fifteen properties are given; the expected body below shows that the other nine
    // are still sent, as empty strings.
    const AppItemList results{item(AppItemKind::BoardResult, {"1", "3", "NS", "7", "2", "4"})};
    const AppItemList calls{item(AppItemKind::TdCall, {"2", "3", "5", "21:04"}),
                            item(AppItemKind::TdCall, {"2", "4", "6", "21:05"})};
    const AppItemList players{item(AppItemKind::Player, {"1", "3", "1", "NS", "12", "Ann", "G"})};
    bool failure = false;
    // Some calls return an AppCallResult instead of a bool. This reduces it to the accepted flag
    // and remembers whether any case reported a program failure, which a plain refusal by the
    // server must not do.
    const auto accepted = [&failure](const AppCallResult& result) {
        failure = failure || result.programFailure;
        return result.accepted;
    };
    QString error;
    struct Case {
        std::function<bool()> call;
        QString operation;
        QString body;
    };
    // The requests come in two field orders, GUID first or club first. Both strings leave the
    // object open, so that each case can add its own fields and the closing brace.
    const QString guidFirst = R"({"SessionGUID":"G","Password":"pw",)" + kClub;
    const QString clubFirst = R"({)" + kClub + R"(,"Password":"pw","SessionGUID":"G")";
    // The date and time texts are zero-padded with the day first: 4 March 2026 at 21:05:09 is sent
    // as "04-03-2026" and "21:05:09".
    const Case cases[] = {
        {[&] {
             return communicator.CreateSession("4711", "pw", "G", "Club night", QDate(2026, 3, 4),
                                               QTime(21, 5, 9), "3.7", error);
         },
         "CreateSession",
         guidFirst +
             R"(,"SessionName":"Club night","Date":"04-03-2026","Time":"21:05:09","ProgramVersion":"3.7"})"},
        {[&] { return communicator.FinishSession("4711", "pw", "G"); }, "FinishSession",
         guidFirst + "}"},
        {[&] {
             // Only the player list is passed. The four null lists must still appear in the body
             // as empty arrays, in their own places.
             return accepted(communicator.InitializeSession("4711", "pw", "G", nullptr, &players,
                                                            nullptr, nullptr, nullptr));
         },
         "InitializeSession",
         guidFirst +
             R"(,"Sections":[],"Players":[{"Class":"PlayerItem","SectionNo":"1","PairNo":"3",)"
             R"("PlayerInPair":"1","PairSide":"NS","PlayerNo":"12","PlayerName":"Ann","SessionGUID":"G"}],)"
             R"("HandRecords":[],"BoardAnalysis":[],"Movement":[]})"},
        {[&] { return accepted(communicator.UpdateBoardResults("4711", "pw", "G", results)); },
         "UpdateBoardResults",
         clubFirst +
             R"(,"Items":[{"Class":"BoardResultItem","SectionNo":"1","PairNo":"3","PairSide":"NS",)"
             R"("BoardNo":"7","RoundNo":"2","ContractLevel":"4","Strain":"","Doubling":"","Tricks":"",)"
             R"("DeclarerDirection":"","Lead":"","Score":"","PlayedSide":"","FixedValue":"","SuspiciousMark":""}]})"},
        {[&] { return communicator.UpdateBoardPercentages("4711", "pw", "G", percentages); },
         "UpdateBoardPercentages",
         clubFirst + R"(,"Items":[{"Class":"BoardPercentageItem","SectionNo":"1","PairNo":"3",)"
                     R"("PairSide":"NS","BoardNo":"7","Percentage":"62.5","UnusualScore":"0"}]})"},
        {[&] { return accepted(communicator.UpdateSessionRankings("4711", "pw", "G", {})); },
         "UpdateSessionRankings", guidFirst + R"(,"Rankings":[]})"},
        {[&] { return communicator.UpdateTDCall("4711", "pw", "G", calls); }, "UpdateTdCalls",
         clubFirst +
             R"(,"TdCalls":[{"Class":"TdCallItem","SectionNo":"2","RoundNo":"3","TableNo":"5","CallTime":"21:04"},)"
             R"({"Class":"TdCallItem","SectionNo":"2","RoundNo":"4","TableNo":"6","CallTime":"21:05"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation.toStdString());
        // Each operation is called twice, first refused with two texts and then accepted, so the
        // logs hold a failed and a successful line for it.
        m_server.script(c.operation, ScriptedReply::refuse({"first", "second"}));
        EXPECT_FALSE(c.call());
        EXPECT_EQ(m_server.requests().back().operation, c.operation);
        // Compared after the refused call: a refusal is the server's answer to a complete request.
        EXPECT_EQ(lastBody(), c.body);
        m_server.script(c.operation, {});
        EXPECT_TRUE(c.call());
    }
    // Only CreateSession writes to this string, and its second, accepted call leaves the refusal
    // texts in place. Each text is numbered and ends with a line break; the error log below has
    // the same texts with the break between them removed.
    EXPECT_EQ(error, "1. first\r\n2. second\r\n");
    EXPECT_FALSE(failure);
    // ETID adds up the steps that were reached: a refused call without lists logs 96 (32 + 64),
    // and the player list adds 2, which makes 98.
    EXPECT_TRUE(log("ErrLog.log")
                    .contains("Proc=basAppServerCommunicator.InitializeSession; ETID=98; Error=1. "
                              "first2. second"));
    EXPECT_TRUE(log("AppLog.log").contains("TD call sent; GUID=G; TDcalls.count=2; success=True"));
    EXPECT_TRUE(log("AppLog.log")
                    .contains("Rankings uploaded; GUID=G; sessionrankings.count=0; success=False"));
    // The quote after the password is how it stands in a request body, so this catches a body
    // copied into the error log.
    EXPECT_FALSE(log("ErrLog.log").contains("pw\""));
}

TEST_F(AppServerTest, RefusedConnectionLogsStepSevenAndTheServerTexts) {
    m_server.script("IsSessionAlive", ScriptedReply::refuse({"Unknown club"}));
    basAppServerCommunicator communicator(appLink());
    QString reply, error;
    EXPECT_FALSE(communicator.InitializeCommunication("4711", "secret-pw", m_server.endPoint(),
                                                      true, reply, error));
    EXPECT_EQ(error, "1. Unknown club\r\n");
    // ErrNr is 0 because no error was raised on the way: the server answered, and its answer was
    // no.
    EXPECT_TRUE(log("ErrLog.log")
                    .contains("basAppServerCommunicator.InitializeCommunication error; ETID=7; "
                              "ErrNr=0; ErrDesc=1. Unknown club"));
    // toPlainText gives line breaks as "\n", whatever the text that was appended used.
    EXPECT_EQ(frmAppUploadStatus::instance().txtStatus()->toPlainText(),
              "Initializing communication.....failed. Server error = \n1. Unknown club\n");
}

// Without a wrapper call reaching the server nothing is sent: the step mask stops at 32.
TEST_F(AppServerTest, InitializeSessionWithoutListsStillSendsAndMasksTheSteps) {
    basAppServerCommunicator communicator(appLink());
    EXPECT_FALSE(
        communicator
            .InitializeSession("4711", "pw", "G", nullptr, nullptr, nullptr, nullptr, nullptr)
            .accepted);
    // Not connected yet, so the call fails without a server text and Error= stays empty.
    EXPECT_TRUE(log("ErrLog.log").contains("InitializeSession; ETID=32; Error="));
    ASSERT_TRUE(connect(communicator));
    // A refusal without texts: the call still fails, and the step mask is the only thing the log
    // line can tell.
    m_server.script("InitializeSession", ScriptedReply::refuse({}));
    EXPECT_FALSE(
        communicator
            .InitializeSession("4711", "pw", "G", nullptr, nullptr, nullptr, nullptr, nullptr)
            .accepted);
    // Now that a request has gone out, 64 is added to the 32 of the unconnected call, which gives
    // 96.
    EXPECT_TRUE(log("ErrLog.log").contains("InitializeSession; ETID=96; Error=\r\n") ||
                log("ErrLog.log").endsWith("InitializeSession; ETID=96; Error=\r\n"));
    EXPECT_EQ(
        lastBody(),
        R"({"SessionGUID":"G","Password":"pw","ClubNumber":"4711","Sections":[],"Players":[],"HandRecords":[],"BoardAnalysis":[],"Movement":[]})");
}

// A server that answers anything but the reply object fails the call, never a success.
TEST_F(AppServerTest, GarbageRepliesFailTheRequest) {
    basAppServerCommunicator communicator(appLink());
    // One log-on serves all the rounds, so a broken reply must leave the communicator able to make
    // the next call.
    ASSERT_TRUE(connect(communicator));
    using Kind = ScriptedReply::Kind;
    // A reply that arrives but cannot be read as the reply object has one number, whatever is
    // wrong with it; an HTTP error and a dropped connection each have their own.
    const std::pair<Kind, long> cases[] = {{Kind::NotJson, AppCallError::MalformedReply},
                                           {Kind::TruncatedJson, AppCallError::MalformedReply},
                                           {Kind::NoSuccessFlag, AppCallError::MalformedReply},
                                           {Kind::HttpError, AppCallError::HttpStatus},
                                           {Kind::Drop, AppCallError::Transport}};
    for (const auto& [kind, number] : cases) {
        ScriptedReply reply;
        reply.kind = kind;
        m_server.script("FinishSession", reply);
        EXPECT_FALSE(communicator.FinishSession("4711", "pw", "G"));
        // The number is looked for at the end of the log, so the line must be the newest one.
        EXPECT_TRUE(log("ErrLog.log").endsWith(QString("; Error number= %1\r\n").arg(number)))
            << int(kind) << log("ErrLog.log").toStdString();
    }
}

// The time-out also bounds the log-on before it, so it is long enough for a log-on on a loaded
// machine; the reply never comes.
TEST_F(AppServerTest, SlowReplyFailsWithTheTimeOut) {
    setSetting("TimeOut", "15");
    basAppServerCommunicator communicator(appLink());
    ASSERT_TRUE(connect(communicator));
    // Only FinishSession stays silent; the log-on above has had its answer.
    m_server.script("FinishSession", ScriptedReply::of(ScriptedReply::Kind::Silent));
    EXPECT_FALSE(communicator.FinishSession("4711", "pw", "G"));
    EXPECT_TRUE(
        log("ErrLog.log").endsWith(QString("; Error number= %1\r\n").arg(AppCallError::TimedOut)));
}

// The password travels in the request body only: not in the error or app log, not in the
// client's own log.
TEST_F(AppServerTest, PasswordIsInNoLog) {
    ProgramStatus.AppLogMode = true;
    // The refusal makes the call write to the error log as well, so that log has something to
    // check.
    m_server.script("FinishSession", ScriptedReply::refuse({"no"}));
    basAppServerCommunicator communicator(appLink());
    ASSERT_TRUE(connect(communicator, "Zx9-secret"));
    EXPECT_FALSE(communicator.FinishSession("4711", "Zx9-secret", "G"));
    // Shows that the password really was sent; without this, its absence from the logs would prove
    // nothing.
    EXPECT_TRUE(lastBody().contains("Zx9-secret"));
    const QDir logs(GetLogFileLocation());
    // The loop below checks only files that exist, so the client's own log must be known to be
    // there.
    EXPECT_TRUE(logs.exists("Communicator.log"));
    for (const QString& name : logs.entryList(QDir::Files))
        EXPECT_FALSE(log(name).contains("Zx9-secret")) << name.toStdString();
}

TEST_F(AppServerTest, MissingWrapperGives429WithBoxAndStatusLine) {
    basAppServerCommunicator communicator(
        {tempRoot() + "/no-such-applink", std::chrono::seconds(1)});
    // The answer is queued before the call, because the message box opens while the call runs.
    prompts().answerMessage(PromptResult::Ok);
    QString reply, error;
    EXPECT_FALSE(communicator.InitializeCommunication("4711", "pw", m_server.endPoint(), true,
                                                      reply, error));
    ASSERT_EQ(prompts().messages().size(), 1u);
    const QString box = prompts().messages()[0].text;
    EXPECT_TRUE(box.endsWith("\rError number: 429")) << box.toStdString();
    // The box names the missing file and how to build it.
    EXPECT_TRUE(box.contains(tempRoot() + "/no-such-applink")) << box.toStdString();
    EXPECT_TRUE(box.contains("Build the program again")) << box.toStdString();
    EXPECT_EQ(prompts().messages()[0].icon, PromptIcon::Critical);
    // ETID=1 marks the failure as coming from the first step, before there is a wrapper to talk
    // to.
    EXPECT_TRUE(
        log("ErrLog.log").contains("InitializeCommunication error; ETID=1; ErrNr=429; ErrDesc="));
    EXPECT_TRUE(frmAppUploadStatus::instance().txtStatus()->toPlainText().contains(
        "failed (error 429; desc="));
    EXPECT_TRUE(m_server.requests().empty());
}

// `applink` without its client library beside it: 48, and the status window's warning.
TEST_F(AppServerTest, MissingClientLibraryGives48AndTheReinstallWarning) {
    const QString lonely = tempRoot() + "/lonely";
    QDir().mkpath(lonely);
    // The copy stands alone in its folder, so the wrapper is found but the library it needs is
    // not.
    ASSERT_TRUE(
        QFile::copy(QCoreApplication::applicationDirPath() + "/applink", lonely + "/applink"));
    QFile::setPermissions(lonely + "/applink", QFile::ExeOwner | QFile::ReadOwner);
    basAppServerCommunicator communicator({lonely + "/applink", std::chrono::seconds(5)});
    QString reply, error;
    EXPECT_FALSE(communicator.InitializeCommunication("4711", "pw", m_server.endPoint(), true,
                                                      reply, error));
    // A later step than with a missing wrapper, 5 instead of 1, since the wrapper itself could be
    // used.
    EXPECT_TRUE(log("ErrLog.log").contains("ETID=5; ErrNr=48; ErrDesc=Error in loading DLL"));
    frmAppUploadStatus& status = frmAppUploadStatus::instance();
    // With the warning showing, this call must not start the timer that would close the window.
    status.StartTimerToUnload();
    EXPECT_FALSE(status.txtWarning()->isHidden());
    EXPECT_FALSE(status.Timer1()->isActive()); // stays until closed
    // The window is shared, so it would otherwise still be open for later tests.
    status.close();
}
