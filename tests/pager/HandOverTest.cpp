// Two copies of the program on one computer share the transmitter: each copy is a pager with its
// hand-over, over the real lock file and local socket, and the transmitter is tm-pagersim on a
// pseudo-terminal. A copy that ends is destroyed, which closes its socket, its lock and its port
// as the end of its process would.

#include "PagerFixture.h"
#include "PagerSimulator.h"
#include "common/PagerList.h"
#include "common/Texts.h"
#include "pager/DirectorPager.h"
#include "pager/PagerHandOver.h"
#include "platform/RunningHold.h"
#include "support/MainWindowStandIn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tally;

namespace {

// In a forked child: runs on as the user nobody; false when the system refuses.
bool becomeNobody() {
    constexpr long kNobody = 65534;
    return ::syscall(SYS_setgroups, 0, nullptr) == 0 &&
           ::syscall(SYS_setresgid, kNobody, kNobody, kNobody) == 0 &&
           ::syscall(SYS_setresuid, kNobody, kNobody, kNobody) == 0;
}

sockaddr_un socketAddress(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(),
                std::min<size_t>(path.size(), sizeof address.sun_path - 1));
    return address;
}

// One copy of the program: its hand-over and its pager.
struct Copy {
    explicit Copy(const QString& folder, const QString& unavailable = {})
        : handOver(folder, unavailable) {}
    PagerHandOver handOver;
    DirectorPager pager{&handOver};
};

class HandOver : public testing::Test {
protected:
    void SetUp() override {
        tmtest::setPaging(true);
        link = tmtest::tempRoot() + "/ttyPager";
        WritePagerList({{"0000011", GetText(2504)},
                        {"0000012", GetText(2504)},
                        {"0000021", GetText(2504)},
                        {"0000022", GetText(2504)},
                        {"0000023", GetText(2504)}});
    }
    static std::unique_ptr<Copy> startCopy(const QString& folder = tmtest::tempRoot()) {
        auto copy = std::make_unique<Copy>(folder);
        copy->pager.Init();
        return copy;
    }
    static void page(Copy& copy, const QString& pager, const QString& message) {
        copy.pager.enqueue(pager, message);
        copy.pager.startSending();
    }
    static bool until(const std::function<bool()>& done) { return tmtest::until(done); }
    static bool idle(const Copy& owner) {
        return owner.pager.q.Count() == 0 && !owner.pager.q.DequeueInProgress;
    }
    static QStringList addresses(const QStringList& frames) {
        QStringList taken;
        for (const QString& frame : frames)
            taken << frame.section(' ', 1, 1);
        return taken;
    }

    tmtest::NotedPause pause;
    const BlockingPause::ScopedInstall pauseInstalled{pause};
    tmtest::PagerSimulator simulator;
    QString link;
};

} // namespace

// The first copy owns the transmitter; the second hands its pages and its test message over and
// hears how the transmitter stands. Every page of both is framed once, through one port.
TEST_F(HandOver, TheOwnerPagesTheCallsOfBothCopiesOnce) {
    simulator.start({});
    const auto first = startCopy();
    const auto second = startCopy();
    EXPECT_EQ(first->handOver.part(), PagerHandOver::Part::Owner);
    EXPECT_TRUE(first->pager.foundTransmitter);
    EXPECT_EQ(second->handOver.part(), PagerHandOver::Part::Hander);
    EXPECT_TRUE(second->pager.handsOver());
    ASSERT_TRUE(until([&] { return second->pager.foundTransmitter; }));
    EXPECT_TRUE(second->pager.takesPages());

    second->pager.enqueue("0000021", "B 1");
    second->pager.enqueue("0000022", "B 2");
    second->pager.startSending();
    first->pager.enqueue("0000011", "A 1");
    first->pager.startSending();
    second->pager.SendTestMessage("0000023");
    ASSERT_TRUE(until([&] { return second->pager.HandedOverWaiting() == 0 && idle(*first); }));
    EXPECT_TRUE(second->pager.xmit.ComPortNumber.isEmpty());
    EXPECT_EQ(simulator.frames(), (QStringList{"FRAME 0000011 A 1", "FRAME 0000021 B 1",
                                               "FRAME 0000022 B 2",
                                               "FRAME 0000023 Test message for pager 0000023"}));
    EXPECT_TRUE(tmtest::errorLog().isEmpty()) << tmtest::errorLog().toStdString();
}

