/*
 * Drives a terminal device through a non-blocking descriptor, with one buffer for input and one
 * for output. Opening takes the device's lock file, opens and checks the device, locks it, and
 * only then applies settings and handshake lines. Reads first drain the device into the input
 * buffer; writes go through the output buffer, and a notifier on the event loop resumes them when
 * the device has room. An error that means the device is lost marks the port dead, and reading,
 * writing and waiting are then refused until it is closed.
 */
#include "platform/serial/DevicePort.h"

#include "platform/Error.h"
#include "platform/serial/DeviceHold.h"
#include "platform/serial/LineStandIn.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tally {

namespace {

speed_t speedOf(int baudRate) {
    switch (baudRate) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 14400: // no termios constant: the nearest standard speed
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        // Serves 9600 itself and any rate without a case above.
        return B9600;
    }
}

// Errors that mean the device is lost, not that one operation failed; fail() marks the port dead
// for these alone.
bool deviceWentAway(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE || error == EBADF;
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A pseudo-terminal has no modem lines: asking for them is not an error.
bool hasNoModemLines(int error) {
    return error == ENOTTY || error == EINVAL || error == ENOTSUP;
}

} // namespace

DevicePort::~DevicePort() {
    close();
}

void DevicePort::open() {
    if (isOpen())
        throw TmError(ErrorNumber::PortAlreadyOpen,
                      QStringLiteral("Port already open (\"%1\")").arg(portName()),
                      QStringLiteral("SerialPort"));
    // Another instance's device is refused here, before it is opened at all.
    auto hold = std::make_unique<DeviceHold>(portName());
    const QByteArray path = portName().toLocal8Bit();
    // O_NONBLOCK keeps the open from waiting for a carrier and makes reads and writes return
    // EAGAIN, which gather() and passOnOutput() need to end their loops. O_NOCTTY keeps the device
    // from becoming the process's controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // EBUSY: another program holds the device in exclusive mode.
        const int error = errno;
        if (error == EBUSY)
            throw PortHeldError(portName());
        throw TmError(ErrorNumber::PortCannotOpen,
                      QStringLiteral("Cannot open the serial port \"%1\": %2")
                          .arg(portName(), errorText(error)),
                      QStringLiteral("SerialPort"));
    }
    termios attributes{};
    struct stat info {};
    // tcgetattr fails on anything that is not a terminal, so a plain file is turned away here.
    // fstat asks the open descriptor, not the path, so the number belongs to the device really
    // opened.
    if (::tcgetattr(fd, &attributes) != 0 || ::fstat(fd, &info) != 0) {
        // Copied before the close, which may change errno.
        const int error = errno;
        ::close(fd);
        throw TmError(
            ErrorNumber::PortCannotOpen,
            QStringLiteral("\"%1\" is not a serial port: %2").arg(portName(), errorText(error)),
            QStringLiteral("SerialPort"));
    }
    try {
        hold->holdOpenDevice(fd);
    } catch (const TmError&) {
        ::close(fd);
        throw;
    }
    // The members change only after every check has passed, so an open refused above leaves the
    // port closed.
    m_hold = std::move(hold);
    m_device = info.st_rdev;
    m_fd = fd;
    m_dead = false;
    m_input.clear();
    applySettings();
    setLine(TIOCM_DTR, m_dtr);
    setLine(TIOCM_RTS, m_rts);
}

void DevicePort::close() {
    // The notifier goes before the descriptor it watches.
    m_writable.reset();
    m_output.clear();
    if (m_fd >= 0) {
        DeviceHold::releaseOpenDevice(m_fd);
        ::close(m_fd);
    }
    // The lock file is let go after the descriptor is closed, so an instance that obtains it next
    // does not meet this one's open device.
    m_hold.reset();
    m_fd = -1;
    m_dead = false;
    m_input.clear();
}

void DevicePort::applySettings() {
    if (m_fd < 0)
        return;
    termios attributes{};
    if (::tcgetattr(m_fd, &attributes) != 0)
        fail("settings", errno);
    ::cfmakeraw(&attributes);
    const SerialSettings& s = settings();
    ::cfsetispeed(&attributes, speedOf(s.baudRate));
    ::cfsetospeed(&attributes, speedOf(s.baudRate));
    // The fields are set with OR below, so bits left from earlier settings must go first;
    // otherwise a change from odd to even parity would keep PARODD.
    attributes.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL makes the line ignore carrier loss, and CREAD turns the receiver on.
    attributes.c_cflag |= CLOCAL | CREAD;
    attributes.c_cflag |= s.dataBits == 5   ? CS5
                          : s.dataBits == 6 ? CS6
                          : s.dataBits == 7 ? CS7
                                            : CS8;
    if (s.parity != 'N')
        attributes.c_cflag |= PARENB;
    // PARODD together with CMSPAR gives mark parity, CMSPAR without PARODD gives space: 'M' sets
    // PARENB, PARODD and CMSPAR, 'S' sets PARENB and CMSPAR, 'E' sets PARENB alone.
    if (s.parity == 'O' || s.parity == 'M')
        attributes.c_cflag |= PARODD;
    if (s.parity == 'M' || s.parity == 'S')
        attributes.c_cflag |= CMSPAR;
    // termios has one flag for more than one stop bit, so "1.5" and "2" both set it.
    if (s.stopBits != QLatin1String("1"))
        attributes.c_cflag |= CSTOPB;
    // One byte satisfies a read, so that a read without data says EAGAIN and a read of 0
    // bytes means the line hung up.
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    if (::tcsetattr(m_fd, TCSANOW, &attributes) != 0)
        fail("settings", errno);
}

