// tm-readpass-runner: the read pass as the program runs it, in a process of its own, for the
// crash test. Opens a session database, talks to the base station on a serial device in the
// packet protocol, and runs one read pass after another until the station's queue is empty.
//
//   tm-readpass-runner SESSION DEVICE [--kill-at-write N] [--kill-after-write N]
//                      [--kill-before-ack N] [--kill-after-ack N] [--kill-at-commit N]
//                      [--kill-after-commit N]
//                      [--kill-at-keep N] [--kill-after-keep N] [--kill-at-confirm N]
//                      [--client N] [--concurrent] [--app]
//                      [--list-folder-first] [--hand-records] [--kill-at-analysis]
//                      [--kill-at-command CODE] [--main-list]
//                      [--clock ISO-TIME] [--lock-wait MS] [--disk-full]
//
// --client gives the computer's client number (1 when not given), --concurrent makes the run
// the concurrent instance of that computer: several runners on one session file stand for
// several computers, or the two instances of one. --app forwards what the pass collects for the
// app server to the program's app publication, with the session's upload store; the uploads
// themselves are left to a later process (tm-appqueue-runner). --list-folder-first shows the
// program's file dialog on the session's folder once the session is open, as a director browsing
// there would, until it has listed every file; then it prints "listed" and waits for a line on
// standard input before it reads, so that the test can let another program use the file first.
// --hand-records analyses the deals entered at tables with the program's own library (loaded
// from beside the runner) and sends them back to the base station, as the program does. Both
// install the section services, which the deals sent back and the app flags need.
//
// Before the N-th acknowledge goes out it prints "ack N" on a line of its own, so that a test
// can pick a moment to kill it. The kill options end the process with SIGKILL at a moment the
// test chooses exactly: before or after the N-th write to the port of any command, or of an
// acknowledge (each record is committed before its acknowledge is written), or as the N-th
// commit of the session database begins, so that it never reaches the file: a moment between
// two steps of the database, whichever of them wait for the port. --kill-after-commit ends it
// as soon as the N-th commit has reached the file, before anything that follows it. With --app, --kill-at-keep
// ends it as the N-th record's app items are about to be kept in the upload store,
// --kill-after-keep once they are kept (before the record's commit), and --kill-at-confirm as the
// N-th kept items are about to be confirmed after their record's commit.
// --kill-at-analysis dies as the first deal's analysis begins, --kill-at-command before the first
// command of that code (23 a deal, 29 a player's name) is written. After each command 23 or 29
// written it prints "command CODE".
//
// What the director is shown of a director call is printed as it happens: "call row LETTER TABLE
// ROUND" for the row of the director-call list, "page NUMBER" for each message handed to the
// pager (a transmitter is always there), "sound" for each sound played.
//
// --main-list stands for a main window that lists every table, so that log-ons and log-offs
// keep the session status; a pass that tells the main loop the session has finished prints
// "session finished", and the runner then acts on it as the main loop does.
//
// --clock holds the program's clock at that time, so that two runs store and show the same
// times. --lock-wait opens the session with that wait for a lock another connection holds (the
// program's own wait otherwise). --disk-full makes every write to the session's files fail as on
// a full disk once the session is open.
//
// Exit codes: 0 the queue is empty; 2 bad arguments or the session cannot be opened; 3 the pass
// asked the user something (the text is on standard error; a notice that waits for nobody is
// only a line there); 4 the queue did not empty within
// a bounded number of passes.

#include "appserver/QueuedAppPublication.h"
#include "common/ProgramState.h"
#include "common/SessionSettingsSource.h"
#include "database/SessionDatabaseSettings.h"
#include "database/SessionHandle.h"
#include "database/SessionOpenHooks.h"
#include "fixtures/FaultyDisk.h"
#include "handrecords/HandRecordSender.h"
#include "link/CommandExchange.h"
#include "link/CommandSet.h"
#include "link/Framing.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "platform/Clock.h"
#include "platform/FileDialogs.h"
#include "platform/SoundPlayer.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "platform/db/Connection.h"
#include "platform/serial/DevicePort.h"
#include "session/IntakeViews.h"
#include "session/SectionTable.h"
#include "session/intake/IntakeNeighbours.h"
#include "session/intake/ReadPass.h"
#include "session/intake/SessionStatus.h"
#include "session/provisioning/ProvisioningServices.h"
#include "support/SessionLocks.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sqlite3.h>
#include <string>

using namespace tally;