// The transmitter is unplugged for a moment: the owner keeps it, the other copy never tries it,
// and the page handed over meanwhile goes once the owner has it back.
TEST_F(HandOver, AGlitchOfTheTransmitterLeavesItWithItsOwner) {
    simulator.start({"--link", link});
    const auto first = startCopy();
    const auto second = startCopy();
    ASSERT_TRUE(until([&] { return second->pager.foundTransmitter; }));

    simulator.command("vanish", "VANISHED");
    ASSERT_TRUE(until([&] { return !second->pager.foundTransmitter; }));
    EXPECT_TRUE(second->pager.takesPages());
    second->pager.enqueue("0000021", "B 1");
    second->pager.startSending();
    ASSERT_TRUE(until([&] { return first->pager.q.Count() == 1; }));
    simulator.command("return", "RETURNED");
    tmtest::testClock().advanceMs(DirectorPager::kReopenIntervalMs);
    ASSERT_TRUE(until([&] { return second->pager.HandedOverWaiting() == 0; }));
    EXPECT_TRUE(first->pager.foundTransmitter);
    EXPECT_TRUE(second->pager.foundTransmitter);
    EXPECT_EQ(second->handOver.part(), PagerHandOver::Part::Hander);
    EXPECT_TRUE(second->pager.xmit.ComPortNumber.isEmpty());
    EXPECT_EQ(addresses(simulator.frames()), QStringList{"0000021"});
    EXPECT_FALSE(tmtest::errorLog().contains("not sent")) << tmtest::errorLog().toStdString();
}

// The owner ends while a page it was handed waits for its answer, and another waits behind it:
// the other copy takes the transmitter over and sends both, the one whose frame went out again.
TEST_F(HandOver, WhenTheOwnerEndsTheOtherCopyTakesTheTransmitterAndItsPagesOver) {
    simulator.start({"--answers", "late", "--late-ms", "600000"});
    auto first = startCopy();
    const auto second = startCopy();
    std::vector<bool> told;
    second->pager.ConnectionChanged = [&told](bool connected) { told.push_back(connected); };
    ASSERT_TRUE(until([&] { return second->pager.foundTransmitter; }));
    second->pager.enqueue("0000021", "B 1");
    second->pager.startSending();
    ASSERT_TRUE(until([&] { return first->pager.q.DequeueInProgress; })); // its answer is held
    second->pager.enqueue("0000022", "B 2");
    second->pager.startSending();
    ASSERT_TRUE(until([&] { return first->pager.q.Count() == 1; }));

    first.reset();
    ASSERT_TRUE(until([&] { return second->handOver.part() == PagerHandOver::Part::Owner; }));
    EXPECT_TRUE(second->pager.foundTransmitter);
    EXPECT_EQ(second->pager.xmit.ComPortNumber, simulator.device);
    ASSERT_TRUE(until([&] { return idle(*second); }));
    EXPECT_EQ(second->pager.HandedOverWaiting(), 0);
    EXPECT_EQ(addresses(simulator.frames()), (QStringList{"0000021", "0000021", "0000022"}));
    EXPECT_TRUE(tmtest::programLog().contains(
        "Pager: this copy took over the transmitter with 2 page(s) the copy before it had "
        "not finished"))
        << tmtest::programLog().toStdString();
    EXPECT_EQ(told, std::vector<bool>{true});
    // A copy started now finds the new owner.
    const auto third = startCopy();
    EXPECT_EQ(third->handOver.part(), PagerHandOver::Part::Hander);
}

