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
#include "platform/Paths.h"
#include "platform/RunningHold.h"
#include "support/MainWindowStandIn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tally;

namespace {

// In a forked child: runs on as the user nobody, in its group or, with `keepGroup`, in this
// process's group; false when the system refuses.
bool becomeNobody(bool keepGroup = false) {
    constexpr long kNobody = 65534;
    const long group = keepGroup ? long(::getegid()) : kNobody;
    return ::syscall(SYS_setgroups, 0, nullptr) == 0 &&
           ::syscall(SYS_setresgid, group, group, group) == 0 &&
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
    // A copy that meets the others where the program's copies meet.
    explicit Copy(const std::function<RunFolder()>& meetingPoint) : handOver(meetingPoint) {}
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
    const StepPause::ScopedInstall pauseInstalled{pause};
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
    EXPECT_THAT(told, testing::ElementsAre(true));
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
// another user that gets through all the same (its mode opened by hand) is refused unheard, even
// in the owner's own group.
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
    ASSERT_TRUE(stat.waitForFinished(60000));
    const int mode = QString::fromLatin1(stat.readAllStandardOutput()).trimmed().toInt(nullptr, 8);
    EXPECT_EQ(mode & 077, 0) << QString::number(mode, 8).toStdString();

    // Another user connects and hands a test page over; the exit code says what it met: 1 the
    // connection refused by the socket's mode, 0 the connection closed unanswered, 2 an answer.
    const QByteArray path = socket.toLocal8Bit();
    const auto asAnotherUser = [&path] {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        if (!becomeNobody(true))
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
        connected = m_fd >= 0 &&
                    ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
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
    // Whether the owner closed the connection; what it sent before is kept in `received`.
    bool closed() {
        pump();
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno == ECONNRESET))
                return true;
            if (got < 0)
                return closedByOwner;
            received.append(chunk, got);
        }
    }
    // Whether the owner has sent `what` by now.
    bool heard(const QByteArray& what) {
        closed();
        return received.contains(what);
    }

    bool connected = false;
    bool closedByOwner = false;
    QByteArray toWrite;
    QByteArray received;

private:
    int m_fd = -1;
    qsizetype m_written = 0;
};

QByteArray pageLine(const QByteArray& pager, const QByteArray& message,
                    const QByteArray& id = "1") {
    return "{\"page\":\"" + id + "\",\"pager\":\"" + pager + "\",\"message\":\"" + message +
           "\",\"queued\":\"0\",\"test\":false}\n";
}

} // namespace