// With --hand-records libdds is loaded, and keeps its per-thread search tables for the life of
// the process: the leak checker finds them unreferenced at exit. They are libdds's own.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdds.so\n";
}

namespace {

constexpr int kMaxPasses = 50;
// The commands whose writes are told: a deal, a player's name.
constexpr int kHandRecordCommand = 23;
constexpr int kPlayerCommand = 29;

// Where the process kills itself; 0: never.
struct KillPlan {
    long atWrite = 0;
    long afterWrite = 0;
    long beforeAck = 0;
    long afterAck = 0;
    long atCommit = 0;
    long afterCommit = 0;
    long commits = 0; // of the session database so far
    long atKeep = 0;
    long afterKeep = 0;
    long atConfirm = 0;
    long atCommand = 0;
    bool atAnalysis = false;
};

[[noreturn]] void killNow() {
    std::fflush(stdout);
    std::raise(SIGKILL);
    std::abort();
}

// The device port, counting what is written to it.
class CountingPort final : public SerialPort {
public:
    CountingPort(const QString& device, const KillPlan& plan) : m_device(device), m_plan(plan) {
        setPortName(device);
    }

    void open() override { m_device.open(); }
    void close() override { m_device.close(); }
    bool isOpen() const override { return m_device.isOpen(); }
    bool isDead() const override { return m_device.isDead(); }
    void setDtr(bool on) override { m_device.setDtr(on); }
    void setRts(bool on) override { m_device.setRts(on); }
    int bytesWaiting() override { return m_device.bytesWaiting(); }
    QByteArray read() override {
        m_device.setInputLength(inputLength());
        return m_device.read();
    }
    void clearInput() override { m_device.clearInput(); }
    bool waitForBytes(int count, const QDeadlineTimer& deadline) override {
        return m_device.waitForBytes(count, deadline);
    }

