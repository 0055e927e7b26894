#include "PublicationFixture.h"
#include "appserver/PassUploads.h"
#include "appserver/ProcessExternalUpdates.h"
#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "database/SessionOpenHooks.h"
#include "fixtures/FailingSyncs.h"
#include "fixtures/FaultyDisk.h"
#include "platform/Error.h"
#include "platform/db/PrivateStoreAside.h"
#include "session/SectionTable.h"
#include "session/provisioning/ProvisioningServices.h"
#include "support/FileAccessAsUser.h"
#include "support/NoDataFolder.h"
#include "support/ScopedEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tally {
namespace {

using sim::ScriptedReply;
using tmtest::PublicationTest;
using tmtest::tempRoot;

// Only what a test that went wrong waits at most: a loaded machine takes minutes over a runner.
constexpr int kWaitMs = 300000;

// The queue of the open session with the session's upload store, as the program makes it.
class UploadStore : public PublicationTest {
protected:
    std::unique_ptr<cAppUploadQueue> storedQueue() {
        return std::make_unique<cAppUploadQueue>(communicator, deals, results, connector(),
                                                 OpenSessionUploadStore());
    }
    // Every board-result item sent from the given request on, as
    // "section/pair/side/board/round".
    std::vector<QString> acceptedResults(size_t fromRequest = 0) const {
        std::vector<QString> items;
        const auto requests = m_server.requests();
        for (size_t i = fromRequest; i < requests.size(); ++i) {
            if (requests[i].operation != "UpdateBoardResults")
                continue;
            for (const QJsonValue item :
                 QJsonDocument::fromJson(requests[i].body)["Items"].toArray())
                items.push_back(QStringList{item["SectionNo"].toString(), item["PairNo"].toString(),
                                            item["PairSide"].toString(), item["BoardNo"].toString(),
                                            item["RoundNo"].toString()}
                                    .join('/'));
        }
        return items;
    }
    // A statement on the store file, run by the sqlite3 program; what it printed.
    static QString onStore(const QString& sql) {
        QProcess sqlite;
        sqlite.start("sqlite3", {AppUploadStore::defaultPath(), sql});
        if (!sqlite.waitForFinished(kWaitMs) || sqlite.exitCode() != 0)
            ADD_FAILURE() << sqlite.readAllStandardError().toStdString();
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }
    // The entries the store file holds, read by the sqlite3 program.
    static int storedEntries() { return onStore("SELECT COUNT(*) FROM \"AppUploads\"").toInt(); }
    // Makes the file the open session database, as the runner does.
    static void openSession(const QString& file) {
        OpenSession.SessionDatabase = db::Database::open(file);
        LoadSectionTable();
    }
    // Settings that let a runner reach the stand-in.
    void reachServer() {
        setSetting("EndPoint", "3");
        setSetting("ProductionHost", QString("127.0.0.1:%1").arg(m_server.port()));
        setSetting("ClubNumber", "4711");
        setSetting("Password", "pw");
    }
    // A read pass that stores four results on the session and is killed (SIGKILL) before it
    // queued them for the server.
    static void killedPassStoringFour(const QString& runner, const QString& session) {
        QProcess pass;
        pass.start(runner, {session, "--store", "4"});
        ASSERT_TRUE(pass.waitForStarted(kWaitMs));
        QByteArray out;
        while (!out.contains("stored") && pass.waitForReadyRead(kWaitMs))
            out += pass.readAllStandardOutput();
        ASSERT_TRUE(out.contains("stored"))
            << out.toStdString() << pass.readAllStandardError().toStdString();
        pass.kill();
        ASSERT_TRUE(pass.waitForFinished(kWaitMs));
        EXPECT_EQ(pass.exitStatus(), QProcess::CrashExit);
    }
    // The program started again twice on the session with the server working: nothing is
    // left waiting either time.
    static void restartTwice(const QString& runner, const QString& session) {
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            QProcess again;
            again.start(runner, {session});
            ASSERT_TRUE(again.waitForFinished(kWaitMs));
            EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
            EXPECT_EQ(again.readAllStandardOutput(), "pending 0\n");
        }
    }
    // What a read pass keeps of a director call of section 1 before the call's commit.
    static QByteArray keptCall() {
        AppItem call(AppItemKind::TdCall);
        call.set("SectionNo", "1");
        call.set("TableNo", "2");
        call.set("RoundNo", "1");
        call.set("CallTime", "21:04:05");
        PassAppItems items;
        items.PassDirectorCalls << call;
        return PassItemsToJson(items);
    }
    // Six results of {G1} a call, on boards `first` onwards.
    QStringList sixResults(int first) {
        QStringList ids;
        for (int board = first; board < first + 6; ++board)
            ids << QString::number(addResult({.board = board}));
        return ids;
    }
};