// A client of this user that breaks the rules is closed after one error-log line, its memory
// bounded by the longest line, and the calls of both copies are still paged. One that reads
// nothing is never waited for: its connection closes when too much waits for it. A page the
// owner does not take is refused with one line and its connection stays; what the client handed
// beside it is read at once, and each page taken is framed once.
TEST_F(HandOver, AHostileClientIsRefusedAndTheCallsOfBothCopiesArePaged) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* logged;  // in the one error-log line, if any
        int lines;           // error-log lines it costs
        QByteArray awaited;  // what the client hears last; empty: its connection is closed
        QStringList framed;  // the client's pages framed
        bool reads = true;   // whether the client reads what it is told
    };
    const QByteArray huge(PagerHandOver::kLongestLine * 256, 'x');
    const QByteArray longest(PagerHandOver::kLongestMessage, 'm');
    QByteArray refusedPages;
    for (int id = 1; id <= PagerHandOver::kMostRefusals + 1; ++id)
        refusedPages += pageLine("", "m", QByteArray::number(id));
    const std::vector<Case> cases{
        {"huge page", pageLine("0000011", huge), "a line longer than 4096 bytes", 1, {}, {}},
        {"endless line", huge + huge, "a line longer than 4096 bytes", 1, {}, {}},
        {"garbage", QByteArray("\x01\x02\xff garbage\n").repeated(20000), "no JSON object", 1,
         {}, {}},
        {"a good page, then a bad line in one write",
         pageLine("0000012", "good") + "garbage\n" + pageLine("0000012", "after", "2"),
         "no JSON object", 1, {}, {"0000012"}},
        {"no page", "{\"done\":\"1\"}\n", "a message without a page", 1, {}, {}},
        {"empty pager number", pageLine("", "m"), "which is no pager number", 1,
         "{\"refused\":\"1\"", {}},
        {"eight-digit pager number", pageLine("00000011", "m"), "which is no pager number", 1,
         "{\"refused\":\"1\"", {}},
        {"pager not in the list, then a good page in one write",
         pageLine("0000099", "m") + pageLine("0000012", "good", "2"),
         "a copy handed a page for pager 0000099, which the pager list does not hold; the page "
         "is refused",
         1, "{\"taken\":\"2\"}", {"0000012"}},
        {"long message", pageLine("0000011", longest + 'm'), "message longer than 200 characters",
         1, "{\"refused\":\"1\"", {}},
        {"longest message, handed twice", pageLine("0000012", longest).repeated(2), nullptr, 0,
         "{\"taken\":\"1\"}\n{\"taken\":\"1\"}", {"0000012"}},
        {"too many pages that no copy hands over", refusedPages,
         "handed more than 16 pages that no copy of the program hands over",
         PagerHandOver::kMostRefusals + 1, {}, {}},
        {"one page handed again and again, never reading the answers",
         pageLine("0000012", "again") + QByteArray("{\"page\":\"1\"}\n").repeated(40000),
         "a copy reads nothing it is told", 1, {},
         {"0000012"}, false},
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
        if (!hostile.reads) {
            ASSERT_TRUE(until([&] {
                client.pump();
                return client.closedByOwner;
            }));
        } else if (hostile.awaited.isEmpty()) {
            ASSERT_TRUE(until([&] { return client.closed(); }));
        } else {
            ASSERT_TRUE(until([&] { return client.heard(hostile.awaited); })) << client.received.toStdString();
            EXPECT_FALSE(client.closed());
        }
        const QString log = tmtest::errorLog();
        EXPECT_EQ(tmtest::lineCount(log), linesBefore + hostile.lines) << log.toStdString();
        if (hostile.logged) {
            EXPECT_TRUE(log.contains(hostile.logged)) << log.toStdString();
        }

        page(*first, "0000011", "A 1");
        page(*second, "0000021", "B 1");
        ASSERT_TRUE(until([&] { return second->pager.HandedOverWaiting() == 0 && idle(*first); }));
        QStringList framed = addresses(transmitter.frames());
        framed.sort();
        QStringList expected = hostile.framed + QStringList{"0000011", "0000021"};
        expected.sort();
        EXPECT_EQ(framed, expected);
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

// What the socket could not take goes as soon as the peer reads, with nothing more sent, whole;
// once all is out the writer no longer waits for room.
TEST(SocketWriterTest, WhatWaitsGoesWhenThePeerReads) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    {
        SocketWriter writer(ends[0], 4 * 1024 * 1024);
        QByteArray written;
        for (int i = 0; writer.waiting() == 0; ++i) {
            const QByteArray chunk = QByteArray::number(i).rightJustified(1000, '.');
            ASSERT_TRUE(writer.send(chunk));
            written += chunk;
        }
        EXPECT_TRUE(writer.awaitsRoom());
        QByteArray received;
        ASSERT_TRUE(tmtest::until([&] {
            char chunk[65536];
            for (ssize_t got; (got = ::recv(ends[1], chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
                received.append(chunk, got);
            return received.size() == written.size();
        }));
        EXPECT_EQ(received, written);
        EXPECT_EQ(writer.waiting(), 0);
        EXPECT_FALSE(writer.awaitsRoom());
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
        EXPECT_TRUE(tmtest::errorLog().contains("Pager hand-over: the lock cannot be made ("))
            << tmtest::errorLog().toStdString();
        EXPECT_TRUE(tmtest::errorLog().contains("); this copy pages with its own transmitter and "
                                                "takes no pages of another copy"));
        page(*alone, "0000011", "A 1");
        ASSERT_TRUE(until([&] { return idle(*alone); }));
    }
    // A socket path of 106 bytes is named directly, a longer one through the folder.
    const qsizetype nameLength = QString("/tallymaker-pager-%1").arg(::geteuid()).size();
    for (const qsizetype pathLength : {qsizetype(106), qsizetype(107), qsizetype(108)}) {
        const QString root = tmtest::tempRoot() + "/";
        const QString deep = root + QString(pathLength - nameLength - root.size(), 'd');
        ASSERT_TRUE(QDir().mkpath(deep));
        SCOPED_TRACE(pathLength);
        const auto first = startCopy(deep);
        const auto second = startCopy(deep);
        EXPECT_EQ(first->handOver.socketPath().toLocal8Bit().size(), pathLength);
        EXPECT_FALSE(first->handOver.alone());
        ASSERT_EQ(second->handOver.part(), PagerHandOver::Part::Hander)
            << tmtest::errorLog().toStdString();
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
    EXPECT_EQ(addresses(simulator.frames()),
              (QStringList{"0000011", "0000021", "0000021", "0000021", "0000012"}));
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

// The other copy tests a pager the owner's list does not hold yet, beside a call: the test is
// refused once and dropped by its copy with a line, the connection stays, and the call is framed
// once.
TEST_F(HandOver, APageTheOwnerRefusesIsDroppedOnceByItsCopy) {
    simulator.start({});
    const auto first = startCopy();
    const auto second = startCopy();
    ASSERT_EQ(second->handOver.part(), PagerHandOver::Part::Hander);
    second->pager.SendTestMessage("0000099");
    page(*second, "0000021", "B 1");
    ASSERT_TRUE(until([&] { return second->pager.HandedOverWaiting() == 0 && idle(*first); }));
    // Another call after it goes the same way, over the same connection.
    page(*second, "0000022", "B 2");
    ASSERT_TRUE(until([&] { return second->pager.HandedOverWaiting() == 0 && idle(*first); }));
    EXPECT_EQ(second->handOver.part(), PagerHandOver::Part::Hander);
    EXPECT_EQ(addresses(simulator.frames()), (QStringList{"0000021", "0000022"}));
    const QString log = tmtest::errorLog();
    EXPECT_EQ(tmtest::lineCount(log), 2) << log.toStdString();
    EXPECT_TRUE(log.contains("Pager hand-over: a copy handed a page for pager 0000099, which the "
                             "pager list does not hold; the page is refused"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Pager error: message for pager 0000099 not sent: the copy that owns "
                             "the transmitter refused it (a page for pager 0000099, which the "
                             "pager list does not hold)"))
        << log.toStdString();
}

// While a live owner holds a page handed over, its copy keeps it however long the transmitter
// takes: it is the owner that gives it up.
TEST_F(HandOver, APageALiveOwnerHoldsIsNotGivenUpByItsCopy) {
    simulator.start({"--answers", "late", "--late-ms", "600000"});
    const auto first = startCopy();
    const auto second = startCopy();
    page(*second, "0000021", "B 1");
    ASSERT_TRUE(until([&] { return first->pager.q.DequeueInProgress; }));
    tmtest::testClock().advanceMs(DirectorPager::kUnsentGiveUpMs);
    second->pager.ReceiveTick();
    EXPECT_EQ(second->pager.HandedOverWaiting(), 1);
    EXPECT_FALSE(tmtest::errorLog().contains("not sent")) << tmtest::errorLog().toStdString();
}

// A flood of one copy's pages, whose answers it never reads, holds no call of the owner's own:
// the owner's call goes right after the page on the transmitter when it was queued.
TEST_F(HandOver, AFloodOfOneCopysPagesHoldsNoOwnCall) {
    simulator.start({"--answers", "late", "--late-ms", "600000", "--tell"});
    const auto owner = startCopy();
    RawClient flood(owner->handOver.socketPath());
    ASSERT_TRUE(flood.connected);
    constexpr int kPages = 3000;
    for (int id = 1; id <= kPages; ++id)
        flood.toWrite += pageLine("0000021", "flood", QByteArray::number(id));
    // The first page waits for its answer; the rest are all queued behind it.
    ASSERT_TRUE(until([&] {
        flood.pump();
        return owner->pager.q.Count() == kPages - 1;
    }));
    page(*owner, "0000011", "own");
    ASSERT_EQ(simulator.line(), "TOOK 0000021 flood");
    // The first frame is given up, and its late answer waited for as long.
    tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs);
    owner->pager.ReceiveTick();
    tmtest::testClock().advanceMs(DirectorPager::kLateAnswerWaitMs);
    owner->pager.ReceiveTick();
    EXPECT_EQ(simulator.line(), "TOOK 0000011 own");
}

// A client that holds many connections leaves the owner a few of them; when its server stops
// for good (a connection it could not take at the open-file limit), the owner says so, listens
// again as soon as it can and says that too, and a copy started then hands its pages over.
TEST_F(HandOver, TheOwnerHoldsAFewConnectionsAndListensAgainWhenItsServerStops) {
    simulator.start({});
    const auto owner = startCopy();
    const auto openDescriptors = [] {
        return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    };
    const qsizetype openBefore = openDescriptors();
    {
        std::vector<std::unique_ptr<RawClient>> many;
        for (std::size_t i = 0; i < 3 * PagerHandOver::kMostConnections; ++i)
            many.push_back(std::make_unique<RawClient>(owner->handOver.socketPath()));
        ASSERT_TRUE(until([&] {
            return std::count_if(many.begin(), many.end(),
                                 [](const auto& client) { return client->closed(); }) ==
                   qsizetype(2 * PagerHandOver::kMostConnections);
        }));
        EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1) << tmtest::errorLog().toStdString();
        EXPECT_TRUE(tmtest::errorLog().contains("8 copies are connected; more connections are "
                                                "closed until one ends"));
    }
    // The owner has ended every connection of the crowd before the descriptors run out: the
    // sanitizers need a descriptor of their own to check an object as it is destroyed.
    ASSERT_TRUE(until([&] { return openDescriptors() <= openBefore; }));
    {
        // This process's descriptors run out with a connection waiting to be taken.
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
        std::vector<std::unique_ptr<RawClient>> held;
        held.push_back(std::make_unique<RawClient>(owner->handOver.socketPath()));
        ASSERT_TRUE(held.back()->connected);
        const qsizetype open = openDescriptors();
        rlimit lowered = before;
        lowered.rlim_cur = rlim_t(open + 8);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        while (held.size() < 64 && held.back()->connected)
            held.push_back(std::make_unique<RawClient>(owner->handOver.socketPath()));
        // Taking the connection fails, and the server closes and removes its socket.
        const bool stopped = until([&] { return !QFileInfo::exists(owner->handOver.socketPath()); });
        held.clear();
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
        ASSERT_TRUE(stopped);
    }
    owner->handOver.keepListening();
    EXPECT_FALSE(QFileInfo::exists(owner->handOver.socketPath())); // not yet its time
    tmtest::testClock().advanceMs(PagerHandOver::kListenCheckMs);
    owner->handOver.keepListening();
    const QString log = tmtest::errorLog();
    EXPECT_TRUE(log.contains("Pager hand-over: the socket " + owner->handOver.socketPath() +
                             " stopped listening ("))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Pager hand-over: listening on " + owner->handOver.socketPath() +
                             " again"))
        << log.toStdString();
    const auto late = startCopy();
    ASSERT_EQ(late->handOver.part(), PagerHandOver::Part::Hander);
    page(*late, "0000021", "B 1");
    ASSERT_TRUE(until([&] { return late->pager.HandedOverWaiting() == 0 && idle(*owner); }));
    EXPECT_EQ(addresses(simulator.frames()), QStringList{"0000021"});
}

// A copy keeps no owner that breaks the rules: one that sends what is no message, or reads
// nothing of the pages handed to it, has its connection closed with one line.
TEST_F(HandOver, ACopyClosesAnOwnerThatSendsGarbageOrReadsNothing) {
    const Copy probe(tmtest::tempRoot());
    const auto holder = RunningHold::take(probe.handOver.lockPath());
    ASSERT_NE(holder, nullptr);
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = socketAddress(probe.handOver.socketPath().toLocal8Bit());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    // Whether the copy closed the connection the fake owner took.
    const auto closedByCopy = [](int fd) {
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got == 0)
                return true;
            if (got < 0)
                return errno == ECONNRESET;
        }
    };
    {
        const auto copy = startCopy();
        ASSERT_EQ(copy->handOver.part(), PagerHandOver::Part::Hander);
        const int owner = ::accept(server, nullptr, nullptr);
        ASSERT_GE(owner, 0);
        ASSERT_EQ(::send(owner, "nonsense\n", 9, MSG_NOSIGNAL), 9);
        ASSERT_TRUE(until([&] { return closedByCopy(owner); }));
        ::close(owner);
        EXPECT_TRUE(tmtest::errorLog().contains("Pager hand-over: the copy that owns the "
                                                "transmitter sent a message that is no JSON "
                                                "object"))
            << tmtest::errorLog().toStdString();
    }
    {
        const auto copy = startCopy();
        ASSERT_EQ(copy->handOver.part(), PagerHandOver::Part::Hander);
        const int owner = ::accept(server, nullptr, nullptr);
        ASSERT_GE(owner, 0);
        for (int i = 0; i < 20000 && !tmtest::errorLog().contains("reads nothing"); ++i)
            copy->pager.enqueue("0000021", QString(PagerHandOver::kLongestMessage, 'm'));
        EXPECT_TRUE(tmtest::errorLog().contains("Pager hand-over: the copy that owns the "
                                                "transmitter reads nothing it is told; its "
                                                "connection is closed"))
            << tmtest::errorLog().toStdString();
        ::close(owner);
    }
    ::close(server);
}

