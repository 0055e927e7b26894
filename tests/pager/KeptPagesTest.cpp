// The director calls and pages a copy keeps in its data folder: each page from its enqueue until
// it is finished, here or by the copy that owns the transmitter, so that the next start with the
// session sends what an end cut off. A pager or store destroyed without a word stands for a
// killed process: everything kept is committed when the call that kept it returns.

#include "PagerFixture.h"
#include "PagerSimulator.h"
#include "common/PagerList.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "fixtures/FailingSyncs.h"
#include "fixtures/FaultyDisk.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "pager/DirectorPager.h"
#include "pager/KeptDirectorCalls.h"
#include "pager/PagerHandOver.h"
#include "platform/RunningHold.h"
#include "platform/WindowWait.h"
#include "platform/db/PrivateStoreAside.h"
#include "support/FileAccessAsUser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace tally;
using sim::Answer;
using namespace std::chrono_literals;

namespace {

// The session the calls belong to: an empty database file stands for it.
void openSession(const QString& name) {
    OpenSession.SessionDatabase = db::Database();
    const QString path = tmtest::tempRoot() + '/' + name;
    if (!QFile::exists(path))
        db::Database::create(path).close();
    OpenSession.SessionDatabase = db::Database::open(path);
}

// A session file as the scoring program writes it: its first app session's GUID is its identity.
void writeSession(const QString& path, const QString& guid) {
    QFile::remove(path);
    db::Database file = db::Database::create(path);
    file.createTable(
        {"Session", {db::FieldDef::autoNumber("ID"), db::FieldDef::text("GUID", 80)}, {}});
    file.execute(R"(INSERT INTO "Session" ("GUID") VALUES (?))", {guid});
}

void openSessionAt(const QString& path) {
    OpenSession.SessionDatabase = db::Database();
    OpenSession.SessionDatabase = db::Database::open(path);
}

qint64 storedRows(const QString& store, const QString& table) {
    db::Database file = db::Database::open(store);
    return file.lookup(QStringLiteral(R"(SELECT COUNT(*) FROM "%1")").arg(table))
        .variant()
        .toLongLong();
}

QStringList pages(const std::vector<cQueueItem>& items) {
    QStringList texts;
    for (const cQueueItem& item : items)
        texts << item.pagerNumber + ' ' + item.message;
    return texts;
}

// One run of a copy: its store on the data folder's file and its pager on the transmitter.
struct CopyRun {
    explicit CopyRun(const QString& path = KeptDirectorCalls::defaultPath()) : kept(path) {}
    KeptDirectorCalls kept;
    DirectorPager pager{nullptr, &kept};
};

class KeptPages : public testing::Test {
protected:
    void SetUp() override { openSession("club.tsd"); }

    QStringList sent() const {
        QStringList frames;
        for (const sim::PagerFrame& frame : station.frames())
            frames << QString::fromLatin1(frame.address) + ' ' + QString::fromLatin1(frame.message);
        return frames;
    }

    sim::PagerStation station;
    tmtest::StationLine line{station};
    tmtest::NotedPause pause;
    tmtest::OneAdapter adapter;
    const SystemSerialDevices::ScopedInstall adapterInstalled{adapter};
    const StepPause::ScopedInstall pauseInstalled{pause};
    const LinkPorts::ScopedInstall lineInstalled{1, line};
};

} // namespace

// What a run kept comes back once, to the copy and session it was kept for, and only what was
// not finished; a copy does not take back what it holds itself.
TEST_F(KeptPages, WhatIsKeptComesBackOnceToItsCopyAndSession) {
    {
        KeptDirectorCalls first;
        QDateTime queued = QDateTime::fromString("2026-12-16T14:02:11", Qt::ISODate);
        const qint64 answered = first.keepPage({"0000011", "TD call at table: A 1", queued});
        first.keepPage({"0000012", "TD call at table: A 2", queued});
        first.pageFinished(answered);
        first.keepCall({"A", 1, 3, "14:02:11"});
        first.keepCall({"A", 2, 3, "14:02:15"});
        EXPECT_EQ(first.pagesWaiting(), 1);
        EXPECT_TRUE(first.takePagesToResume().empty()); // it holds the page itself
        EXPECT_TRUE(first.takeCallsToShow().empty());   // and shows the calls

        ProgramStatus.ConcurrentInstanceMode = true;
        first.keepPage({"0000013", "TD call at table: B 1", queued});
        first.keepCall({"B", 1, 3, "14:02:20"});
        ProgramStatus.ConcurrentInstanceMode = false;
        openSession("other.tsd");
        first.keepPage({"0000014", "TD call at table: C 1", queued});
    }

    struct Case {
        const char* session;
        bool partner;
        QStringList pages;
        std::vector<KeptCall> calls;
    };
    const Case cases[] = {
        {"club.tsd",
         false,
         {"0000012 TD call at table: A 2"},
         {{"A", 1, 3, "14:02:11"}, {"A", 2, 3, "14:02:15"}}},
        {"club.tsd", true, {"0000013 TD call at table: B 1"}, {{"B", 1, 3, "14:02:20"}}},
        {"other.tsd", false, {"0000014 TD call at table: C 1"}, {}},
    };
    KeptDirectorCalls next;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.session) + (c.partner ? " partner" : " first"));
        openSession(c.session);
        ProgramStatus.ConcurrentInstanceMode = c.partner;
        const std::vector<cQueueItem> resumed = next.takePagesToResume();
        EXPECT_EQ(pages(resumed), c.pages);
        EXPECT_EQ(next.takeCallsToShow(), c.calls);
        EXPECT_TRUE(next.takePagesToResume().empty());
        EXPECT_TRUE(next.takeCallsToShow().empty());
        for (const cQueueItem& page : resumed)
            EXPECT_EQ(page.queued, QDateTime::fromString("2026-12-16T14:02:11", Qt::ISODate));
    }
    EXPECT_EQ(next.pagesWaiting(), 3);
}