// Entries waiting when the session closes are there when it opens again, in their order, and
// leave the store only once the server confirmed them.
TEST_F(UploadStore, EntriesWaitingAtACloseAreSentWhenTheSessionOpensAgain) {
    m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
    m_server.script("InitializeSession", ScriptedReply::refuse({"not now"}));
    {
        const auto stored = storedQueue();
        stored->AddScoreCollectionToQueue(sixResults(1), "{G1}");
        stored->AddScoreCollectionToQueue(sixResults(7), "{G1}");
        AppItemList players{AppItem(AppItemKind::Player)};
        players[0].set("PlayerNo", "101");
        stored->AddPlayerCollectionToQueue(players, "{G1}");
        stored->InitiateProcess(false);
        EXPECT_TRUE(stored->QueuePending());
    }
    EXPECT_EQ(storedEntries(), 3);

    // Another instance on the same session keeps its own entries.
    ProgramStatus.ConcurrentInstanceMode = true;
    EXPECT_FALSE(storedQueue()->QueuePending());
    ProgramStatus.ConcurrentInstanceMode = false;

    m_server.script("UpdateBoardResults", {});
    m_server.script("InitializeSession", {});
    const size_t before = m_server.requests().size();
    const auto reopened = storedQueue();
    ASSERT_TRUE(reopened->QueuePending());
    reopened->InitiateProcess(false);
    EXPECT_FALSE(reopened->QueuePending());
    EXPECT_EQ(storedEntries(), 0);
    const std::vector<QString> sent = acceptedResults(before);
    EXPECT_EQ(sent.size(), 24u); // twelve results, each the NS and the EW pair's item
    EXPECT_EQ(std::set<QString>(sent.begin(), sent.end()).size(), sent.size());
    EXPECT_EQ(sent.front(), "1/1/NS/1/1");
    EXPECT_TRUE(storedQueue()->QueuePending() == false);
}

// A write of the store whose sync fails after its commit is in the file, and is used as
// written: the entry keeps its ID, so that the server's confirmation removes it, and the session
// opened again sends it no second time; a record's items kept so are there once, and go when
// given up. The error log says the write is not confirmed on the disk.
TEST_F(UploadStore, AWriteWhoseSyncFailedIsUsedAndSentOnce) {
    const auto stored = storedQueue();
    std::optional<qint64> collected;
    {
        const tmtest::FailingSyncs failing(AppUploadStore::defaultPath() + "-wal",
                                           tmtest::FailingSyncs::Calls::Every);
        stored->AddScoreCollectionToQueue(sixResults(1), "{G1}");
        collected = stored->KeepCollected(keptCall());
        ASSERT_GT(failing.asked(), 0);
    }
    EXPECT_TRUE(collected);
    EXPECT_EQ(storedEntries(), 1);
    EXPECT_TRUE(log("ErrLog.log")
                    .contains("AppUploadStore: the uploads of a pass in " +
                              AppUploadStore::defaultPath() +
                              ": written, not confirmed on the disk"))
        << log("ErrLog.log").toStdString();
    EXPECT_FALSE(log("ErrLog.log").contains("keeping the uploads"))
        << log("ErrLog.log").toStdString();
    ASSERT_EQ(stored->Collected().size(), 1u);
    stored->DropCollected(*collected);
    EXPECT_TRUE(stored->Collected().empty());

    stored->InitiateProcess(false);
    EXPECT_FALSE(stored->QueuePending());
    EXPECT_EQ(storedEntries(), 0);
    EXPECT_FALSE(storedQueue()->QueuePending());
    EXPECT_EQ(acceptedResults().size(), 12u); // six results, each the NS and the EW pair's item
}

// The program killed while results wait: started again with the server working, it sends each
// of them exactly once.
TEST_F(UploadStore, ResultsWaitingAtAKillAreSentOnceAfterTheRestart) {
    reachServer();
    m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
    const QString runner = QCoreApplication::applicationDirPath() + "/tm-appqueue-runner";
    const QString session = OpenSession.SessionDatabase.name();

    QProcess held;
    QStringList arguments{session, "--hold"};
    for (const int first : {1, 7, 13})
        arguments << "--add"
                  << "{G1}=" + sixResults(first).join(',');
    held.start(runner, arguments);
    ASSERT_TRUE(held.waitForStarted(kWaitMs));
    QByteArray out;
    while (!out.contains("held") && held.waitForReadyRead(kWaitMs))
        out += held.readAllStandardOutput();
    ASSERT_TRUE(out.contains("pending 1\nheld")) << out.toStdString();
    held.kill(); // SIGKILL
    ASSERT_TRUE(held.waitForFinished(kWaitMs));
    EXPECT_EQ(held.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(storedEntries(), 3);
    EXPECT_EQ(acceptedResults().size(), 12u); // the first entry's one refused try

    m_server.script("UpdateBoardResults", {});
    const size_t refused = m_server.requests().size();
    restartTwice(runner, session);
    const std::vector<QString> sent = acceptedResults(refused);
    EXPECT_EQ(sent.size(), 36u); // 18 results, each the NS and the EW pair's item
    EXPECT_EQ(std::set<QString>(sent.begin(), sent.end()).size(), sent.size());
    EXPECT_EQ(storedEntries(), 0);
}

// At an open, of the results above the mark only those this instance stored and never queued
// are queued: not those the pass queued, nor erasures, the partner's or the scoring program's.
TEST_F(UploadStore, AnOpenQueuesOnlyThisInstancesResultsThatWereNeverQueued) {
    SessionOpenHooks hooks;
    InstallProvisioningServices(hooks); // the section table's app flags
    setSetting("AppPublication", "yes");
    {
        const auto stored = storedQueue();
        QueueUnqueuedResults(*stored); // the first open starts the mark
        stored->AddScoreCollectionsToQueue({{{QString::number(addResult({.board = 1}))}, "{G1}"}});
        addResult({.board = 2});
        addResult({.board = 3, .erased = true});
        addResult({.board = 4, .flag = "Processed2"});
        addResult({.board = 5, .flag = "ExternalUpdate"});
        addResult({.board = 6, .flag = "Processed1"});
    }
    for (int open = 0; open < 2; ++open) {
        const auto reopened = storedQueue();
        QueueUnqueuedResults(*reopened);
        reopened->InitiateProcess(false);
        EXPECT_FALSE(reopened->QueuePending());
    }
    std::vector<QString> sent = acceptedResults();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<QString>{"1/1/EW/1/1", "1/1/EW/2/1", "1/1/EW/6/1", "1/1/NS/1/1",
                                          "1/1/NS/2/1", "1/1/NS/6/1"}));
}