    void write(const QByteArray& bytes) override {
        ++m_writes;
        // A command packet: its length byte, then the command code.
        const bool ack = bytes.size() >= 2 && uint8_t(bytes[0]) == kLengthOffset + 1 &&
                         uint8_t(bytes[1]) == CommandCode::AcknowledgeData;
        if (ack) {
            ++m_acks;
            std::printf("ack %ld\n", m_acks);
            std::fflush(stdout);
        }
        const int command =
            bytes.size() >= 2 && uint8_t(bytes[0]) > kLengthOffset ? uint8_t(bytes[1]) : 0;
        if (m_writes == m_plan.atWrite || (ack && m_acks == m_plan.beforeAck) ||
            (command != 0 && command == m_plan.atCommand))
            killNow();
        m_device.write(bytes);
        if (command == kHandRecordCommand || command == kPlayerCommand) {
            std::printf("command %d\n", command);
            std::fflush(stdout);
        }
        if (m_writes == m_plan.afterWrite || (ack && m_acks == m_plan.afterAck))
            killNow();
    }

protected:
    void applySettings() override { m_device.setSettings(settings()); }

private:
    DevicePort m_device;
    const KillPlan m_plan;
    long m_writes = 0;
    long m_acks = 0;
};

// Dies as the commit that the plan names begins: the transaction is lost as in a power cut.
// The plan counts the commits; it outlives the database.
void killAtCommit(db::Database& database, KillPlan& plan) {
    if (plan.atCommit == 0)
        return;
    sqlite3_commit_hook(
        database.connection().handle(),
        [](void* data) {
            auto* counted = static_cast<KillPlan*>(data);
            if (++counted->commits == counted->atCommit)
                killNow();
            return 0;
        },
        &plan);
}

// Dies once the commit that the plan names has reached the file (the write-ahead log), before
// the caller learns of it. Takes the place of the automatic checkpoints, which a run this short
// does not need.
void killAfterCommit(db::Database& database, KillPlan& plan) {
    if (plan.afterCommit == 0)
        return;
    sqlite3_wal_hook(
        database.connection().handle(),
        [](void* data, sqlite3*, const char*, int) {
            auto* counted = static_cast<KillPlan*>(data);
            if (++counted->commits == counted->afterCommit)
                killNow();
            return SQLITE_OK;
        },
        &plan);
}

// What a director call shows the director, printed as it happens.
void told(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class PrintedCallList final : public DirectorCallList {
public:
    void addCallOnTop(const QString& letter, int16_t table, int16_t round,
                      const QString&) override {
        told(QStringLiteral("call row %1 %2 %3").arg(letter).arg(table).arg(round));
    }
};

class PrintedPager final : public PagerMessages {
public:
    bool takesPages() const override { return true; }
    void enqueue(const QString& pagerNumber, const QString&) override {
        told(QStringLiteral("page ") + pagerNumber);
    }
    void startSending() override {}
};

class PrintedSounds final : public SoundPlayer {
public:
    void play(const QString&) override { told(QStringLiteral("sound")); }
};

// A main window listing every table; the tables window is closed.
class EveryTableListed final : public TablesListViews {
public:
    int mainListItem(const TableKey<SectionId>&) const override { return 1; }
    int tablesWindowItem(const TableKey<SectionCode>&) const override { return 0; }
    void showMainListLogState(int, int16_t) override {}
    void showTablesWindowLogState(int, int16_t) override {}
};

// The program's app publication, dying at the planned keep or confirmation of a record's items.
class KillingForwarder final : public AppItemForwarder {
public:
    KillingForwarder(AppItemForwarder& forwarder, const KillPlan& plan)
        : m_forwarder(forwarder), m_plan(plan) {}

    std::optional<qint64> keepCollected(const PassAppItems& items, RecordCommit commit) override {
        if (++m_keeps == m_plan.atKeep)
            killNow();
        const std::optional<qint64> kept = m_forwarder.keepCollected(items, commit);
        if (m_keeps == m_plan.afterKeep)
            killNow();
        return kept;
    }
    void confirmCollected(qint64 key) override {
        if (++m_confirms == m_plan.atConfirm)
            killNow();
        m_forwarder.confirmCollected(key);
    }
    void dropCollected(qint64 key) override { m_forwarder.dropCollected(key); }
    void queuePassItems(const PassAppItems& items, const QList<qint64>& kept) override {
        m_forwarder.queuePassItems(items, kept);
    }
    void addScoreCollectionToQueue(const QStringList& resultIds,
                                   const QString& sessionGuid) override {
        m_forwarder.addScoreCollectionToQueue(resultIds, sessionGuid);
    }
    void initiateProcess(bool showStatus) override { m_forwarder.initiateProcess(showStatus); }

private:
    AppItemForwarder& m_forwarder;
    const KillPlan& m_plan;
    long m_keeps = 0;
    long m_confirms = 0;
};

// The program's evaluation and sending of deals, dying as the first analysis begins when asked.
class KillingHandRecords final : public HandRecordServices {
public:
    KillingHandRecords(HandRecordServices& inner, const KillPlan& plan)
        : m_inner(inner), m_plan(plan) {}
    void prepare() override { m_inner.prepare(); }
    void evaluate(SectionId section, int16_t board) override {
        if (m_plan.atAnalysis)
            killNow();
        m_inner.evaluate(section, board);
    }
    void send(SectionId section, QString& report, int16_t board, int16_t group) override {
        m_inner.send(section, report, board, group);
    }

private:
    HandRecordServices& m_inner;
    const KillPlan& m_plan;
};

// A clock that stands still.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }

private:
    const QDateTime m_now;
};

// Nobody is there to answer: a question ends the run, its text on standard error.
class NoUserPrompts final : public PromptService {
public:
    PromptResult message(const MessageRequest& request) override { refuse(request.text); }
    std::optional<QString> input(const InputRequest& request) override { refuse(request.prompt); }
    QString openFile(const FileRequest& request) override { refuse(request.caption); }
    QString saveFile(const FileRequest& request) override { refuse(request.caption); }

private:
    [[noreturn]] static void refuse(const QString& text) {
        std::fprintf(stderr, "tm-readpass-runner: the read pass asked: %s\n", qPrintable(text));
        std::fflush(stdout);
        std::_Exit(3);
    }
};

// A notice that nothing waits for (a file or folder the program does not use) is a line on
// standard error, and the run goes on; a posted question is asked as any other.
class NoticeLines final : public PostedMessages {
public:
    void postAbout(const QString& subject, const MessageRequest& request,
                   const std::function<void(PromptResult)>& answered) override {
        if (answered || request.buttons != PromptButtons::Ok) {
            PostedMessages::fallback().postAbout(subject, request, answered);
            return;
        }
        std::fprintf(stderr, "tm-readpass-runner: notice: %s\n", qPrintable(request.text));
    }
};

long count(const QCommandLineParser& parser, const QString& name) {
    if (!parser.isSet(name))
        return 0;
    bool ok = false;
    const long value = parser.value(name).toLong(&ok);
    if (!ok || value < 1)
        throw std::invalid_argument("--" + name.toStdString() + " needs a number from 1");
    return value;
}

// The session database as the program has it open for a read pass.
void openSession(const QString& path, int lockWaitMs) {
    db::OpenOptions options;
    if (lockWaitMs > 0)
        options.busyTimeoutMs = lockWaitMs;
    OpenSession.SessionDatabase = db::Database::open(path, options);
    OpenSession.SessionOpen = true;
    LoadSectionTable();
}

// The program's file dialog on the session's folder, shown until it has listed every file there
// and then cancelled; then the test's line is waited for.
void listSessionFolder() {
    FileRequest request;
    request.folder = QFileInfo(OpenSession.SessionDatabase.name()).absolutePath();
    tmtest::ShowFileDialogUntilListed(request, true, [](QFileDialog&) {});
    std::printf("listed\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("session"), QStringLiteral("Session database."));
    parser.addPositionalArgument(QStringLiteral("device"), QStringLiteral("Base station port."));
    const QString number = QStringLiteral("n");
    parser.addOptions({
        {QStringLiteral("kill-at-write"), QStringLiteral("Die before the n-th write."), number},
        {QStringLiteral("kill-after-write"), QStringLiteral("Die after the n-th write."), number},
        {QStringLiteral("kill-before-ack"), QStringLiteral("Die before the n-th acknowledge."),
         number},
        {QStringLiteral("kill-after-ack"), QStringLiteral("Die after the n-th acknowledge."),
         number},
        {QStringLiteral("kill-at-commit"),
         QStringLiteral("Die as the n-th commit of the session database begins."), number},
        {QStringLiteral("kill-after-commit"),
         QStringLiteral("Die once the n-th commit of the session database is in the file."),
         number},
        {QStringLiteral("kill-at-keep"),
         QStringLiteral("Die as the n-th record's app items are about to be kept."), number},
        {QStringLiteral("kill-after-keep"),
         QStringLiteral("Die once the n-th record's app items are kept."), number},
        {QStringLiteral("kill-at-confirm"),
         QStringLiteral("Die as the n-th kept app items are about to be confirmed."), number},
        {QStringLiteral("client"), QStringLiteral("This computer's client number."), number},
        {QStringLiteral("concurrent"), QStringLiteral("Run as the concurrent instance.")},
        {QStringLiteral("app"), QStringLiteral("Forward the app items to the upload queue.")},
        {QStringLiteral("list-folder-first"),
         QStringLiteral("List the session's folder in a file dialog before reading.")},
        {QStringLiteral("hand-records"),
         QStringLiteral("Analyse the deals entered and send them back to the base station.")},
        {QStringLiteral("kill-at-analysis"), QStringLiteral("Die as the first analysis begins.")},
        {QStringLiteral("kill-at-command"),
         QStringLiteral("Die before the first command of that code."), QStringLiteral("code")},
        {QStringLiteral("main-list"), QStringLiteral("List every table in the main window.")},
        {QStringLiteral("clock"), QStringLiteral("Hold the clock at that time."),
         QStringLiteral("time")},
        {QStringLiteral("lock-wait"), QStringLiteral("Wait so long for the session's lock."),
         QStringLiteral("ms")},
        {QStringLiteral("disk-full"), QStringLiteral("Fail every write to the session's files.")},
    });
    parser.process(app);

    KillPlan plan;
    // Made before the session's connection, which opens its files through it.
    std::optional<tmtest::FaultyDisk> disk;
    std::optional<FixedClock> clock;
    std::optional<Clock::ScopedInstall> clockInstalled;
    SessionDatabaseSettings settingsView;
    const SessionSettingsSource::ScopedInstall settingsInstalled(settingsView);
    try {
        if (parser.positionalArguments().size() != 2)
            throw std::invalid_argument("needs a session database and a device");
        plan.atWrite = count(parser, QStringLiteral("kill-at-write"));
        plan.afterWrite = count(parser, QStringLiteral("kill-after-write"));
        plan.beforeAck = count(parser, QStringLiteral("kill-before-ack"));
        plan.afterAck = count(parser, QStringLiteral("kill-after-ack"));
        plan.atCommit = count(parser, QStringLiteral("kill-at-commit"));
        plan.afterCommit = count(parser, QStringLiteral("kill-after-commit"));
        plan.atKeep = count(parser, QStringLiteral("kill-at-keep"));
        plan.afterKeep = count(parser, QStringLiteral("kill-after-keep"));
        plan.atConfirm = count(parser, QStringLiteral("kill-at-confirm"));
        plan.atCommand = count(parser, QStringLiteral("kill-at-command"));
        plan.atAnalysis = parser.isSet(QStringLiteral("kill-at-analysis"));
        const long client = count(parser, QStringLiteral("client"));
        OpenSession.ThisClientID = int16_t(client == 0 ? 1 : client);
        ProgramStatus.ConcurrentInstanceMode = parser.isSet(QStringLiteral("concurrent"));
        if (parser.isSet(QStringLiteral("clock"))) {
            const QDateTime now =
                QDateTime::fromString(parser.value(QStringLiteral("clock")), Qt::ISODate);
            if (!now.isValid())
                throw std::invalid_argument("--clock needs a time such as 2026-12-05T20:15:30");
            clock.emplace(now);
            clockInstalled.emplace(*clock);
        }
        if (parser.isSet(QStringLiteral("disk-full")))
            disk.emplace();
        openSession(parser.positionalArguments().at(0),
                    int(count(parser, QStringLiteral("lock-wait"))));
        if (disk)
            disk->fail(tmtest::FaultyDisk::Fault::DiskFull,
                      QFile::encodeName(OpenSession.SessionDatabase.name()).toStdString());
        killAtCommit(OpenSession.SessionDatabase, plan);
        killAfterCommit(OpenSession.SessionDatabase, plan);
        if (parser.isSet(QStringLiteral("list-folder-first")))
            listSessionFolder();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tm-readpass-runner: %s\n", error.what());
        return 2;
    }

    SessionOpenHooks hooks;
    if (parser.isSet(QStringLiteral("app")) || parser.isSet(QStringLiteral("hand-records"))) {
        // The section table's app flags and groups: a deal goes back only with them.
        InstallProvisioningServices(hooks);
        LoadSectionTable();
    }
    std::optional<QueuedAppPublication> publication;
    std::optional<KillingForwarder> forwarder;
    std::optional<AppItemForwarder::ScopedInstall> forwarderInstalled;
    if (parser.isSet(QStringLiteral("app"))) {
        publication.emplace();
        publication->createUploadQueue();
        forwarder.emplace(*publication, plan);
        forwarderInstalled.emplace(*forwarder);
    }

    std::optional<KillingHandRecords> handRecords;
    std::optional<HandRecordServices::ScopedInstall> handRecordsInstalled;
    if (parser.isSet(QStringLiteral("hand-records"))) {
        InstallHandRecordServices();
        handRecords.emplace(HandRecordServices::current(), plan);
        handRecordsInstalled.emplace(*handRecords);
    }

    PrintedCallList callList;
    const DirectorCallList::ScopedInstall callListInstalled(callList);
    PrintedPager pager;
    const PagerMessages::ScopedInstall pagerInstalled(pager);
    PrintedSounds sounds;
    const SoundPlayer::ScopedInstall soundsInstalled(sounds);
    EveryTableListed tables;
    std::optional<TablesListViews::ScopedInstall> tablesInstalled;
    if (parser.isSet(QStringLiteral("main-list")))
        tablesInstalled.emplace(tables);
    NoUserPrompts prompts;
    const PromptService::ScopedInstall promptsInstalled(prompts);
    NoticeLines notices;
    const PostedMessages::ScopedInstall noticesInstalled(notices);
    CountingPort port(parser.positionalArguments().at(1), plan);
    port.setSettings(QStringLiteral("9600,N,8,1"));
    const LinkPorts::ScopedInstall portInstalled(0, port);
    StationLink.PacketMode = 1;
    StationLink.ServerFirmwareText = QStringLiteral("1.2.7");

    int exitCode = 4;
    try {
        port.open();
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            bool finished = false;
            // As the main loop: a pass that ended at its bound is followed by the next at once.
            const bool cutShort = ReadServerData(finished);
            if (finished) {
                // As the main loop acts on it.
                SessionEndActedOn();
                told(QStringLiteral("session finished"));
            }
            // The read request leaves the head where it is: 7 says that nothing is queued.
            if (!cutShort &&
                ExecuteServerCommand({CommandCode::ReadData}).responseCode == ResponseCode::Done) {
                exitCode = 0;
                break;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tm-readpass-runner: %s\n", error.what());
        exitCode = 2;
    }
    port.close();
    OpenSession.SessionDatabase.close();
    return exitCode;
}