// The copy that hands its pages over ends: what it handed over is still paged, once.
TEST_F(HandOver, PagesHandedOverAreSentWhenTheirCopyEnds) {
    simulator.start({});
    const auto first = startCopy();
    auto second = startCopy();
    second->pager.enqueue("0000021", "B 1");
    second->pager.enqueue("0000022", "B 2");
    second->pager.startSending();
    second.reset();
    ASSERT_TRUE(until([&] { return first->pager.q.DequeueInProgress; }));
    ASSERT_TRUE(until([&] { return idle(*first); }));
    EXPECT_EQ(addresses(simulator.frames()), (QStringList{"0000021", "0000022"}));
}

// Only this user reaches the owner: the socket is open to its user alone, and a connection of
// another user that gets through all the same (its mode opened by hand) is refused unheard.
TEST_F(HandOver, AnotherUserCannotHandAPageOver) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    simulator.start({});
    QTemporaryDir folder(QDir::tempPath() + "/tm-handover-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    // Others may pass through the folder, as through /tmp.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ExeGroup |
                                                         QFile::ExeOther));
    Copy owner(folder.path());
    ASSERT_TRUE(owner.pager.Init());
    const QString socket = owner.handOver.socketPath();
    QProcess stat;
    stat.start("stat", {"-c", "%a", socket});
    ASSERT_TRUE(stat.waitForFinished(10000));
    const int mode = QString::fromLatin1(stat.readAllStandardOutput()).trimmed().toInt(nullptr, 8);
    EXPECT_EQ(mode & 077, 0) << QString::number(mode, 8).toStdString();

    // Another user connects and hands a test page over; the exit code says what it met: 1 the
    // connection refused by the socket's mode, 0 the connection closed unanswered, 2 an answer.
    const QByteArray path = socket.toLocal8Bit();
    const auto asAnotherUser = [&path] {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        if (!becomeNobody())
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = socketAddress(path);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(errno == EACCES ? 1 : 4);
        const char page[] = "{\"page\":\"1\",\"pager\":\"0000066\",\"message\":\"injected\","
                            "\"queued\":\"0\",\"test\":true}\n";
        // The owner may have refused the connection before the page is written: a write to a
        // socket reset under it (EPIPE, ECONNRESET, never SIGPIPE) is the same closed connection.
        const ssize_t sent = ::send(fd, page, sizeof page - 1, MSG_NOSIGNAL);
        if (sent < 0)
            ::_exit(errno == EPIPE || errno == ECONNRESET ? 0 : 5);
        if (sent != ssize_t(sizeof page - 1))
            ::_exit(5);
        char reply = 0;
        ::_exit(::read(fd, &reply, 1) > 0 ? 2 : 0);
    };
    const auto exitOf = [](pid_t child) {
        int status = -1;
        if (!until([&] { return ::waitpid(child, &status, WNOHANG) == child; })) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(exitOf(asAnotherUser()), 1);
    ASSERT_TRUE(QFile::setPermissions(socket, QFileDevice::Permissions(0x7777)));
    EXPECT_EQ(exitOf(asAnotherUser()), 0);
    EXPECT_TRUE(tmtest::errorLog().contains("a connection from another user was refused"))
        << tmtest::errorLog().toStdString();
    EXPECT_EQ(owner.pager.q.Count(), 0);
    EXPECT_TRUE(simulator.frames().isEmpty());
}

