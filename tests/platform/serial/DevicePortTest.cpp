#include "platform/serial/DevicePort.h"
#include "platform/Error.h"
#include "platform/serial/DeviceHold.h"
#include "platform/serial/LineStandIn.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tally;
using tmtest::errorNumberOf;

namespace {

// A bound on what the other side does anyway; a passing test never waits it out.
constexpr int kWaitMs = 60000;

// The far side of a pseudo-terminal, standing in for a device on the line.
class Line {
public:
    Line() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
            ::ptsname_r(m_master, name, sizeof name) != 0)
            throw std::runtime_error("no pseudo-terminal");
        m_path = QString::fromLocal8Bit(name);
    }
    ~Line() { hangUp(); }

    const QString& path() const { return m_path; }
    void send(const QByteArray& bytes) {
        ASSERT_EQ(::write(m_master, bytes.constData(), bytes.size()), bytes.size());
    }
    // What the port wrote and is there now, without waiting.
    QByteArray waiting() {
        QByteArray bytes;
        for (pollfd watch{m_master, POLLIN, 0}; ::poll(&watch, 1, 0) > 0;) {
            char chunk[4096];
            const ssize_t got = ::read(m_master, chunk, sizeof chunk);
            if (got <= 0)
                break;
            bytes.append(chunk, got);
        }
        return bytes;
    }
    // What the port wrote, waiting for at least `count` bytes (a bound a passing test never
    // reaches).
    QByteArray received(int count) {
        QByteArray bytes = waiting();
        const QDeadlineTimer deadline(kWaitMs);
        while (bytes.size() < count && !deadline.hasExpired()) {
            pollfd watch{m_master, POLLIN, 0};
            if (::poll(&watch, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                break;
            const QByteArray more = waiting();
            if (more.isEmpty())
                break; // hung up
            bytes += more;
        }
        return bytes;
    }
    void hangUp() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    QString m_path;
};

} // namespace

TEST(SerialSettings, TheControlsTextForm) {
    EXPECT_EQ(SerialSettings::parse("9600,N,8,1").text(), "9600,N,8,1");
    const SerialSettings settings = SerialSettings::parse("19200,e,7,1.5");
    EXPECT_EQ(settings.baudRate, 19200);
    EXPECT_EQ(settings.parity, 'E');
    EXPECT_EQ(settings.dataBits, 7);
    EXPECT_EQ(settings.stopBits, "1.5");
    for (const char* bad : {"9600,N,8", "9601,N,8,1", "9600,X,8,1", "9600,N,9,1", "9600,N,8,3", ""})
        EXPECT_EQ(errorNumberOf([&] { SerialSettings::parse(bad); }),
                  ErrorNumber::InvalidPropertyValue)
            << bad;
}

TEST(DevicePort, ExchangesRawBytesOnAPseudoTerminal) {
    Line line;
    DevicePort port(line.path());
    port.setSettings("9600,N,8,1");
    port.setDtr(false); // no modem lines on a pseudo-terminal: not an error
    port.setRts(true);
    port.open();
    port.setDtr(true);

    port.write(QByteArray("\x41\xC1\x00\x0D", 4));
    EXPECT_EQ(line.received(4), QByteArray("\x41\xC1\x00\x0D", 4));
    EXPECT_EQ(port.bytesWaiting(), 0); // nothing echoed

    line.send(QByteArray("\x01\x03\x07", 3));
    ASSERT_TRUE(port.waitForBytes(3, QDeadlineTimer(kWaitMs)));
    EXPECT_EQ(port.bytesWaiting(), 3);
    port.setInputLength(1);
    EXPECT_EQ(port.read(), QByteArray("\x01", 1));
    port.setInputLength(0);
    EXPECT_EQ(port.read(), QByteArray("\x03\x07", 2));
    EXPECT_EQ(port.read(), QByteArray());

    line.send("xyz");
    ASSERT_TRUE(port.waitForBytes(3, QDeadlineTimer(kWaitMs)));
    port.clearInput();
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_FALSE(port.waitForBytes(1, QDeadlineTimer(20)));
}

