// Two copies of the program on one computer share the transmitter: each copy is a pager with its
// hand-over, over the real lock file and local socket, and the transmitter is tm-pagersim on a
// pseudo-terminal. A copy that ends is destroyed, which closes its socket, its lock and its port
// as the end of its process would.

#include "PagerFixture.h"
#include "PagerSimulator.h"
#include "pager/DirectorPager.h"
#include "pager/PagerHandOver.h"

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

// One copy of the program: its hand-over and its pager.
struct Copy {
    explicit Copy(const QString& folder) : handOver(folder) {}
    PagerHandOver handOver;
    DirectorPager pager{&handOver};
};

class HandOver : public testing::Test {
protected:
    void SetUp() override {
        tmtest::setPaging(true);
        link = tmtest::tempRoot() + "/ttyPager";
    }
    std::unique_ptr<Copy> startCopy() {
        auto copy = std::make_unique<Copy>(tmtest::tempRoot());
        copy->pager.Init();
        return copy;
    }
    // Runs the event loop (the sockets, and the receive timers that take the transmitter's
    // answers) until `done` holds; false when it does not within ten seconds.
    static bool until(const std::function<bool()>& done) {
        QTimer wake;
        wake.start(20);
        const QDeadlineTimer deadline(10000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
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
        constexpr long kNobody = 65534;
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
            ::syscall(SYS_setresgid, kNobody, kNobody, kNobody) != 0 ||
            ::syscall(SYS_setresuid, kNobody, kNobody, kNobody) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(),
                    std::min<size_t>(path.size(), sizeof address.sun_path - 1));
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