namespace {

// A same-user peer on the owner's socket, speaking as the test says.
class RawClient {
public:
    explicit RawClient(const QString& socketPath) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address = socketAddress(socketPath.toLocal8Bit());
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    // Writes what the socket takes now of what is left to write; never waits.
    void pump() {
        while (m_written < toWrite.size()) {
            const ssize_t sent = ::send(m_fd, toWrite.constData() + m_written,
                                        size_t(toWrite.size() - m_written),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent <= 0) {
                closedByOwner = sent < 0 && (errno == EPIPE || errno == ECONNRESET);
                return;
            }
            m_written += sent;
        }
    }
    // Whether the owner closed the connection; what it sent before is read and dropped.
    bool closed() {
        pump();
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno == ECONNRESET))
                return true;
            if (got < 0)
                return closedByOwner;
        }
    }

    bool connected = false;
    bool closedByOwner = false;
    QByteArray toWrite;

private:
    int m_fd = -1;
    qsizetype m_written = 0;
};

QByteArray pageLine(const QByteArray& pager, const QByteArray& message) {
    return "{\"page\":\"1\",\"pager\":\"" + pager + "\",\"message\":\"" + message +
           "\",\"queued\":\"0\",\"test\":false}\n";
}

} // namespace

// A client of this user that breaks the rules is closed after one error-log line, its memory
// bounded by the longest line, and the calls of both copies are still paged. One that reads
// nothing is never waited for: its connection closes when too much waits for it.
TEST_F(HandOver, AHostileClientIsClosedAndTheCallsOfBothCopiesArePaged) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* logged;
    };
    const QByteArray huge(PagerHandOver::kLongestLine * 256, 'x');
    const std::vector<Case> cases{
        {"huge page", pageLine("0000011", huge), "a line longer than 4096 bytes"},
        {"endless line", huge + huge, "a line longer than 4096 bytes"},
        {"garbage", QByteArray("\x01\x02\xff garbage\n").repeated(20000), "no JSON object"},
        {"empty pager number", pageLine("", "m"), "which is no pager number"},
        {"pager not in the list", pageLine("0000099", "m"), "which the pager list does not hold"},
        {"long message", pageLine("0000011", QByteArray(PagerHandOver::kLongestMessage + 1, 'm')),
         "message longer than 200 characters"},
    };
    for (const Case& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        tmtest::PagerSimulator transmitter;
        transmitter.start({});
        const auto first = startCopy();
        const auto second = startCopy();
        ASSERT_EQ(second->handOver.part(), PagerHandOver::Part::Hander);
        const int linesBefore = tmtest::lineCount(tmtest::errorLog());

        RawClient client(first->handOver.socketPath());
        ASSERT_TRUE(client.connected);
        client.toWrite = hostile.bytes;
        ASSERT_TRUE(until([&] { return client.closed(); }));
        const QString log = tmtest::errorLog();
        EXPECT_EQ(tmtest::lineCount(log), linesBefore + 1) << log.toStdString();
        EXPECT_TRUE(log.contains(hostile.logged)) << log.toStdString();

        page(*first, "0000011", "A 1");
        page(*second, "0000021", "B 1");
        ASSERT_TRUE(until([&] { return second->pager.HandedOverWaiting() == 0 && idle(*first); }));
        EXPECT_EQ(addresses(transmitter.frames()), (QStringList{"0000011", "0000021"}));
    }
}