// Writes 1 KB at a time, a letter each, until the port keeps at least `kept` bytes that the
// device has not taken; gives what was written.
QByteArray fillLine(DevicePort& port, qsizetype kept) {
    QByteArray written;
    for (char letter = 'a'; port.bytesToWrite() < kept; letter = letter == 'z' ? 'a' : letter + 1) {
        const QByteArray chunk(1024, letter);
        port.write(chunk);
        written += chunk;
    }
    return written;
}

// A device that takes nothing does not hold the writer: the port keeps what the device cannot
// take and passes it on, in order, from the event loop as the device takes more. It refuses
// more once it keeps so much that the device is plainly taking nothing, and loses nothing kept.
TEST(DevicePort, AWriteNeverWaitsForTheDevice) {
    Line line;
    DevicePort port(line.path());
    port.open();
    QByteArray written = fillLine(port, DevicePort::kMaxKeptBytes - 1024);
    const QByteArray refused(2048, '!');
    const qsizetype kept = port.bytesToWrite();
    EXPECT_EQ(errorNumberOf([&] { port.write(refused); }), ErrorNumber::PortIoFailed);
    EXPECT_EQ(port.bytesToWrite(), kept);

    QByteArray received;
    const QDeadlineTimer deadline(kWaitMs);
    while (port.bytesToWrite() > 0 && !deadline.hasExpired()) {
        received += line.waiting();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    received += line.received(int(written.size() - received.size()));
    EXPECT_EQ(port.bytesToWrite(), 0);
    EXPECT_TRUE(received == written) << received.size() << " bytes of " << written.size();
}

// Waiting for the device's answer passes on what the port still keeps of the question.
TEST(DevicePort, WaitingForAnAnswerPassesOnWhatTheDeviceHasNotTaken) {
    Line line;
    DevicePort port(line.path());
    port.open();
    // Far more than the line holds: some is still kept after the question.
    const QByteArray filler = fillLine(port, 32 * 1024);
    port.write("?");
    std::thread device([&line, expected = filler.size() + 1] {
        if (line.received(int(expected)).endsWith('?'))
            line.send("!");
    });
    const bool answered = port.waitForBytes(1, QDeadlineTimer(kWaitMs));
    device.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(port.read(), "!");
}

TEST(DevicePort, ErrorsSayWhatFailed) {
    Line line;
    DevicePort port(line.path());
    EXPECT_EQ(errorNumberOf([&] { port.bytesWaiting(); }), ErrorNumber::PortNotOpen);
    EXPECT_EQ(errorNumberOf([&] { port.write("x"); }), ErrorNumber::PortNotOpen);
    port.open();
    EXPECT_EQ(errorNumberOf([&] { port.open(); }), ErrorNumber::PortAlreadyOpen);

    DevicePort missing(tmtest::tempRoot() + "/ttyMissing");
    EXPECT_EQ(errorNumberOf([&] { missing.open(); }), ErrorNumber::PortCannotOpen);
    const QString plainFile = tmtest::tempRoot() + "/not-a-port";
    tmtest::writeTextFile(plainFile, "x");
    DevicePort notAPort(plainFile);
    try {
        notAPort.open();
        FAIL() << "a plain file opened as a port";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::PortCannotOpen);
        EXPECT_TRUE(error.description().contains(plainFile));
    }
    EXPECT_FALSE(notAPort.isOpen());
}

TEST(DevicePort, ADeviceThatGoesAwayLeavesThePortUnusableUntilClosed) {
    Line line;
    DevicePort port(line.path());
    port.open();
    line.hangUp();
    EXPECT_EQ(errorNumberOf([&] { port.waitForBytes(1, QDeadlineTimer(kWaitMs)); }),
              ErrorNumber::PortDeviceGone);
    EXPECT_TRUE(port.isDead());
    EXPECT_EQ(errorNumberOf([&] { port.write("x"); }), ErrorNumber::PortDeviceGone);
    EXPECT_TRUE(IsPortUnusableError(ErrorNumber::PortDeviceGone));
    port.close();
    EXPECT_FALSE(port.isDead());
    EXPECT_FALSE(port.isOpen());
}