// A read pass killed after it stored results but before its end, where the results are
// queued: the restart queues them, and each reaches the server exactly once; results stored
// by the concurrent instance are left to it.
TEST_F(UploadStore, ResultsOfAKilledReadPassAreSentOnceAfterTheRestart) {
    reachServer();
    setSetting("AppPublication", "yes");
    const QString runner = QCoreApplication::applicationDirPath() + "/tm-appqueue-runner";
    const QString session = OpenSession.SessionDatabase.name();
    addResult({.board = 9}); // there before this instance ever opened the session

    ASSERT_NO_FATAL_FAILURE(killedPassStoringFour(runner, session));
    EXPECT_EQ(storedEntries(), 1);                  // board 9's, queued at the pass's open
    addResult({.board = 10, .flag = "Processed2"}); // the concurrent instance's
    EXPECT_TRUE(acceptedResults().empty());

    restartTwice(runner, session);
    std::vector<QString> sent = acceptedResults();
    std::sort(sent.begin(), sent.end());
    // Board 9 too: at the first open nothing told whether it had gone its way.
    EXPECT_EQ(sent, (std::vector<QString>{"1/1/EW/1/1", "1/1/EW/2/1", "1/1/EW/3/1", "1/1/EW/4/1",
                                          "1/1/EW/9/1", "1/1/NS/1/1", "1/1/NS/2/1", "1/1/NS/3/1",
                                          "1/1/NS/4/1", "1/1/NS/9/1"}));
    EXPECT_EQ(storedEntries(), 0);
}

// Next week's session written under the same file name after a pass on it was killed: the new
// file starts with no mark and no entries of its own. Every result of it is sent; the old
// file's waiting entry is neither sent for it nor removed.
TEST_F(UploadStore, ANewSessionFileAtTheSamePathTakesNothingOfTheOldOnes) {
    reachServer();
    setSetting("AppPublication", "yes");
    const QString runner = QCoreApplication::applicationDirPath() + "/tm-appqueue-runner";
    const QString session = OpenSession.SessionDatabase.name();
    const QStringList lastWeek = sixResults(1); // queued at the first open, refused
    m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
    QProcess old;
    old.start(runner, {session, "--add", "{G1}=" + lastWeek.first()});
    ASSERT_TRUE(old.waitForFinished(kWaitMs));
    ASSERT_EQ(old.readAllStandardOutput(), "pending 1\n")
        << old.readAllStandardError().toStdString();
    m_server.script("UpdateBoardResults", {});
    const size_t refused = m_server.requests().size();

    OpenSession.SessionDatabase.close();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(session + suffix);
    tmtest::BuildAppSession(true, "H");
    ASSERT_EQ(OpenSession.SessionDatabase.name(), session);
    OpenSession.SessionDatabase.close();
    ASSERT_NO_FATAL_FAILURE(killedPassStoringFour(runner, session));

    restartTwice(runner, session);
    std::vector<QString> sent = acceptedResults(refused);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<QString>{"1/1/EW/1/1", "1/1/EW/2/1", "1/1/EW/3/1", "1/1/EW/4/1",
                                          "1/1/NS/1/1", "1/1/NS/2/1", "1/1/NS/3/1", "1/1/NS/4/1"}));
    for (size_t i = refused; i < m_server.requests().size(); ++i)
        EXPECT_FALSE(m_server.requests()[i].body.contains("{G1}"));
    // The old file's two waiting entries (its results of the first open, and the one added).
    EXPECT_EQ(onStore("SELECT \"SessionGUID\" FROM \"AppUploads\""), "{G1}\n{G1}");
}

// "Club.tsd" and "club.tsd" are two files, here even copies of one session: each keeps its
// own queue, and neither takes, sends or removes the other's entries.
TEST_F(UploadStore, TwoPathsThatDifferOnlyInCaseKeepTwoQueues) {
    const QString upper = tempRoot() + "/Club.tsd";
    const QString lower = tempRoot() + "/club.tsd";
    OpenSession.SessionDatabase.copyTo(upper);
    OpenSession.SessionDatabase.copyTo(lower);

    m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
    openSession(upper);
    storedQueue()->AddScoreCollectionToQueue(sixResults(1), "{G1}");
    m_server.script("UpdateBoardResults", {});

    openSession(lower);
    const size_t before = m_server.requests().size();
    {
        const auto stored = storedQueue();
        EXPECT_FALSE(stored->QueuePending());
        stored->AddScoreCollectionToQueue(sixResults(7), "{G1}");
        stored->InitiateProcess(false);
        EXPECT_FALSE(stored->QueuePending());
    }
    std::vector<QString> sent = acceptedResults(before);
    EXPECT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent.front(), "1/1/NS/7/1");
    EXPECT_EQ(storedEntries(), 1);

    openSession(upper);
    const size_t reopened = m_server.requests().size();
    const auto stored = storedQueue();
    ASSERT_TRUE(stored->QueuePending());
    stored->InitiateProcess(false);
    sent = acceptedResults(reopened);
    EXPECT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent.front(), "1/1/NS/1/1");
    EXPECT_EQ(storedEntries(), 0);
}