namespace {

// The inode of the file at `path`; 0 when there is none.
quint64 inodeOf(const QString& path) {
    struct stat status {};
    return ::lstat(path.toLocal8Bit().constData(), &status) == 0 ? quint64(status.st_ino) : 0;
}

} // namespace

// The owner's own timer looks once a second on the clock at its lock and its socket. A lock file
// removed alone is taken again and the socket that still listens is left as it is; a socket file
// removed (a cleaner of the runtime folder) is made again, and a copy started then hands its page
// over.
TEST_F(HandOver, TheOwnersCheckMakesAGoneSocketAgainAndLeavesItsOwnAlone) {
    simulator.start({});
    const auto owner = startCopy();
    const QString socket = owner->handOver.socketPath();
    const QString lock = owner->handOver.lockPath();
    const quint64 listening = inodeOf(socket);
    ASSERT_NE(listening, 0U);

    ASSERT_TRUE(QFile::remove(lock));
    tmtest::testClock().advanceMs(PagerHandOver::kListenCheckMs);
    ASSERT_TRUE(until([&] { return QFileInfo::exists(lock); }));
    EXPECT_TRUE(RunningHold::held(lock));
    EXPECT_EQ(inodeOf(socket), listening);
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1) << tmtest::errorLog().toStdString();
    EXPECT_TRUE(tmtest::errorLog().contains("Pager hand-over: the lock " + lock +
                                            " went; it is taken again"));

    ASSERT_TRUE(QFile::remove(socket));
    tmtest::testClock().advanceMs(PagerHandOver::kListenCheckMs);
    ASSERT_TRUE(until([&] { return QFileInfo::exists(socket); }));
    const QString log = tmtest::errorLog();
    EXPECT_EQ(tmtest::lineCount(log), 3) << log.toStdString();
    EXPECT_TRUE(log.contains("Pager hand-over: the socket " + socket +
                             " was removed or replaced; it listens again"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Pager hand-over: listening on " + socket + " again"));
    const auto late = startCopy();
    ASSERT_EQ(late->handOver.part(), PagerHandOver::Part::Hander);
    page(*late, "0000021", "B 1");
    ASSERT_TRUE(until([&] { return late->pager.HandedOverWaiting() == 0 && idle(*owner); }));
    EXPECT_EQ(addresses(simulator.frames()), QStringList{"0000021"});
    EXPECT_EQ(owner->handOver.part(), PagerHandOver::Part::Owner);
}

// The whole folder where the copies meet is removed: the owner makes it again as the program
// makes it, takes its lock there and listens; a copy started then finds it there, not the part
// free.
TEST_F(HandOver, TheOwnerMakesTheFolderWhereTheCopiesMeetAgain) {
    simulator.start({});
    Copy owner(PrivateRunFolder);
    ASSERT_TRUE(owner.pager.Init());
    ASSERT_EQ(owner.handOver.part(), PagerHandOver::Part::Owner);
    ASSERT_FALSE(owner.handOver.alone());
    const QString folder = QFileInfo(owner.handOver.socketPath()).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());

    tmtest::testClock().advanceMs(PagerHandOver::kListenCheckMs);
    ASSERT_TRUE(until([&] { return QFileInfo::exists(owner.handOver.socketPath()); }));
    EXPECT_EQ(QFileInfo(owner.handOver.socketPath()).absolutePath(), PrivateRunFolder().path);
    EXPECT_EQ(QFileInfo(PrivateRunFolder().path).permissions() & 0x0077, 0);
    Copy late(PrivateRunFolder);
    late.pager.Init();
    ASSERT_EQ(late.handOver.part(), PagerHandOver::Part::Hander);
    page(late, "0000021", "B 1");
    ASSERT_TRUE(until([&] { return late.pager.HandedOverWaiting() == 0 && idle(owner); }));
    EXPECT_EQ(addresses(simulator.frames()), QStringList{"0000021"});
}