// What waits for a peer that reads nothing is bounded, and writing it never waits.
TEST(SocketWriterTest, APeerThatReadsNothingIsNeverWaitedFor) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    {
        SocketWriter writer(ends[0], PagerHandOver::kLongestBacklog);
        const QByteArray message(1000, 'd');
        int taken = 0;
        while (writer.send(message))
            ++taken;
        EXPECT_GT(taken, 0);
        EXPECT_LE(writer.waiting(), PagerHandOver::kLongestBacklog);
        EXPECT_FALSE(writer.send("more")); // the connection stays of no use
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

// Where the part cannot be shared, the copy pages its own calls: the lock's path is blocked by a
// folder, the folder's path leaves no room for the socket's name (the copies then reach it
// through the folder's descriptor), or no private folder could be had at all.
TEST_F(HandOver, ACopyThatCannotShareTheTransmitterPagesItsOwnCalls) {
    simulator.start({});
    {
        const QString blocked = tmtest::tempRoot() + "/blocked";
        ASSERT_TRUE(QDir().mkpath(blocked));
        ASSERT_TRUE(QDir().mkpath(Copy(blocked).handOver.lockPath()));
        const auto alone = startCopy(blocked);
        EXPECT_EQ(alone->handOver.part(), PagerHandOver::Part::Owner);
        EXPECT_TRUE(alone->handOver.alone());
        page(*alone, "0000011", "A 1");
        ASSERT_TRUE(until([&] { return idle(*alone); }));
    }
    {
        const QString deep = tmtest::tempRoot() + "/" + QString(60, 'd') + "/" + QString(60, 'e');
        ASSERT_TRUE(QDir().mkpath(deep));
        const auto first = startCopy(deep);
        const auto second = startCopy(deep);
        EXPECT_GT(first->handOver.socketPath().toLocal8Bit().size(), 107);
        EXPECT_FALSE(first->handOver.alone());
        ASSERT_EQ(second->handOver.part(), PagerHandOver::Part::Hander);
        page(*second, "0000021", "B 1");
        ASSERT_TRUE(until([&] { return second->pager.HandedOverWaiting() == 0 && idle(*first); }));
    }
    {
        // The director sees it in the window, once, not only in the log.
        const tmtest::MainWindowStandIn window;
        const QString why = "/home/td/.local/share/Tallymaker Control/run: the folder belongs to "
                            "another user (uid 65534)";
        auto copy = std::make_unique<Copy>(QString(), why);
        copy->pager.Init();
        EXPECT_TRUE(copy->handOver.alone());
        EXPECT_EQ(window.bar()->panel(3)->text(),
                  "The pager transmitter is not shared with another copy of the program "
                  "(no private folder for its lock and socket (" +
                      why + ")): a copy that cannot open it pages nothing.");
        window.bar()->panel(3)->clear();
        page(*copy, "0000012", "C 1");
        ASSERT_TRUE(until([&] { return idle(*copy); }));
        copy->pager.Init();
        EXPECT_EQ(window.bar()->panel(3)->text(), "");
        EXPECT_TRUE(tmtest::errorLog().contains("belongs to another user (uid 65534)); this copy "
                                                "pages with its own transmitter"))
            << tmtest::errorLog().toStdString();
    }
    EXPECT_EQ(addresses(simulator.frames()), (QStringList{"0000011", "0000021", "0000012"}));
}

// A copy that found the part held with nobody listening tries again: when the holder lets go, it
// owns the transmitter and pages what it kept.
TEST_F(HandOver, ACopyThatFoundThePartHeldByNobodyTakesItWhenItIsFree) {
    simulator.start({});
    auto holder = RunningHold::take(Copy(tmtest::tempRoot()).handOver.lockPath());
    ASSERT_NE(holder, nullptr);
    const auto copy = startCopy();
    EXPECT_EQ(copy->handOver.part(), PagerHandOver::Part::None);
    page(*copy, "0000021", "B 1");
    EXPECT_EQ(copy->pager.HandedOverWaiting(), 1);
    holder.reset();
    tmtest::testClock().advanceMs(DirectorPager::kReopenIntervalMs);
    copy->pager.ReceiveTick();
    EXPECT_EQ(copy->handOver.part(), PagerHandOver::Part::Owner);
    ASSERT_TRUE(until([&] { return idle(*copy); }));
    EXPECT_EQ(addresses(simulator.frames()), QStringList{"0000021"});
}

// Held by a copy that never answers, the part leaves a page neither sent nor handed over: it is
// given up with a line once it waited as long as for a transmitter that went away.
TEST_F(HandOver, APageNoCopyCanSendIsGivenUp) {
    const auto holder = RunningHold::take(Copy(tmtest::tempRoot()).handOver.lockPath());
    ASSERT_NE(holder, nullptr);
    const auto copy = startCopy();
    page(*copy, "0000021", "B 1");
    tmtest::testClock().advanceMs(DirectorPager::kUnsentGiveUpMs - 1);
    copy->pager.ReceiveTick();
    EXPECT_EQ(copy->pager.HandedOverWaiting(), 1);
    tmtest::testClock().advanceMs(1);
    copy->pager.ReceiveTick();
    EXPECT_EQ(copy->pager.HandedOverWaiting(), 0);
    EXPECT_TRUE(tmtest::errorLog().contains("message for pager 0000021 not sent: no copy of the "
                                            "program took the transmitter within 5 minutes"))
        << tmtest::errorLog().toStdString();
}

// The owner ends with a page of the other copy unanswered and a new copy takes the part first:
// the page goes to the new owner again and is written once more; one it gives up unanswered is
// told finished to its copy.
TEST_F(HandOver, PagesNotFinishedGoToTheNextOwnerAndAGiveUpIsToldToTheirCopy) {
    simulator.start({"--answers", "late,lost", "--late-ms", "600000", "--tell"});
    auto first = startCopy();
    const auto second = startCopy();
    page(*second, "0000021", "B 1");
    ASSERT_TRUE(until([&] { return first->pager.q.DequeueInProgress; }));
    ASSERT_EQ(simulator.line(), "TOOK 0000021 B 1"); // the frame reached the transmitter
    first.reset();
    const auto third = startCopy(); // takes the part before the second copy settles it again
    ASSERT_EQ(third->handOver.part(), PagerHandOver::Part::Owner);
    ASSERT_TRUE(until([&] { return third->pager.q.DequeueInProgress; }));
    EXPECT_EQ(second->handOver.part(), PagerHandOver::Part::Hander);
    EXPECT_EQ(second->pager.HandedOverWaiting(), 1);

    tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs);
    third->pager.ReceiveTick();
    ASSERT_TRUE(until([&] { return second->pager.HandedOverWaiting() == 0; }));
    EXPECT_TRUE(tmtest::errorLog().contains("no acknowledgement from the transmitter within 10 "
                                            "seconds; pager=0000021"))
        << tmtest::errorLog().toStdString();
    // The new owner's frame follows a close and reopen of the pseudo-terminal within moments,
    // which the simulator does not always take: only the first frame is counted on.
    EXPECT_EQ(addresses(simulator.frames()).value(0), "0000021");
}