// A row whose queue cannot be read (the store damaged by a disk fault or another writer) is
// logged once and stays in the store as it is; the entries before and after it are sent.
TEST_F(UploadStore, ADamagedRowHoldsBackNoneOfTheOthers) {
    for (const char* damage : {"70000", "-32769", "'Scores'", "NULL"}) {
        SCOPED_TRACE(damage);
        m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
        {
            const auto stored = storedQueue();
            for (const int first : {1, 7, 13})
                stored->AddScoreCollectionToQueue(sixResults(first), "{G1}");
        }
        const QString damaged = onStore("SELECT MAX(\"ID\") - 1 FROM \"AppUploads\"");
        onStore(
            QString("UPDATE \"AppUploads\" SET \"Queue\"=%1 WHERE \"ID\"=%2").arg(damage, damaged));
        m_server.script("UpdateBoardResults", {});
        const size_t before = m_server.requests().size();

        const auto stored = storedQueue();
        ASSERT_TRUE(stored->QueuePending());
        stored->InitiateProcess(false);
        EXPECT_FALSE(stored->QueuePending());
        const std::vector<QString> sent = acceptedResults(before);
        ASSERT_EQ(sent.size(), 24u);
        EXPECT_EQ(sent.front(), "1/1/NS/1/1");
        EXPECT_EQ(sent.back(), "1/1/EW/18/1");
        EXPECT_EQ(onStore("SELECT \"ID\" FROM \"AppUploads\""), damaged);
        EXPECT_EQ(log("ErrLog.log").count("entry ID=" + damaged + " cannot be read"), 1);
        onStore("DELETE FROM \"AppUploads\"");
    }
}

// A store the program made before the session keyed it: of the entries of this file's path,
// those of its own app sessions are sent; an earlier file's and another spelling's stay. Its
// mark there still has the results a killed pass left above it queued.
TEST_F(UploadStore, AnEarlierStoreGivesTheSessionItsOwnEntriesOnly) {
    SessionOpenHooks hooks;
    InstallProvisioningServices(hooks); // the section table's app flags
    setSetting("AppPublication", "yes");
    const QString session = QFileInfo(OpenSession.SessionDatabase.name()).absoluteFilePath();
    const QString queued = QString::number(addResult({.board = 1}));
    const QString marked = QString::number(addResult({.board = 2}));
    addResult({.board = 3}); // stored by a killed pass, never queued
    {
        using db::FieldDef;
        db::Database earlier = db::openPrivateStore(
            AppUploadStore::defaultPath(),
            {{"AppUploads",
              {FieldDef::autoNumber("ID"), FieldDef::date("Added"), FieldDef::memo("SessionFile"),
               FieldDef::integer("Instance"), FieldDef::integer("Queue"),
               FieldDef::memo("SessionGUID"), FieldDef::of("Items", db::FieldType::LongBinary)},
              {}},
             {"AppResultMarks",
              {FieldDef::memo("SessionFile"), FieldDef::integer("Instance"),
               FieldDef::of("LastResultID", db::FieldType::Long)},
              {}}});
        const QByteArray items = "[\"" + queued.toUtf8() + "\"]";
        for (const auto& [file, guid] : {std::pair{session, "{X1}"},
                                         {session, "{G1}"},
                                         {QFileInfo(session).path() + "/APP.tsd", "{G1}"}})
            earlier.execute(R"(INSERT INTO "AppUploads" ("SessionFile","Instance","Queue",)"
                            R"("SessionGUID","Items") VALUES (?,0,1,?,?))",
                            {file, guid, items});
        earlier.execute(R"(INSERT INTO "AppResultMarks" VALUES (?,0,?))", {session, marked});
    }

    const auto stored = storedQueue();
    QueueUnqueuedResults(*stored);
    stored->InitiateProcess(false);
    EXPECT_FALSE(stored->QueuePending());
    std::vector<QString> sent = acceptedResults();
    std::sort(sent.begin(), sent.end());
    // The mark of the path may be an earlier file's: the session's first mark starts at 0, so
    // every result goes (board 1 also with its entry), and board 3 that a killed pass left.
    EXPECT_EQ(sent, (std::vector<QString>{"1/1/EW/1/1", "1/1/EW/1/1", "1/1/EW/2/1", "1/1/EW/3/1",
                                          "1/1/NS/1/1", "1/1/NS/1/1", "1/1/NS/2/1", "1/1/NS/3/1"}));
    EXPECT_EQ(onStore("SELECT \"SessionGUID\" FROM \"AppUploads\" ORDER BY \"ID\""), "{X1}\n{G1}");
    // The old mark is this session's now: a later file at the path starts at its own.
    EXPECT_EQ(onStore("SELECT COUNT(*) FROM \"AppResultMarks\" WHERE \"SessionIdentity\" IS NULL"),
              "0");
}

// How the session file comes to be where it is opened next.
enum class Move { Renamed, Moved, ThroughALink, RenamedWithANewSessionAtItsPath, RestoredInPlace };

struct MoveCase {
    const char* name;
    Move move;
    bool restored; // the four results before the move were sent
};

void PrintTo(const MoveCase& moveCase, std::ostream* out) {
    *out << moveCase.name;
}

// One case a test, so that the cases' program runs go to the shards side by side.
class MovedSession : public UploadStore, public ::testing::WithParamInterface<MoveCase> {
protected:
    // Moves the session's files (the file, -wal and -shm) to `to`; `to`.
    static QString moveFiles(const QString& session, const QString& to) {
        QDir().mkpath(QFileInfo(to).path());
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::rename(session + suffix, to + suffix);
        return to;
    }
    // Puts a copy of `from` at `to`, without the journal files of what was there.
    static bool place(const QString& from, const QString& to) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(to + suffix);
        return QFile::copy(from, to);
    }
    // The path the session is opened at after the move.
    static QString moveSession(Move move, const QString& session, const QString& pristine) {
        switch (move) {
        case Move::Renamed:
            return moveFiles(session, tempRoot() + "/Renamed.tsd");
        case Move::Moved:
            return moveFiles(session, tempRoot() + "/elsewhere/app.tsd");
        case Move::ThroughALink: {
            const QString link = tempRoot() + "/Link.tsd";
            QFile::remove(link);
            QFile::link(session, link);
            return link;
        }
        case Move::RenamedWithANewSessionAtItsPath: {
            const QString renamed = moveFiles(session, tempRoot() + "/LastWeek.tsd");
            tmtest::BuildAppSession(true, "H");
            OpenSession.SessionDatabase.close();
            return renamed;
        }
        case Move::RestoredInPlace:
            place(pristine, session);
            return session;
        }
        return session;
    }
};