TEST(DevicePort, TheDeviceIsHeldUntilThePortCloses) {
    Line line;
    DevicePort first(line.path());
    DevicePort second(line.path());
    first.open();
    EXPECT_EQ(errorNumberOf([&] { second.open(); }), ErrorNumber::PortCannotOpen);
    EXPECT_FALSE(second.isOpen());
    first.close();
    second.open(); // the far side stayed open all along
    EXPECT_TRUE(second.isOpen());
}

TEST(DevicePort, APseudoTerminalsDsrLineIsItsStandIn) {
    Line line;
    DevicePort port(line.path());
    EXPECT_EQ(errorNumberOf([&] { port.dataSetReady(); }), ErrorNumber::PortNotOpen);
    port.open();
    struct stat info {};
    ASSERT_EQ(::stat(line.path().toLocal8Bit().constData(), &info), 0);
    EXPECT_FALSE(port.dataSetReady());
    ASSERT_TRUE(LineStandIn::setDataSetReady(info.st_rdev, true));
    EXPECT_TRUE(port.dataSetReady());
    ASSERT_TRUE(LineStandIn::setDataSetReady(info.st_rdev, false));
    EXPECT_FALSE(port.dataSetReady());
}

// A base station on ttyACM0 and a pager transmitter on ttyUSB0 share the minor number 0: their
// locks are named by major and minor number, so that each is held apart.
TEST(DeviceHold, TheLockFileIsNamedByTheDevicesMajorAndMinorNumber) {
    const struct {
        unsigned major;
        unsigned minor;
        const char* file;
    } cases[] = {
        {166, 0, "tm-port-166-0.lock"},     // ttyACM0
        {188, 0, "tm-port-188-0.lock"},     // ttyUSB0
        {4, 64, "tm-port-4-64.lock"},       // ttyS0
        {136, 300, "tm-port-136-300.lock"}, // a minor number past eight bits
    };
    QSet<QString> files;
    for (const auto& c : cases) {
        const QString file = DeviceHold::lockFileFor(makedev(c.major, c.minor));
        EXPECT_EQ(QFileInfo(file).fileName(), c.file);
        files << file;
    }
    EXPECT_EQ(files.size(), int(std::size(cases)));
}

namespace {

// A character device in /dev with the minor number and another major number; empty when none.
QString deviceOfMinor(dev_t device) {
    DIR* folder = ::opendir("/dev");
    if (!folder)
        return {};
    QString found;
    while (const dirent* entry = ::readdir(folder)) {
        const QString path = QStringLiteral("/dev/") + QString::fromLocal8Bit(entry->d_name);
        struct stat info {};
        if (::stat(path.toLocal8Bit().constData(), &info) == 0 && S_ISCHR(info.st_mode) &&
            minor(info.st_rdev) == minor(device) && major(info.st_rdev) != major(device)) {
            found = path;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

} // namespace

// Two real devices of one minor number: a pseudo-terminal and a device of the system with its
// minor number (opening more pseudo-terminals until one has a minor number some device shares).
TEST(DeviceHold, TwoDevicesOfOneMinorNumberAreHeldApart) {
    std::vector<std::unique_ptr<Line>> lines;
    for (int tries = 0; tries < 16; ++tries) {
        lines.push_back(std::make_unique<Line>());
        struct stat info {};
        ASSERT_EQ(::stat(lines.back()->path().toLocal8Bit().constData(), &info), 0);
        const QString other = deviceOfMinor(info.st_rdev);
        if (other.isEmpty())
            continue;
        SCOPED_TRACE((lines.back()->path() + " and " + other).toStdString());
        const DeviceHold line(lines.back()->path());
        ASSERT_TRUE(QFile::exists(DeviceHold::lockFileFor(info.st_rdev)));
        EXPECT_NO_THROW(DeviceHold{other});
        return;
    }
    GTEST_SKIP() << "no device of the system shares a minor number with a pseudo-terminal";
}