// An owner killed leaves its socket file behind: the next copy owns the part and listens there
// all the same, and a third copy's page is framed.
TEST_F(HandOver, ASocketLeftByAKilledOwnerIsNoHindrance) {
    simulator.start({});
    QProcess killed;
    killed.start(QCoreApplication::applicationDirPath() + "/tm-handover-owner",
                 {tmtest::tempRoot()});
    while (!killed.canReadLine() && killed.waitForReadyRead(60000)) {
    }
    ASSERT_EQ(killed.readLine(), "owner\n");
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(60000));
    const QString socket = Copy(tmtest::tempRoot()).handOver.socketPath();
    ASSERT_TRUE(QFileInfo::exists(socket));

    const auto second = startCopy();
    ASSERT_EQ(second->handOver.part(), PagerHandOver::Part::Owner);
    EXPECT_FALSE(second->handOver.alone());
    const auto third = startCopy();
    ASSERT_EQ(third->handOver.part(), PagerHandOver::Part::Hander);
    page(*third, "0000021", "B 1");
    ASSERT_TRUE(until([&] { return third->pager.HandedOverWaiting() == 0 && idle(*second); }));
    EXPECT_EQ(addresses(simulator.frames()), QStringList{"0000021"});
    EXPECT_TRUE(tmtest::errorLog().isEmpty()) << tmtest::errorLog().toStdString();
}