// A session file renamed, moved, opened through a symbolic link, renamed with a new session
// written at its old path, or restored from a backup in place: the results its uploads were
// waiting for and those a killed pass left unqueued are all sent from where it is now, and none
// under another session's GUID.
TEST_P(MovedSession, TakesItsWaitingUploadsAlong) {
    const MoveCase& c = GetParam();
    reachServer();
    setSetting("AppPublication", "yes");
    const QString runner = QCoreApplication::applicationDirPath() + "/tm-appqueue-runner";
    const QString session = OpenSession.SessionDatabase.name();
    OpenSession.SessionDatabase.close();
    const QString pristine = tempRoot() + "/pristine.tsd";
    ASSERT_TRUE(QFile::copy(session, pristine));
    QFile::remove(AppUploadStore::defaultPath());
    ASSERT_TRUE(place(pristine, session));
    const size_t from = m_server.requests().size();
    // Four results stored by a killed pass, queued at the next open, their send refused, or
    // (restored) sent.
    if (!c.restored)
        m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
    ASSERT_NO_FATAL_FAILURE(killedPassStoringFour(runner, session));
    QProcess waiting;
    waiting.start(runner, {session});
    ASSERT_TRUE(waiting.waitForFinished(kWaitMs));
    EXPECT_EQ(waiting.readAllStandardOutput(), c.restored ? "pending 0\n" : "pending 1\n");
    m_server.script("UpdateBoardResults", {});
    const size_t before = m_server.requests().size();
    // And a director call that a killed pass kept, never queued.
    openSession(session);
    ASSERT_TRUE(storedQueue()->KeepCollected(keptCall()));
    OpenSession.SessionDatabase.close();

    const QString now = moveSession(c.move, session, pristine);
    ASSERT_NO_FATAL_FAILURE(killedPassStoringFour(runner, now));
    restartTwice(runner, now);
    // Boards 1 to 4 twice (the waiting four and the killed pass's four), or once.
    const std::vector<QString> sent = acceptedResults(before);
    EXPECT_EQ(sent.size(), c.restored ? 8u : 16u);
    EXPECT_EQ(std::set<QString>(sent.begin(), sent.end()).size(), 8u);
    for (size_t i = from; i < m_server.requests().size(); ++i)
        if (m_server.requests()[i].operation == "UpdateBoardResults") {
            EXPECT_TRUE(m_server.requests()[i].body.contains("\"{G1}\""));
        }
    // The call, once to each shown app session.
    EXPECT_EQ(operations().mid(int(before)).count("UpdateTdCalls"), 2);
    EXPECT_EQ(storedEntries(), 0);
    EXPECT_EQ(onStore("SELECT COUNT(*) FROM \"AppCollectedItems\""), "0");
}

INSTANTIATE_TEST_SUITE_P(
    EveryMove, MovedSession,
    ::testing::Values(MoveCase{"Renamed", Move::Renamed, false},
                      MoveCase{"Moved", Move::Moved, false},
                      MoveCase{"ThroughALink", Move::ThroughALink, false},
                      MoveCase{"RenamedWithANewSessionAtItsPath",
                               Move::RenamedWithANewSessionAtItsPath, false},
                      MoveCase{"RestoredInPlace", Move::RestoredInPlace, true}),
    [](const ::testing::TestParamInfo<MoveCase>& test) { return std::string(test.param.name); });

// The POSIX locks this process holds on the file, as the kernel lists them.
int locksOn(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    // "1: POSIX  ADVISORY  READ 4711 fe:00:10953110 128 128"
    const QString pid = QString::number(::getpid());
    const QString inode = ':' + QString::number(status.st_ino);
    int count = 0;
    for (const QString& line : QString::fromLatin1(locks.readAll()).split('\n')) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.size() >= 6 && fields[1] == "POSIX" && fields[4] == pid &&
            fields[5].endsWith(inode))
            ++count;
    }
    return count;
}

// Rows that an earlier store kept under another name of the open session's file (a symbolic
// link, as the key once spelled it, or a hard link) are this session's: the open takes them
// over, telling so from the names alone. Opening the file a second time to compare would drop
// the process's locks on the open session.
TEST_F(UploadStore, RowsKeptUnderAnotherNameOfTheFileAreTakenOver) {
    const QString session = OpenSession.SessionDatabase.name();
    const QString other = tempRoot() + "/Other.tsd";
    const struct {
        const char* name;
        std::function<bool()> make;
    } names[] = {
        {"symbolic link", [&] { return QFile::link(session, other); }},
        {"hard link",
         [&] {
             return ::link(QFile::encodeName(session).constData(),
                           QFile::encodeName(other).constData()) == 0;
         }},
    };
    int board = 1;
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        QFile::remove(other);
        ASSERT_TRUE(n.make());
        m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
        storedQueue()->AddScoreCollectionToQueue(sixResults(board), "{G1}");
        m_server.script("UpdateBoardResults", {});
        board += 6;
        ASSERT_EQ(storedEntries(), 1);
        for (const char* table : {"AppUploads", "AppResultMarks", "AppCollectedItems"})
            onStore(QString(R"(UPDATE "%1" SET "SessionFile" = '%2')").arg(table, other));
        ASSERT_GT(locksOn(session), 0);

        const size_t before = m_server.requests().size();
        const auto stored = storedQueue();
        // Closing any other descriptor of the file would drop every lock this process holds on
        // it; how many it holds meanwhile depends on the reads under way.
        EXPECT_GT(locksOn(session), 0);
        ASSERT_TRUE(stored->QueuePending());
        stored->InitiateProcess(false);
        EXPECT_EQ(acceptedResults(before).size(), 12u);
        EXPECT_EQ(storedEntries(), 0);
        EXPECT_EQ(onStore(R"(SELECT COUNT(*) FROM "AppUploads" WHERE "SessionFile" = ')" + other +
                          "'"),
                  "0");
        EXPECT_TRUE(tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log")
                        .contains("AppUploadStore: the uploads waiting for the session of " +
                                  other + " are taken over by its file"));
    }
}