// A page is kept until the transmitter answered it: one written and not answered when the run
// ends is sent again, as is one queued while the transmitter was away; an answered one is not.
TEST_F(KeptPages, ThePagesNotAnsweredWhenARunEndsAreSentByTheNext) {
    station.script({Answer::Normal, Answer::Lost});
    {
        CopyRun run;
        ASSERT_TRUE(run.pager.Init());
        run.pager.enqueue("0000001", "answered");
        run.pager.enqueue("0000002", "in flight");
        run.pager.startSending();
        run.pager.ReceiveTick();
        ASSERT_EQ(sent(), (QStringList{"0000001 answered", "0000002 in flight"}));
        // The transmitter goes away: the next call waits in the queue.
        adapter.plugged = false;
        run.pager.DeviceChanged(false, "/dev/ttyUSB7");
        run.pager.enqueue("0000003", "queued");
        run.pager.startSending();
        EXPECT_EQ(run.pager.KeptPagesWaiting(), 2);
    }
    adapter.plugged = true;
    CopyRun next;
    ASSERT_TRUE(next.pager.Init());
    EXPECT_EQ(next.pager.ResumeKeptPages(), 2);
    next.pager.ReceiveTick();
    next.pager.ReceiveTick();
    EXPECT_EQ(sent().mid(2), (QStringList{"0000002 in flight", "0000003 queued"}));
    EXPECT_EQ(next.pager.KeptPagesWaiting(), 0);
    EXPECT_EQ(next.pager.ResumeKeptPages(), 0);
    EXPECT_EQ(CopyRun().pager.ResumeKeptPages(), 0);
}

// A write of the store whose sync fails after its commit is in the file, and is used as
// written: the page keeps its number and its end removes it, the call counts as kept, and the
// error log says the write is not confirmed on the disk (nothing of "memory only"). A run that
// ends there (a kill, or a close that gave up on the sync) leaves the rows: the next run sends
// the page and shows the call once.
TEST_F(KeptPages, AWriteWhoseSyncFailedIsUsedAndKeptOnce) {
    const QString store = KeptDirectorCalls::defaultPath();
    const KeptCall call{"A", 1, 3, "14:02:11"};
    const QString message = "TD call at table: A 1 (14:02:11)";
    {
        CopyRun run;
        EXPECT_TRUE(run.kept.takeCallsToShow().empty()); // the store is there before
        const tmtest::FailingSyncs failing(store + "-wal", tmtest::FailingSyncs::Calls::Every);
        run.kept.keepCall(call);
        run.pager.enqueue("0000011", message);
        ASSERT_GT(failing.asked(), 0);
        EXPECT_EQ(run.kept.pagesWaiting(), 1);
        EXPECT_EQ(run.kept.pagesNotKept(), 0);
        EXPECT_TRUE(run.kept.takeCallsToShow().empty()); // it shows the call itself
        // Ends before the page goes.
    }
    EXPECT_TRUE(tmtest::errorLog().contains("KeptDirectorCalls; keep the page for pager 0000011; "
                                            "store=" +
                                            store + "; written, not confirmed on the disk"))
        << tmtest::errorLog().toStdString();
    EXPECT_FALSE(tmtest::errorLog().contains("memory only"));
    EXPECT_EQ(storedRows(store, "Calls"), 1);
    EXPECT_EQ(storedRows(store, "Pages"), 1);

    station.script({Answer::Normal});
    {
        CopyRun next;
        ASSERT_TRUE(next.pager.Init());
        EXPECT_EQ(next.kept.takeCallsToShow(), std::vector<KeptCall>{call});
        EXPECT_EQ(next.pager.ResumeKeptPages(), 1);
        const tmtest::FailingSyncs failing(store + "-wal", tmtest::FailingSyncs::Calls::Every);
        next.pager.ReceiveTick();
        EXPECT_EQ(sent(), QStringList{"0000011 " + message});
        EXPECT_EQ(next.kept.pagesWaiting(), 0);
    }
    EXPECT_EQ(storedRows(store, "Pages"), 0);
    EXPECT_TRUE(CopyRun().kept.takePagesToResume().empty());
}