// Idle connections of a same-user process fill the owner: a copy it turns away says so once, in
// the log and in its window, tries again only every few seconds on the clock, and gives its page
// up at the bound that holds with no owner; once the crowd goes, the next try hands a page over.
TEST_F(HandOver, ACopyTurnedAwayTriesAgainNowAndThenAndGivesItsPagesUpInTime) {
    simulator.start({});
    const tmtest::MainWindowStandIn window;
    const auto owner = startCopy();
    auto crowd = std::make_unique<std::vector<std::unique_ptr<RawClient>>>();
    for (std::size_t i = 0; i < PagerHandOver::kMostConnections; ++i) {
        crowd->push_back(std::make_unique<RawClient>(owner->handOver.socketPath()));
        RawClient& client = *crowd->back();
        ASSERT_TRUE(until([&] { return client.heard("{\"connected\""); }));
    }
    const auto turnedAway = [](const Copy& copy) {
        return copy.handOver.part() == PagerHandOver::Part::None && copy.handOver.turnedAway();
    };
    const auto copy = startCopy();
    ASSERT_TRUE(until([&] { return turnedAway(*copy); }));
    page(*copy, "0000021", "B 1");
    EXPECT_EQ(copy->pager.HandedOverWaiting(), 1);
    // The owner's own call goes meanwhile; the copy has not knocked again.
    page(*owner, "0000011", "A 1");
    ASSERT_TRUE(until([&] { return idle(*owner); }));
    EXPECT_TRUE(turnedAway(*copy));

    const QString said = "Pager hand-over: the copy that owns the transmitter takes no more "
                         "copies; this copy tries again every 3 seconds, and its pages wait for "
                         "it as long as for a copy to own the transmitter";
    EXPECT_EQ(tmtest::errorLog().count(said), 1) << tmtest::errorLog().toStdString();
    EXPECT_EQ(window.bar()->panel(3)->text(),
              "The copy of the program that owns the pager transmitter does not take this "
              "copy's pages now (it holds as many copies as it takes): they wait for it, and are "
              "given up after 5 minutes.");

    tmtest::testClock().advanceMs(DirectorPager::kReopenIntervalMs - 1);
    copy->pager.ReceiveTick();
    EXPECT_TRUE(turnedAway(*copy)); // not yet its time
    tmtest::testClock().advanceMs(1);
    copy->pager.ReceiveTick();
    EXPECT_EQ(copy->handOver.part(), PagerHandOver::Part::Hander); // it knocks
    ASSERT_TRUE(until([&] { return turnedAway(*copy); }));
    EXPECT_EQ(tmtest::errorLog().count(said), 1) << tmtest::errorLog().toStdString();

    tmtest::testClock().advanceMs(DirectorPager::kUnsentGiveUpMs -
                                  DirectorPager::kReopenIntervalMs);
    copy->pager.ReceiveTick();
    ASSERT_TRUE(until([&] { return turnedAway(*copy); }));
    copy->pager.ReceiveTick();
    EXPECT_EQ(copy->pager.HandedOverWaiting(), 0);
    EXPECT_TRUE(tmtest::errorLog().contains(
        "message for pager 0000021 not sent: the copy of the program that owns the transmitter "
        "held as many copies as it takes and did not take this one within 5 minutes"))
        << tmtest::errorLog().toStdString();
    EXPECT_FALSE(tmtest::errorLog().contains("no copy of the program took"));

    // The crowd goes; the copy is taken at its first try after the owner has seen it go.
    crowd.reset();
    page(*copy, "0000022", "B 2");
    ASSERT_TRUE(until([&] {
        if (turnedAway(*copy)) {
            tmtest::testClock().advanceMs(DirectorPager::kReopenIntervalMs);
            copy->pager.ReceiveTick();
        }
        return copy->pager.HandedOverWaiting() == 0 && idle(*owner);
    }));
    EXPECT_EQ(copy->handOver.part(), PagerHandOver::Part::Hander);
    EXPECT_EQ(window.bar()->panel(3)->text(), ""); // the notice no longer holds
    EXPECT_EQ(addresses(simulator.frames()), (QStringList{"0000011", "0000022"}));
}