// The scoring program adds the next app session to the file while uploads wait: the file is
// still the same session, and its uploads go out.
TEST_F(UploadStore, AnAppSessionAddedToTheFileKeepsItsWaitingUploads) {
    m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
    {
        const auto stored = storedQueue();
        stored->AddScoreCollectionToQueue(sixResults(1), "{G1}");
        stored->InitiateProcess(false);
    }
    OpenSession.SessionDatabase.execute(
        R"(INSERT INTO "Session" ("ID", "Name", "GUID", "ShowInApp") VALUES (4, 'Next', '{G4}', -1))");
    m_server.script("UpdateBoardResults", {});
    const size_t before = m_server.requests().size();
    const auto stored = storedQueue();
    ASSERT_TRUE(stored->QueuePending());
    stored->InitiateProcess(false);
    EXPECT_EQ(acceptedResults(before).size(), 12u);
    EXPECT_EQ(storedEntries(), 0);
}

// A store that is no SQLite file, or one cut short, is moved aside with one log line and a new
// one made, the engine's log file beside it moved along: what is queued then survives a kill.
TEST_F(UploadStore, AnUnreadableStoreIsSetAsideAndANewOneKeepsTheUploads) {
    reachServer();
    const QString runner = QCoreApplication::applicationDirPath() + "/tm-appqueue-runner";
    const QString session = OpenSession.SessionDatabase.name();
    const QString store = AppUploadStore::defaultPath();
    const QStringList ids = sixResults(1);
    const QByteArray wal(4096, 'w');
    const struct {
        const char* name;
        std::function<void()> damage;
        bool withWal = false;
    } cases[] = {
        {"not SQLite", [&] { tmtest::writeTextFile(store, QByteArray(8192, 'x')); }},
        {"not SQLite, with a log file beside it",
         [&] {
             tmtest::writeTextFile(store, QByteArray(8192, 'x'));
             tmtest::writeTextFile(store + "-wal", wal);
         },
         true},
        {"cut short",
         [&] {
             storedQueue()->AddScoreCollectionToQueue(ids, "{G1}");
             onStore("PRAGMA wal_checkpoint(TRUNCATE)");
             QFile file(store);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.resize(file.size() / 2 + 100));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(QFileInfo(store).path()).entryList({"AppUploads.db*"}))
            QFile::remove(QFileInfo(store).path() + "/" + name);
        c.damage();
        const auto bytes = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray damaged = bytes(store);
        const int logged = log("ErrLog.log").count("moved aside");

        m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
        QProcess held;
        held.start(runner, {session, "--hold", "--add", "{G1}=" + ids.join(',')});
        ASSERT_TRUE(held.waitForStarted(kWaitMs));
        QByteArray out;
        while (!out.contains("held") && held.waitForReadyRead(kWaitMs))
            out += held.readAllStandardOutput();
        ASSERT_TRUE(out.contains("pending 1\nheld")) << out.toStdString();
        held.kill();
        ASSERT_TRUE(held.waitForFinished(kWaitMs));
        EXPECT_EQ(log("ErrLog.log").count("moved aside"), logged + 1);
        const QStringList aside =
            QDir(QFileInfo(store).path()).entryList({"AppUploads.db.unreadable-*"});
        ASSERT_EQ(aside.filter(QRegularExpression("-\\d+$")).size(), 1)
            << aside.join(' ').toStdString();
        const QString asideStore =
            QFileInfo(store).path() + "/" + aside.filter(QRegularExpression("-\\d+$")).first();
        EXPECT_EQ(bytes(asideStore), damaged);
        if (c.withWal) {
            EXPECT_EQ(bytes(asideStore + "-wal"), wal);
        }

        m_server.script("UpdateBoardResults", {});
        const size_t before = m_server.requests().size();
        restartTwice(runner, session);
        EXPECT_EQ(acceptedResults(before).size(), 12u);
    }
}

// The store file deleted while the program runs, or another put in its place (an empty one, as
// a restore of an old backup or a cleaning tool leaves it): the next upload makes it again with
// what is waiting in memory, so that a kill loses none of it.
TEST_F(UploadStore, AStoreDeletedWhileTheProgramRunsIsMadeAgainFromTheQueue) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        const int logged = log("ErrLog.log").count("gone or replaced");
        m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
        {
            const auto stored = storedQueue();
            stored->AddScoreCollectionToQueue(sixResults(1), "{G1}");
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(AppUploadStore::defaultPath() + suffix);
            if (replaced)
                tmtest::writeTextFile(AppUploadStore::defaultPath(), QByteArray());
            stored->AddScoreCollectionToQueue(sixResults(7), "{G1}");
            stored->InitiateProcess(false);
            EXPECT_TRUE(stored->QueuePending());
            EXPECT_EQ(storedEntries(), 2);
            EXPECT_EQ(log("ErrLog.log").count("gone or replaced"), logged + 1);
        }
        m_server.script("UpdateBoardResults", {});
        const size_t before = m_server.requests().size();
        const auto reopened = storedQueue();
        reopened->InitiateProcess(false);
        EXPECT_FALSE(reopened->QueuePending());
        EXPECT_EQ(acceptedResults(before).size(), 24u);
        EXPECT_EQ(storedEntries(), 0);
    }
}