// The other way round: a copy whose owner runs as another user refuses it, and pages its own
// call with its own transmitter.
TEST_F(HandOver, AnOwnerOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    simulator.start({});
    QTemporaryDir folder(QDir::tempPath() + "/tm-handover-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777)));
    const Copy probe(folder.path());
    const auto holder = RunningHold::take(probe.handOver.lockPath());
    ASSERT_NE(holder, nullptr);
    const QByteArray path = probe.handOver.socketPath().toLocal8Bit();
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        if (!becomeNobody())
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = socketAddress(path);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0)
            ::_exit(4);
        ::chmod(path.constData(), 0777);
        const char up = 1;
        if (::write(ready[1], &up, 1) != 1)
            ::_exit(5);
        char end = 0;
        ::_exit(::read(release[0], &end, 1) >= 0 ? 0 : 6); // until the test lets it go
    }
    ::close(ready[1]);
    ::close(release[0]);
    char up = 0;
    ASSERT_EQ(::read(ready[0], &up, 1), 1); // the other user listens
    ::close(ready[0]);

    const auto copy = startCopy(folder.path());
    EXPECT_TRUE(copy->handOver.alone());
    page(*copy, "0000021", "B 1");
    ASSERT_TRUE(until([&] { return idle(*copy); }));
    ::close(release[1]);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(tmtest::errorLog().contains("is held by another user"))
        << tmtest::errorLog().toStdString();
    EXPECT_EQ(addresses(simulator.frames()), QStringList{"0000021"});
}