// The call and the pages of one station record are those kept for it, however often the record
// comes: a run that ends before the record's acknowledge (a kill, or a close that gave up on the
// store's sync, which never returned) leaves its call and its first page in the store, and the
// steps the record still owes. The next run shows the call and sends the page it finds kept;
// when the station gives the record again and those steps are done again, its call and its
// first pager's page are the rows kept, and only the pager not reached before gets a new page:
// one call, one row, one page for each pager.
TEST_F(KeptPages, TheCallAndPagesOfAStationRecordAreKeptOnceHoweverOftenItComes) {
    const QString store = KeptDirectorCalls::defaultPath();
    const KeptCall call{"A", 1, 3, "14:02:11"};
    const QString message = "TD call at table: A 1 (14:02:11)";
    {
        CopyRun run;
        EXPECT_TRUE(run.kept.takeCallsToShow().empty()); // the store is there before
        const tmtest::FailingSyncs failing(store + "-wal", tmtest::FailingSyncs::Calls::Every);
        EXPECT_TRUE(run.kept.keepCall(call, "record-1"));
        run.pager.enqueueForRecord("0000011", message, "record-1");
        EXPECT_EQ(run.kept.pagesWaiting(), 1);
        // Ends before the page goes, and before the record's second pager was paged.
    }
    EXPECT_EQ(storedRows(store, "Calls"), 1);
    EXPECT_EQ(storedRows(store, "Pages"), 1);

    station.script({Answer::Normal, Answer::Normal});
    {
        CopyRun next;
        ASSERT_TRUE(next.pager.Init());
        EXPECT_EQ(next.kept.takeCallsToShow(), std::vector<KeptCall>{call});
        EXPECT_EQ(next.pager.ResumeKeptPages(), 1);
        // The record read again: its steps not struck off are done again.
        EXPECT_FALSE(next.kept.keepCall(call, "record-1"));
        next.pager.enqueueForRecord("0000011", message, "record-1");
        next.pager.enqueueForRecord("0000012", message, "record-1");
        EXPECT_EQ(next.kept.pagesWaiting(), 2);
        next.pager.startSending();
        next.pager.ReceiveTick();
        next.pager.ReceiveTick();
        EXPECT_EQ(sent(), (QStringList{"0000011 " + message, "0000012 " + message}));
        EXPECT_EQ(next.kept.pagesWaiting(), 0);
    }
    EXPECT_EQ(storedRows(store, "Calls"), 1);
    EXPECT_EQ(storedRows(store, "Pages"), 0);
    CopyRun third;
    EXPECT_TRUE(third.kept.takePagesToResume().empty());
    EXPECT_EQ(third.kept.takeCallsToShow(), std::vector<KeptCall>{call});
}

// A page given up is finished too, as one the transmitter did not take; a store that cannot be
// written costs the keeping only: the page still goes, and the error log names the store.
TEST_F(KeptPages, AGivenUpPageIsDroppedAndAStoreThatFailsKeepsNothingButThePage) {
    {
        CopyRun run;
        adapter.plugged = false;
        run.pager.Init(); // no transmitter at all: the page is given up at once
        run.pager.enqueue("0000001", "given up");
        run.pager.startSending();
        EXPECT_EQ(run.pager.KeptPagesWaiting(), 0);
    }
    EXPECT_EQ(CopyRun().pager.ResumeKeptPages(), 0);
    {
        CopyRun run;
        adapter.plugged = true;
        ASSERT_TRUE(run.pager.Init());
        line.refuseWrites = 1; // there, but it does not take the frame
        run.pager.enqueue("0000001", "not taken");
        run.pager.startSending();
        EXPECT_EQ(run.pager.KeptPagesWaiting(), 0);
    }
    EXPECT_EQ(CopyRun().pager.ResumeKeptPages(), 0);

    adapter.plugged = true;
    const QString blocked = tmtest::tempRoot() + "/not a folder";
    tmtest::writeTextFile(blocked, "");
    CopyRun unkept(blocked + "/DirectorCalls.db");
    tmtest::prompts().answerMessage(PromptResult::Ok); // the folder that is none, said once
    ASSERT_TRUE(unkept.pager.Init());
    unkept.pager.enqueue("0000002", "not kept");
    unkept.pager.startSending();
    EXPECT_EQ(sent().last(), "0000002 not kept");
    EXPECT_EQ(unkept.pager.KeptPagesWaiting(), 0);
    EXPECT_TRUE(tmtest::errorLog().contains("KeptDirectorCalls; keep the page for pager 0000002; "
                                            "store=" +
                                            blocked + "/DirectorCalls.db"))
        << tmtest::errorLog().toStdString();
}