// The store made again keeps what waits in every queue: players, results, deals, analyses and
// calls.
TEST_F(UploadStore, AStoreMadeAgainKeepsTheEntriesOfEveryQueue) {
    const auto stored = storedQueue();
    const auto items = [](AppItemKind kind) { return AppItemList{AppItem(kind)}; };
    stored->AddPlayerCollectionToQueue(items(AppItemKind::Player), "{G1}");
    stored->AddScoreCollectionToQueue(sixResults(1), "{G1}");
    stored->AddHandrecordCollectionToQueue(items(AppItemKind::HandRecord), "{G1}");
    stored->AddBoardAnalysisCollectionToQueue(items(AppItemKind::BoardAnalysis), "{G1}");
    stored->AddTDCallCollectionToQueue(items(AppItemKind::TdCall), "{G1}");
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(AppUploadStore::defaultPath() + suffix);
    stored->AddTDCallCollectionToQueue(items(AppItemKind::TdCall), "{G2}");
    EXPECT_EQ(onStore(R"(SELECT group_concat("Queue" || ':' || "SessionGUID", ' ') FROM
                         (SELECT * FROM "AppUploads" ORDER BY "ID"))"),
              "0:{G1} 1:{G1} 2:{G1} 3:{G1} 4:{G1} 4:{G2}");
}

// A step of adds that raises midway queues nothing, not even the adds before the error, and
// leaves no step open: an entry added after it is kept and sent at once.
TEST_F(UploadStore, AStepWhoseAddsRaiseQueuesNothingAndLeavesNoStepOpen) {
    const auto stored = storedQueue();
    const QList<qint64> kept{*stored->KeepCollected(keptCall())};
    EXPECT_THROW(stored->AddInOneStep(
                     [&] {
                         stored->AddScoreCollectionToQueue(sixResults(1), "{G1}");
                         stored->AddTDCallCollectionToQueue({AppItem(AppItemKind::TdCall)}, "{G1}");
                         throw TmError(ErrorNumber::InvalidArgument, "refused");
                     },
                     kept),
                 TmError);
    EXPECT_FALSE(stored->QueuePending());
    EXPECT_EQ(storedEntries(), 0);
    EXPECT_EQ(stored->Collected().size(), 1u);

    stored->AddScoreCollectionToQueue(sixResults(7), "{G1}");
    EXPECT_EQ(storedEntries(), 1);
    stored->InitiateProcess(false);
    EXPECT_FALSE(stored->QueuePending());
    const std::vector<QString> sent = acceptedResults();
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent.front(), "1/1/NS/7/1");
}

// The moves of a session file whose store rows were left under its old path: of two marks of
// the session (the old path's and the new one's, where a copy of the file was opened before)
// the lower is kept, so that no result between them is left out; and a file at the old path
// that cannot be read as a session may be this one's, so its rows stay where they are.
TEST_F(UploadStore, AMovedSessionTakesTheLowerMarkAndLeavesAFileThatIsNoSessionAlone) {
    const QString session = OpenSession.SessionDatabase.name();
    OpenSession.SessionDatabase.close();
    const QString copy = tempRoot() + "/Copy.tsd";
    const auto markAt = [](const QString& file, std::optional<qint64> start = std::nullopt) {
        openSession(file);
        std::optional<AppUploadStore> store = OpenSessionUploadStore();
        OpenSession.SessionDatabase.close();
        if (!store) {
            ADD_FAILURE() << "no store for " << file.toStdString();
            return qint64(-1);
        }
        return start ? store->startResultMark(*start) : store->resultMark().value_or(-1);
    };
    const struct {
        const char* name;
        qint64 oldMark;
        qint64 newMark;
    } marks[] = {{"the old lower", 5, 9}, {"the new lower", 9, 5}};
    for (const auto& c : marks) {
        SCOPED_TRACE(c.name);
        QFile::remove(AppUploadStore::defaultPath());
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(session, copy));
        EXPECT_EQ(markAt(session, c.oldMark), c.oldMark);
        EXPECT_EQ(markAt(copy, c.newMark), c.newMark); // the file at the old path still there
        ASSERT_TRUE(QFile::remove(session));
        EXPECT_EQ(markAt(copy), 5);
        ASSERT_TRUE(QFile::copy(copy, session));
    }

    SCOPED_TRACE("no session at the old path");
    QFile::remove(AppUploadStore::defaultPath());
    openSession(session);
    {
        const auto stored = storedQueue();
        stored->AddScoreCollectionToQueue(sixResults(1), "{G1}");
        ASSERT_TRUE(stored->KeepCollected(keptCall()));
    }
    OpenSession.SessionDatabase.close();
    const QString moved = tempRoot() + "/Moved.tsd";
    ASSERT_TRUE(QFile::rename(session, moved));
    tmtest::writeTextFile(session, QByteArray(4096, 'x'));
    openSession(moved);
    const auto stored = storedQueue();
    EXPECT_FALSE(stored->QueuePending());
    EXPECT_TRUE(stored->Collected().empty());
    const QString old = QFileInfo(session).canonicalFilePath();
    EXPECT_EQ(onStore(R"(SELECT "SessionFile" FROM "AppUploads" UNION ALL
                         SELECT "SessionFile" FROM "AppCollectedItems")"),
              old + "\n" + old);
}