void DevicePort::setDtr(bool on) {
    m_dtr = on;
    if (isOpen())
        setLine(TIOCM_DTR, on);
}

void DevicePort::setRts(bool on) {
    m_rts = on;
    if (isOpen())
        setLine(TIOCM_RTS, on);
}

void DevicePort::setLine(int line, bool on) {
    if (m_dead)
        return;
    int bits = line;
    if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return;
    if (hasNoModemLines(errno))
        return;
    fail("handshake line", errno);
}

bool DevicePort::dataSetReady() {
    requireUsable("modem lines");
    int bits = 0;
    if (::ioctl(m_fd, TIOCMGET, &bits) == 0)
        return (bits & TIOCM_DSR) != 0;
    if (hasNoModemLines(errno))
        return LineStandIn::dataSetReady(m_device);
    fail("modem lines", errno);
}

void DevicePort::requireUsable(const char* operation) const {
    if (!isOpen())
        throw notOpenError(operation);
    if (m_dead)
        throw deviceGoneError(QStringLiteral("the device went away"));
}

[[noreturn]] void DevicePort::fail(const char* operation, int error) {
    if (deviceWentAway(error)) {
        // Set before the throw, so that the next operation is stopped by requireUsable() without
        // touching the device.
        m_dead = true;
        throw deviceGoneError(errorText(error));
    }
    throw TmError(ErrorNumber::PortIoFailed,
                  QStringLiteral("Serial port \"%1\": %2 failed: %3")
                      .arg(portName(), QLatin1String(operation), errorText(error)),
                  QStringLiteral("SerialPort"));
}

void DevicePort::gather() {
    requireUsable("read");
    char chunk[4096];
    // Reads until the device reports EAGAIN; since the descriptor does not block, this is the
    // normal way out.
    for (;;) {
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got > 0) {
            m_input.append(chunk, got);
            continue;
        }
        if (got == 0) {
            m_dead = true;
            throw deviceGoneError(QStringLiteral("the line hung up"));
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        fail("read", errno);
    }
}

int DevicePort::bytesWaiting() {
    gather();
    return static_cast<int>(m_input.size());
}

QByteArray DevicePort::read() {
    gather();
    return takeInput(m_input);
}

void DevicePort::write(const QByteArray& bytes) {
    requireUsable("write");
    // The limit counts only when older output is still kept, so a single write of any size is
    // accepted by an empty buffer. With 10 bytes kept, 65,530 more would make 65,540, over 65,536,
    // and are refused without adding any of them.
    if (!m_output.isEmpty() && m_output.size() + bytes.size() > kMaxKeptBytes)
        throw TmError(ErrorNumber::PortIoFailed,
                      QStringLiteral("Serial port \"%1\": write failed: the device has not taken "
                                     "the %2 bytes written before")
                          .arg(portName())
                          .arg(m_output.size()),
                      QStringLiteral("SerialPort"));
    m_output += bytes;
    passOnOutput();
}

void DevicePort::passOnOutput() {
    while (!m_output.isEmpty()) {
        const ssize_t put = ::write(m_fd, m_output.constData(), m_output.size());
        if (put > 0) {
            // A device may take only part: of 100 bytes it may accept 60, and the other 40 stay in
            // front for the next turn.
            m_output.remove(0, put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // errno is copied before discardOutput() can change it. A write that takes 0 bytes sets no
        // errno, so it is reported as EAGAIN instead of being retried forever.
        const int error = put < 0 ? errno : EAGAIN;
        discardOutput();
        fail("write", error);
    }
    // The notifier is on only while output is kept; with nothing to send, a writable device would
    // wake the event loop again and again.
    watchWritable(!m_output.isEmpty());
}

void DevicePort::deviceWritable() {
    try {
        passOnOutput();
    } catch (const TmError&) {
        // Any failure here marks the port dead, even one that fail() would not count as a lost
        // device.
        m_dead = true;
        discardOutput();
    }
}

void DevicePort::watchWritable(bool on) {
    if (!m_writable) {
        if (!on)
            return;
        m_writable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        // The notifier is also the connection's context, so destroying it in close() ends the
        // connection.
        QObject::connect(m_writable.get(), &QSocketNotifier::activated, m_writable.get(),
                         [this] { deviceWritable(); });
    }
    m_writable->setEnabled(on);
}

void DevicePort::discardOutput() {
    m_output.clear();
    watchWritable(false);
}

void DevicePort::clearInput() {
    requireUsable("clear input");
    m_input.clear();
    // Bytes may wait in two places: the port's own buffer, emptied above, and the system's input
    // queue, flushed here.
    if (::tcflush(m_fd, TCIFLUSH) != 0)
        fail("clear input", errno);
}

bool DevicePort::waitForBytes(int count, const QDeadlineTimer& deadline) {
    // Gathering before the deadline is looked at lets bytes that have already arrived count, even
    // when the deadline has passed.
    gather();
    while (m_input.size() < count) {
        if (deadline.hasExpired())
            return false;
        // Rounded up, since poll() takes whole milliseconds: 0.3 ms left becomes 1, where cutting
        // it to 0 would spin without sleeping.
        const double remainingMs = std::ceil(deadline.remainingTimeNSecs() / 1e6);
        // What the device is to answer may still be kept here.
        const short events = m_output.isEmpty() ? POLLIN : POLLIN | POLLOUT;
        pollfd watch{m_fd, events, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(remainingMs));
        if (ready < 0 && errno != EINTR)
            fail("wait", errno);
        // Runs after every wake, an interrupted wait included. A write failure here reaches the
        // caller, unlike one met in deviceWritable().
        passOnOutput();
        gather();
    }
    return true;
}

} // namespace tally