// A pager removed from the owner's list while the other copy's calls page it beside another:
// every page for the removed pager is refused, far more than a hostile client may send of what
// no copy sends, and the connection stays, so each good page is framed once. The copy drops
// each refused page with its line; the owner's log names the first few and then says once that
// it names no more.
TEST_F(HandOver, ManyPagesForAPagerTheOwnerNoLongerHoldsLeaveEachGoodPageFramedOnce) {
    simulator.start({});
    const auto owner = startCopy();
    const auto copy = startCopy();
    ASSERT_EQ(copy->handOver.part(), PagerHandOver::Part::Hander);
    WritePagerList({{"0000021", GetText(2504)}});
    constexpr int kCalls = 20;
    QStringList expected;
    for (int call = 1; call <= kCalls; ++call) {
        copy->pager.enqueue("0000021", QStringLiteral("call %1").arg(call));
        copy->pager.enqueue("0000022", QStringLiteral("call %1").arg(call));
        expected << QStringLiteral("FRAME 0000021 call %1").arg(call);
    }
    copy->pager.startSending();
    ASSERT_TRUE(until([&] { return copy->pager.HandedOverWaiting() == 0 && idle(*owner); }));
    EXPECT_EQ(simulator.frames(), expected);
    EXPECT_EQ(copy->handOver.part(), PagerHandOver::Part::Hander);
    const QString log = tmtest::errorLog();
    EXPECT_FALSE(log.contains("its connection is closed")) << log.toStdString();
    EXPECT_EQ(log.count("Pager hand-over: a copy handed a page for pager 0000022, which the pager "
                        "list does not hold; the page is refused"),
              PagerHandOver::kMostRefusals);
    EXPECT_EQ(log.count("Pager hand-over: a copy handed more than 16 pages that are refused; the "
                        "next ones are refused without a line each"),
              1);
    EXPECT_EQ(log.count("Pager error: message for pager 0000022 not sent: the copy that owns the "
                        "transmitter refused it"),
              kCalls);
}