// A backup of the session restored in place: a mark above the file's highest result comes down
// to it, even one just above, so that the results the restored file stores next are sent.
TEST_F(UploadStore, AMarkAboveARestoredFilesHighestResultComesDown) {
    SessionOpenHooks hooks;
    InstallProvisioningServices(hooks); // the section table's app flags
    setSetting("AppPublication", "yes");
    qint64 board = 0;
    for (const qint64 above : {1, 40}) {
        SCOPED_TRACE(above);
        QFile::remove(AppUploadStore::defaultPath());
        const qint64 highest = addResult({.board = int(++board)});
        storedQueue()->StartResultMark(highest + above); // the later state's mark
        {
            const auto stored = storedQueue();
            QueueUnqueuedResults(*stored);
            EXPECT_EQ(stored->ResultMark(), highest);
        }
        const size_t before = m_server.requests().size();
        addResult({.board = int(++board)}); // stored by the restored file
        const auto stored = storedQueue();
        QueueUnqueuedResults(*stored);
        stored->InitiateProcess(false);
        EXPECT_EQ(acceptedResults(before),
                  (std::vector<QString>{QString("1/1/NS/%1/1").arg(board),
                                        QString("1/1/EW/%1/1").arg(board)}));
    }
}

// Without a data folder of the user's own, each way, the uploads wait in memory and reach the
// app server: connecting to it asks nothing of the data folder.
TEST_F(UploadStore, WithoutADataFolderTheUploadsReachTheServer) {
    int first = 1;
    for (const tmtest::NoDataFolder& way : tmtest::NoDataFolders()) {
        SCOPED_TRACE(way.name);
        const tmtest::ScopedEnvironment data("XDG_DATA_HOME", way.shape());
        tmtest::prompts().answerMessage(PromptResult::Ok); // the data folder not used
        const size_t before = m_server.requests().size();
        const auto queue = storedQueue();
        queue->AddScoreCollectionToQueue(sixResults(first), "{G1}");
        queue->InitiateProcess(false);
        EXPECT_FALSE(queue->QueuePending());
        EXPECT_EQ(acceptedResults(before).size(), 12u); // each result the NS and the EW pair's
        EXPECT_TRUE(db::KeptInMemory(AppUploadStore::defaultPath()));
        first += 6;
    }
}

// A store that cannot be written (a data folder that is read-only, a full disk) leaves the
// uploads in memory only: that is said once where it is seen, in the status bar and, without a
// display, on standard error; again only when the store fails again after a write went through.
TEST_F(UploadStore, AStoreThatCannotBeWrittenIsSaidOnceWhereItIsSeen) {
    StatusPanelBar bar(nullptr, 7);
    StatusWidgetSet widgets;
    widgets.setMainWindowWidgets(&bar, nullptr);
    const StatusWidgets::ScopedInstall installed(widgets);
    m_server.script("UpdateBoardResults", ScriptedReply::refuse({"not now"}));
    const QString store = AppUploadStore::defaultPath();
    const QString notice = "tmpro: The uploads to the app server cannot be kept on the disk (" +
                           store +
                           ": %1). They wait in memory only, and are lost if the "
                           "program ends before they are sent.\n";
    // The notices said, whatever their reason.
    const auto noticesIn = [&notice](const QString& said) {
        return said.count(QString(notice).section("%1", 0, 0));
    };

    // At the open: the data folder is read-only and the store file is not there yet.
    const QString folder = QFileInfo(store).path();
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    testing::internal::CaptureStderr();
    {
        const tmtest::FileAccessAsUser asUser;
        const auto memoryOnly = storedQueue();
        memoryOnly->AddScoreCollectionToQueue(sixResults(1), "{G1}");
        memoryOnly->AddScoreCollectionToQueue(sixResults(7), "{G1}");
        EXPECT_TRUE(memoryOnly->QueuePending());
    }
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(noticesIn(said), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QString(notice).section("%1", 1))) << said.toStdString();
    EXPECT_TRUE(bar.panel(3)->text().startsWith("The uploads to the app server cannot be kept"));
    EXPECT_FALSE(QFile::exists(store));

    // While the program runs: the disk is full, then has room again, then is full again.
    testing::internal::CaptureStderr();
    {
        tmtest::FaultyDisk disk;
        const auto running = storedQueue();
        EXPECT_EQ(bar.panel(3)->text(), "") << "the store was opened";
        disk.fail(tmtest::FaultyDisk::Fault::DiskFull);
        running->AddScoreCollectionToQueue(sixResults(13), "{G1}");
        running->AddScoreCollectionToQueue(sixResults(19), "{G1}");
        EXPECT_TRUE(bar.panel(3)->text().startsWith("The uploads to the app server"));
        disk.fail(tmtest::FaultyDisk::Fault::None);
        running->AddScoreCollectionToQueue(sixResults(25), "{G1}");
        EXPECT_EQ(bar.panel(3)->text(), "");
        disk.fail(tmtest::FaultyDisk::Fault::DiskFull);
        running->AddScoreCollectionToQueue(sixResults(31), "{G1}");
        disk.fail(tmtest::FaultyDisk::Fault::None);
        running->InitiateProcess(false);
        EXPECT_TRUE(running->QueuePending());
    }
    said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(noticesIn(said), 2) << said.toStdString();
    EXPECT_EQ(said.count(QString(notice).arg("Not enough space on disk.")), 2)
        << said.toStdString();
    EXPECT_EQ(storedEntries(), 1);
}

} // namespace
} // namespace tally