// A row of the store that cannot be read (a table number out of range, a time that is no
// date) hides none of the calls and pages behind it: it is set aside with one error-log line,
// once, and the rows around it come back.
TEST_F(KeptPages, ARowThatCannotBeReadIsSetAsideAndHidesNoOther) {
    const QDateTime queued = QDateTime::fromString("2026-12-16T14:02:11", Qt::ISODate);
    {
        KeptDirectorCalls first;
        first.keepCall({"A", 1, 3, "14:02:11"});
        first.keepPage({"0000011", "TD call at table: A 1", queued});
    }
    // Written by a store of another version, or damaged.
    QProcess damage;
    damage.start("sqlite3", {KeptDirectorCalls::defaultPath(),
                             R"(UPDATE "Calls" SET "TableNo"=32768;
                                UPDATE "Pages" SET "Queued"=X'00';
                                INSERT INTO "Calls" ("SessionFile", "Instance", "SectionLetter",
                                  "TableNo", "RoundNo", "CallTime")
                                  SELECT "SessionFile", 0, 'A', 2, 3, '14:02:15' FROM "Calls";
                                INSERT INTO "Pages" ("SessionFile", "Instance", "PagerNumber",
                                  "Message", "Queued")
                                  SELECT "SessionFile", 0, '0000012', 'TD call at table: A 2',
                                         46372.5 FROM "Pages";)"});
    ASSERT_TRUE(damage.waitForFinished(30000));
    ASSERT_EQ(damage.exitCode(), 0) << damage.readAllStandardError().toStdString();

    const qsizetype logged = tmtest::errorLog().size();
    KeptDirectorCalls next;
    EXPECT_EQ(next.takeCallsToShow(), (std::vector<KeptCall>{{"A", 2, 3, "14:02:15"}}));
    EXPECT_EQ(pages(next.takePagesToResume()), QStringList{"0000012 TD call at table: A 2"});
    const QString lines = tmtest::errorLog().mid(logged);
    EXPECT_EQ(lines.count("a row that cannot be read is set aside"), 2) << lines.toStdString();
    EXPECT_TRUE(lines.contains("32768")) << lines.toStdString();

    KeptDirectorCalls again;
    EXPECT_EQ(again.takeCallsToShow(), (std::vector<KeptCall>{{"A", 2, 3, "14:02:15"}}));
    EXPECT_EQ(tmtest::errorLog().mid(logged).count("set aside"), 2);
}

// A store that cannot be read (a disk fault, a file cut short) is moved aside with one line in
// the error log, and a new one keeps the pages from then on: the next run sends what this one
// left.
TEST_F(KeptPages, AnUnreadableStoreIsSetAsideAndANewOneKeepsThePages) {
    const QString path = KeptDirectorCalls::defaultPath();
    const QByteArray damaged(8192, 'x');
    tmtest::writeTextFile(path, damaged);
    const qsizetype logged = tmtest::errorLog().count("moved aside");
    const QDateTime queued = QDateTime::fromString("2026-12-16T14:02:11", Qt::ISODate);
    {
        KeptDirectorCalls first;
        first.keepPage({"0000011", "TD call at table: A 1", queued});
        first.keepCall({"A", 1, 3, "14:02:11"});
        EXPECT_EQ(first.pagesWaiting(), 1);
    }
    KeptDirectorCalls next;
    EXPECT_EQ(pages(next.takePagesToResume()), QStringList{"0000011 TD call at table: A 1"});
    EXPECT_EQ(next.takeCallsToShow(), (std::vector<KeptCall>{{"A", 1, 3, "14:02:11"}}));
    EXPECT_EQ(tmtest::errorLog().count("moved aside"), logged + 1)
        << tmtest::errorLog().toStdString();
    EXPECT_TRUE(tmtest::errorLog().contains("KeptDirectorCalls: the store " + path))
        << tmtest::errorLog().toStdString();
    const QDir folder = QFileInfo(path).dir();
    const QStringList aside = folder.entryList({"DirectorCalls.db.unreadable-*"});
    ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
    QFile kept(folder.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}

// A store that can be read but not written: a read-only file is moved aside like an unreadable
// one and a new store keeps the pages; in a read-only folder nothing can be moved or made, so
// the pages wait in memory, counted as lost at the end, and that is said once.
TEST_F(KeptPages, AStoreThatCannotBeWrittenIsSetAsideOrItsPagesCountedAsLost) {
    const QString path = KeptDirectorCalls::defaultPath();
    const QString folder = QFileInfo(path).path();
    const QDateTime queued = QDateTime::fromString("2026-12-16T14:02:11", Qt::ISODate);
    const auto bytesOf = [](const QString& file) {
        QFile whole(file);
        return whole.open(QIODevice::ReadOnly) ? whole.readAll() : QByteArray();
    };
    const auto readOnly = [](const QString& file) {
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    };
    const struct {
        const char* name;
        std::function<void()> block;
        bool setAside;
    } cases[] = {{"read-only file", [&] { readOnly(path); }, true},
                 {"read-only folder", [&] { readOnly(folder); }, false}};
    for (const auto& blocked : cases) {
        SCOPED_TRACE(blocked.name);
        for (const QString& old : QDir(folder).entryList({"DirectorCalls.db*"}))
            QFile::remove(folder + '/' + old);
        KeptDirectorCalls(path).keepCall({"A", 1, 3, "14:02:11"});
        const QByteArray before = bytesOf(path);
        blocked.block();
        testing::internal::CaptureStderr();
        {
            const tmtest::FileAccessAsUser asUser;
            KeptDirectorCalls store(path);
            const qint64 first = store.keepPage({"0000011", "TD call at table: A 1", queued});
            store.keepPage({"0000012", "TD call at table: A 2", queued});
            EXPECT_EQ(store.pagesWaiting(), blocked.setAside ? 2 : 0);
            EXPECT_EQ(store.pagesNotKept(), blocked.setAside ? 0 : 2);
            store.pageFinished(first);
            EXPECT_EQ(store.pagesWaiting() + store.pagesNotKept(), 1);
        }
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        const QStringList aside = QDir(folder).entryList({"DirectorCalls.db.unwritable-*"});
        if (blocked.setAside) {
            ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
            EXPECT_EQ(bytesOf(folder + '/' + aside.first()), before);
            EXPECT_TRUE(tmtest::errorLog().contains("KeptDirectorCalls: the store " + path +
                                                    " cannot be written and was moved aside"))
                << tmtest::errorLog().toStdString();
            EXPECT_EQ(pages(KeptDirectorCalls(path).takePagesToResume()),
                      QStringList{"0000012 TD call at table: A 2"});
        } else {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_EQ(bytesOf(path), before);
            EXPECT_EQ(said.count("The director calls and their pages cannot be kept on the disk"),
                      1)
                << said.toStdString();
        }
    }
}

namespace {

// Two copies on the transmitter of tm-pagersim, each with its hand-over and its own store (the
// first copy and the concurrent instance share the data folder's file). Which copy the store
// keeps for is the process's flag: the copy made last sets it, and only that one keeps or
// resumes pages here.
struct Copy {
    explicit Copy(bool partner) : handOver(tmtest::tempRoot()) {
        ProgramStatus.ConcurrentInstanceMode = partner;
        pager.Init();
    }
    PagerHandOver handOver;
    KeptDirectorCalls kept;
    DirectorPager pager{&handOver, &kept};
};

using tmtest::until;

} // namespace

// A page handed to the owner is the handing copy's to keep: it is dropped when the owner tells
// it finished, and when both copies end before that, the handing copy's next run sends it.
TEST(KeptHandedPages, APageHandedOverIsKeptByItsCopyUntilTheOwnerFinishedIt) {
    tmtest::setPaging(true);
    // The owner takes a handed page only for a pager of the list.
    WritePagerList({{"0000021", GetText(2504)}, {"0000022", GetText(2504)}});
    tmtest::NotedPause pause;
    const StepPause::ScopedInstall pauseInstalled{pause};
    openSession("club.tsd");
    tmtest::PagerSimulator simulator;
    const QString link = tmtest::tempRoot() + "/ttyPager";
    simulator.start({"--link", link});
    auto owner = std::make_unique<Copy>(false);
    auto partner = std::make_unique<Copy>(true);
    ASSERT_EQ(partner->handOver.part(), PagerHandOver::Part::Hander);
    ASSERT_TRUE(until([&] { return partner->pager.foundTransmitter; }));

    partner->pager.enqueue("0000021", "B 1");
    partner->pager.startSending();
    EXPECT_EQ(partner->pager.KeptPagesWaiting(), 1);
    ASSERT_TRUE(until([&] { return partner->pager.HandedOverWaiting() == 0; }));
    EXPECT_EQ(partner->pager.KeptPagesWaiting(), 0);

    // Unplugged: the next page waits at the owner; then both copies end.
    simulator.command("vanish", "VANISHED");
    ASSERT_TRUE(until([&] { return !partner->pager.foundTransmitter; }));
    partner->pager.enqueue("0000022", "B 2");
    partner->pager.startSending();
    ASSERT_TRUE(until([&] { return owner->pager.q.Count() == 1; }));
    owner.reset();
    partner.reset();
    simulator.command("return", "RETURNED");

    owner = std::make_unique<Copy>(false);
    ASSERT_TRUE(owner->pager.foundTransmitter);
    EXPECT_EQ(owner->pager.ResumeKeptPages(), 0); // the page is not the owner's
    partner = std::make_unique<Copy>(true);
    ASSERT_TRUE(until([&] { return partner->pager.foundTransmitter; }));
    EXPECT_EQ(partner->pager.ResumeKeptPages(), 1);
    ASSERT_TRUE(until([&] { return partner->pager.KeptPagesWaiting() == 0; }));
    owner.reset();
    partner.reset();
    EXPECT_EQ(simulator.frames(), (QStringList{"FRAME 0000021 B 1", "FRAME 0000022 B 2"}));
}

namespace {

// The copy that holds the transmitter, played by the test on the hand-over socket: raw, so that
// nothing of it waits for the window's event loop.
class RawOwner {
public:
    explicit RawOwner(const QString& path) {
        m_listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(),
                    std::min<size_t>(name.size(), sizeof address.sun_path - 1));
        listening =
            m_listening >= 0 &&
            ::bind(m_listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listening, 4) == 0;
    }
    ~RawOwner() {
        for (const int fd : {m_copy, m_listening})
            if (fd >= 0)
                ::close(fd);
    }
    RawOwner(const RawOwner&) = delete;
    RawOwner& operator=(const RawOwner&) = delete;

    bool accepted() {
        if (m_copy < 0)
            m_copy = ::accept4(m_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return m_copy >= 0;
    }
    bool say(const QByteArray& line) {
        return ::send(m_copy, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size();
    }
    // The id of the first page the copy handed over, once it has come.
    QByteArray pageId() {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::recv(m_copy, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            m_heard.append(chunk, got);
        const QRegularExpressionMatch page =
            QRegularExpression(QStringLiteral("\"page\":\"(\\d+)\""))
                .match(QString::fromUtf8(m_heard));
        return page.hasMatch() ? page.captured(1).toUtf8() : QByteArray();
    }

    bool listening = false;

private:
    int m_listening = -1;
    int m_copy = -1;
    QByteArray m_heard;
};

} // namespace

// The owner's word that a handed page is done comes while the handing copy's store waits for a
// disk that does not answer: it is taken once that wait has ended, never inside it, where it
// would wait for the store's connection that the sync holds, and the window with it.
TEST(KeptHandedPages, TheOwnersWordDuringTheStoresSyncIsTakenAfterIt) {
    tmtest::setPaging(true);
    WritePagerList({{"0000021", GetText(2504)}, {"0000022", GetText(2504)}});
    tmtest::NotedPause pause;
    const StepPause::ScopedInstall pauseInstalled{pause};
    openSession("club.tsd");
    const auto holder = RunningHold::take(PagerHandOver(tmtest::tempRoot()).lockPath());
    ASSERT_NE(holder, nullptr);
    RawOwner owner(PagerHandOver(tmtest::tempRoot()).socketPath());
    ASSERT_TRUE(owner.listening);
    tmtest::FaultyDisk disk;
    Copy copy(true);
    ASSERT_EQ(copy.handOver.part(), PagerHandOver::Part::Hander);
    ASSERT_TRUE(until([&] { return owner.accepted(); }));
    ASSERT_TRUE(owner.say("{\"connected\":true,\"takes\":true}\n"));
    ASSERT_TRUE(until([&] { return copy.pager.foundTransmitter; }));
    copy.pager.enqueue("0000021", "B 1");
    copy.pager.startSending();
    QByteArray id;
    ASSERT_TRUE(until([&] { return !(id = owner.pageId()).isEmpty(); }));
    ASSERT_EQ(copy.pager.HandedOverWaiting(), 1);

    // Should the word be taken inside the wait, the window's thread would stop on the lock: the
    // disk is then let go after a while, so that the test fails rather than hangs.
    std::mutex guard;
    std::condition_variable over;
    bool released = false;
    bool releasedByWatch = false;
    std::thread watch([&] {
        std::unique_lock lock(guard);
        if (!over.wait_for(lock, std::chrono::seconds(30), [&] { return released; })) {
            releasedByWatch = true;
            disk.releaseSyncs();
        }
    });
    qsizetype handedInside = -1;
    QTimer pacer; // the world outside, going on meanwhile
    int looks = 0;
    QObject::connect(&pacer, &QTimer::timeout, &pacer, [&] {
        if (++looks == 1)
            ASSERT_TRUE(owner.say("{\"done\":\"" + id + "\"}\n"));
        if (looks == 50) {
            pacer.stop();
            handedInside = copy.pager.HandedOverWaiting();
            const std::lock_guard lock(guard);
            released = true;
            disk.releaseSyncs();
            over.notify_all();
        }
    });
    pacer.start(0);
    const WindowWait::EndsWaits pacing(pacer);
    disk.holdSyncs();
    copy.pager.enqueue("0000022", "B 2"); // kept: the store's sync waits for the disk
    {
        const std::lock_guard lock(guard);
        released = true;
        over.notify_all();
    }
    watch.join();
    EXPECT_FALSE(releasedByWatch) << "the window's thread waited on the store's lock";
    EXPECT_EQ(handedInside, 1) << "the owner's word was taken inside the wait";
    // The word taken after it: the first page leaves the store, the second stays.
    EXPECT_TRUE(until([&] { return copy.pager.KeptPagesWaiting() == 1; }));
}

// A page that no copy could send or take over (the part held by a copy that never answers) is
// given up after its wait, and leaves the store with it: no later run sends it again. On a slow
// disk the pager's own ticks come while the store writes the give-up: the page is given up once.
TEST(KeptHandedPages, APageGivenUpWithNoCopyToSendItLeavesTheStore) {
    for (const std::chrono::milliseconds syncDelay : {0ms, 300ms}) {
        SCOPED_TRACE(syncDelay.count());
        tmtest::setPaging(true);
        tmtest::NotedPause pause;
        const StepPause::ScopedInstall pauseInstalled{pause};
        openSession("club.tsd");
        const auto holder = RunningHold::take(PagerHandOver(tmtest::tempRoot()).lockPath());
        ASSERT_NE(holder, nullptr);
        tmtest::FaultyDisk disk;
        Copy copy(false);
        ASSERT_EQ(copy.handOver.part(), PagerHandOver::Part::None);
        copy.pager.enqueue("0000021", "B 1");
        copy.pager.enqueue("0000022", "B 2");
        copy.pager.startSending();
        EXPECT_EQ(copy.pager.KeptPagesWaiting(), 2);
        const QString logBefore = tmtest::errorLog();
        disk.slowSyncs(syncDelay);
        tmtest::testClock().advanceMs(DirectorPager::kUnsentGiveUpMs);
        copy.pager.ReceiveTick();
        EXPECT_EQ(copy.pager.HandedOverWaiting(), 0);
        EXPECT_EQ(copy.pager.KeptPagesWaiting(), 0);
        const QString said = tmtest::errorLog().mid(logBefore.size());
        for (const char* pager : {"0000021", "0000022"})
            EXPECT_EQ(said.count(QStringLiteral("message for pager %1 not sent").arg(pager)), 1)
                << said.toStdString();
        disk.slowSyncs(0ms);
        EXPECT_TRUE(KeptDirectorCalls().takePagesToResume().empty());
    }
}

// A director call's page the owner refuses (its pager is not in the owner's list) is finished
// for its copy: it leaves the store, and no later run of that copy hands it over again.
TEST(KeptHandedPages, ARefusedPageLeavesTheStore) {
    tmtest::setPaging(true);
    WritePagerList({{"0000021", GetText(2504)}});
    tmtest::NotedPause pause;
    const StepPause::ScopedInstall pauseInstalled{pause};
    openSession("club.tsd");
    tmtest::PagerSimulator simulator;
    simulator.start({});
    auto owner = std::make_unique<Copy>(false);
    auto partner = std::make_unique<Copy>(true);
    ASSERT_EQ(partner->handOver.part(), PagerHandOver::Part::Hander);
    partner->pager.enqueue("0000099", "TD call at table: A 3 (20:00)");
    partner->pager.startSending();
    EXPECT_EQ(partner->pager.KeptPagesWaiting(), 1);
    ASSERT_TRUE(until([&] { return partner->pager.HandedOverWaiting() == 0; }));
    EXPECT_EQ(partner->pager.KeptPagesWaiting(), 0);
    partner.reset();
    owner.reset();
    EXPECT_TRUE(KeptDirectorCalls().takePagesToResume().empty()); // the partner's store
    EXPECT_TRUE(tmtest::errorLog().contains("Pager error: message for pager 0000099 not sent: "
                                            "the copy that owns the transmitter refused it"))
        << tmtest::errorLog().toStdString();
    EXPECT_TRUE(simulator.frames().isEmpty());
}

// The calls and pages are the session's, not its path's: a new session written where the last
// one was (a club that writes each week's session under one name) shows and pages none of the
// last one's, and the session moved or copied elsewhere gets them there.
TEST_F(KeptPages, CallsAndPagesFollowTheSessionNotItsPath) {
    const QString root = tmtest::tempRoot();
    const QString club = root + "/club.tsd";
    const QDateTime queued = QDateTime::fromString("2026-12-16T14:02:11", Qt::ISODate);
    ASSERT_TRUE(QDir().mkpath(root + "/moved"));
    struct Case {
        const char* what;
        QString sessionThen;
        std::function<void()> move;
        bool itsOwn;
    };
    const Case cases[] = {
        {"a new session at the same path", club, [&] { writeSession(club, "{B2}"); }, false},
        {"moved to another folder", root + "/moved/club.tsd",
         [&] { ASSERT_TRUE(QFile::rename(club, root + "/moved/club.tsd")); }, true},
        {"copied to another name", root + "/copy.tsd",
         [&] { ASSERT_TRUE(QFile::copy(club, root + "/copy.tsd")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString store = root + "/store-" + QString::number(&c - cases) + ".db";
        writeSession(club, "{A1}");
        openSessionAt(club);
        {
            KeptDirectorCalls first(store);
            first.keepCall({"A", 1, 3, "14:02:11"});
            first.keepPage({"0000011", "TD call at table: A 1", queued});
        }
        OpenSession.SessionDatabase = db::Database();
        c.move();
        openSessionAt(c.sessionThen);
        KeptDirectorCalls next(store);
        const std::vector<KeptCall> calls =
            c.itsOwn ? std::vector<KeptCall>{{"A", 1, 3, "14:02:11"}} : std::vector<KeptCall>{};
        EXPECT_EQ(next.takeCallsToShow(), calls);
        EXPECT_EQ(pages(next.takePagesToResume()),
                  c.itsOwn ? QStringList{"0000011 TD call at table: A 1"} : QStringList{});
        QFile::remove(root + "/copy.tsd");
        QFile::remove(root + "/moved/club.tsd");
    }
}

// The open session keeps all its rows, however old; another session's rows are kept for the
// days it may be opened again, and pruned after that.
TEST_F(KeptPages, OtherSessionsRowsArePrunedAfterTheirDays) {
    const QString root = tmtest::tempRoot();
    const QString store = KeptDirectorCalls::defaultPath();
    const QDateTime queued = QDateTime::fromString("2026-12-16T14:02:11", Qt::ISODate);
    const qint64 day = 24 * 3600 * 1000LL;
    for (const char* name : {"a.tsd", "b.tsd", "c.tsd"})
        writeSession(root + '/' + name, QString("{%1}").arg(name));
    const auto keepIn = [&](const char* name, const KeptCall& call) {
        openSessionAt(root + '/' + name);
        KeptDirectorCalls kept;
        kept.keepCall(call);
        kept.keepPage({"0000011", "TD call at table: " + call.sectionLetter, queued});
    };
    keepIn("a.tsd", {"A", 1, 3, "14:02:11"});
    tmtest::testClock().advanceMs(KeptDirectorCalls::kOtherSessionsKeptDays * day - day);
    keepIn("b.tsd", {"B", 1, 3, "14:02:11"});
    tmtest::testClock().advanceMs(2 * day);

    openSessionAt(root + "/c.tsd");
    EXPECT_TRUE(KeptDirectorCalls().takeCallsToShow().empty());
    EXPECT_EQ(storedRows(store, "Calls"), 1);
    EXPECT_EQ(storedRows(store, "Pages"), 1);
    openSessionAt(root + "/a.tsd");
    EXPECT_TRUE(KeptDirectorCalls().takeCallsToShow().empty());

    tmtest::testClock().advanceMs(30 * day);
    openSessionAt(root + "/b.tsd");
    KeptDirectorCalls b;
    EXPECT_EQ(b.takeCallsToShow(), (std::vector<KeptCall>{{"B", 1, 3, "14:02:11"}}));
    EXPECT_EQ(pages(b.takePagesToResume()), QStringList{"0000011 TD call at table: B"});
}

// A store an earlier version kept under the session file's path alone loses nothing: the
// session found at that path takes its rows at its first open, and the rows of a path not
// opened yet wait their days from the upgrade. A later session at the path sees none of them.
TEST_F(KeptPages, AStoreOfTheEarlierLayoutIsTakenOverByTheSessionAtItsPath) {
    using db::FieldDef;
    const QString root = tmtest::tempRoot();
    const QString club = root + "/club.tsd";
    const QString store = KeptDirectorCalls::defaultPath();
    {
        // The store as the earlier version made it.
        db::Database old = db::openPrivateStore(
            store, {{"Pages",
                     {FieldDef::autoNumber("ID"), FieldDef::memo("SessionFile"),
                      FieldDef::integer("Instance"), FieldDef::memo("PagerNumber"),
                      FieldDef::memo("Message"), FieldDef::date("Queued")},
                     {}},
                    {"Calls",
                     {FieldDef::autoNumber("ID"), FieldDef::memo("SessionFile"),
                      FieldDef::integer("Instance"), FieldDef::memo("SectionLetter"),
                      FieldDef::integer("TableNo"), FieldDef::integer("RoundNo"),
                      FieldDef::memo("CallTime")},
                     {}}});
        // Two names that differ in case only are two files.
        for (const QString& path : {club, root + "/elsewhere.tsd", root + "/CLUB.tsd"}) {
            old.execute(R"(INSERT INTO "Calls" ("SessionFile", "Instance", "SectionLetter",
                           "TableNo", "RoundNo", "CallTime") VALUES (?, 0, 'A', 4, 2, '20:15:00'))",
                        {path});
            old.execute(R"(INSERT INTO "Pages" ("SessionFile", "Instance", "PagerNumber",
                           "Message", "Queued") VALUES (?, 0, '0000014', 'TD call at table: A 4',
                           ?))",
                        {path, QDateTime::fromString("2026-12-01T20:15:00", Qt::ISODate)});
        }
    }
    writeSession(club, "{A1}");
    openSessionAt(club);
    {
        KeptDirectorCalls first;
        EXPECT_EQ(first.takeCallsToShow(), (std::vector<KeptCall>{{"A", 4, 2, "20:15:00"}}));
        EXPECT_EQ(pages(first.takePagesToResume()), QStringList{"0000014 TD call at table: A 4"});
    }
    EXPECT_EQ(storedRows(store, "Calls"), 3);
    EXPECT_EQ(storedRows(store, "Pages"), 3);
    EXPECT_EQ(db::Database::open(store).property("Layout")->value.toInt(), 1);

    OpenSession.SessionDatabase = db::Database();
    writeSession(club, "{B2}");
    openSessionAt(club);
    KeptDirectorCalls next;
    EXPECT_TRUE(next.takeCallsToShow().empty());
    EXPECT_TRUE(next.takePagesToResume().empty());

    tmtest::testClock().advanceMs(
        qint64(KeptDirectorCalls::kOtherSessionsKeptDays) * 24 * 3600 * 1000 + 60000);
    EXPECT_TRUE(KeptDirectorCalls().takeCallsToShow().empty());
    EXPECT_EQ(storedRows(store, "Calls"), 0);
    EXPECT_EQ(storedRows(store, "Pages"), 0);
}

// A store written by a newer version of the program is moved aside as it is, with one error-log
// line, for that version to find; this one keeps its calls in a new store.
TEST_F(KeptPages, AStoreOfANewerLayoutIsSetAsideUntouched) {
    const QString store = KeptDirectorCalls::defaultPath();
    KeptDirectorCalls().keepCall({"A", 1, 3, "14:02:11"});
    db::Database::open(store).setProperty("Layout", 2);

    KeptDirectorCalls next;
    EXPECT_TRUE(next.takeCallsToShow().empty());
    next.keepCall({"B", 2, 3, "14:05:00"});
    EXPECT_EQ(storedRows(store, "Calls"), 1);
    EXPECT_TRUE(tmtest::errorLog().contains("KeptDirectorCalls: the store " + store +
                                            " was written by a newer version of the program "
                                            "(its layout 2)"))
        << tmtest::errorLog().toStdString();
    const QDir folder = QFileInfo(store).dir();
    const QStringList aside = folder.entryList({"DirectorCalls.db.newer-*"});
    ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
    db::Database newer = db::Database::open(folder.filePath(aside.first()));
    EXPECT_EQ(newer.property("Layout")->value.toInt(), 2);
    EXPECT_EQ(newer.lookup(R"(SELECT "SectionLetter" FROM "Calls")").toText(), "A");
}

// A call kept while the open session cannot be read a moment goes under the identity read at
// the session's open, not under its path: the next session at that path does not show it.
TEST_F(KeptPages, ACallKeptWhileTheSessionCannotBeReadKeepsItsIdentity) {
    const QString club = tmtest::tempRoot() + "/club.tsd";
    writeSession(club, "{A1}");
    openSessionAt(club);
    {
        KeptDirectorCalls first;
        EXPECT_TRUE(first.takeCallsToShow().empty()); // the open reads the identity
        QProcess rename;
        rename.start("sqlite3", {club, R"(ALTER TABLE "Session" RENAME COLUMN "GUID" TO "Old")"});
        ASSERT_TRUE(rename.waitForFinished(30000));
        ASSERT_EQ(rename.exitCode(), 0) << rename.readAllStandardError().toStdString();
        first.keepCall({"A", 1, 3, "14:02:11"});
    }
    OpenSession.SessionDatabase = db::Database();
    writeSession(club, "{B2}");
    openSessionAt(club);
    EXPECT_TRUE(KeptDirectorCalls().takeCallsToShow().empty());
    writeSession(tmtest::tempRoot() + "/restored.tsd", "{A1}");
    openSessionAt(tmtest::tempRoot() + "/restored.tsd");
    EXPECT_EQ(KeptDirectorCalls().takeCallsToShow(),
              (std::vector<KeptCall>{{"A", 1, 3, "14:02:11"}}));
}
