/*
 * Opens both sides of a pseudo-terminal, makes it raw and, when asked, publishes it under a link
 * name, then reads and writes the master side. The constructor keeps to that order, so a program
 * that finds the link meets a line already raw. Both descriptors start at -1 and go back to it on
 * closing, which lets closeSides() serve a half-built line and the destructor alike.
 */
#include "PtyLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace tally::sim {

PtyLine::PtyLine(QString linkPath, Writes writes) : m_linkPath(std::move(linkPath)) {
    // Closes what is open so far and raises the failure of `what`.
    const auto fail = [this](const char* what) {
        // Saved first, since closing may change errno. The destructor does not run for a
        // constructor that throws, so the sides must be closed here.
        const int error = errno;
        closeSides();
        throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        fail("posix_openpt");
    char name[128] = {};
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0)
        fail("pseudo-terminal setup");
    m_path = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        fail("open pseudo-terminal");
    termios attributes{};
    ::tcgetattr(m_slave, &attributes);
    ::cfmakeraw(&attributes);
    ::tcsetattr(m_slave, TCSANOW, &attributes);
    if (!m_linkPath.isEmpty()) {
        const QByteArray link = m_linkPath.toLocal8Bit();
        // symlink() refuses an existing name while rename() replaces one in a single step, hence
        // the detour over ".new", cleared of a leftover first.
        const QByteArray fresh = link + ".new";
        ::unlink(fresh.constData());
        if (::symlink(name, fresh.constData()) != 0 ||
            ::rename(fresh.constData(), link.constData()) != 0)
            fail("symlink");
    }
    if (writes == Writes::NonBlocking)
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyLine::~PtyLine() {
    if (!m_linkPath.isEmpty())
        ::unlink(m_linkPath.toLocal8Bit().constData());
    closeSides();
}

void PtyLine::closeSides() {
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

QByteArray PtyLine::read() const {
    char chunk[4096];
    const ssize_t got = ::read(m_master, chunk, sizeof chunk);
    return got > 0 ? QByteArray(chunk, got) : QByteArray();
}

QByteArray PtyLine::readWaiting() const {
    pollfd watch{m_master, POLLIN, 0};
    if (::poll(&watch, 1, 0) <= 0 || !(watch.revents & POLLIN))
        return {};
    return read();
}

bool PtyLine::write(const QByteArray& bytes) const {
    // A write may take only a part: if 4095 of 5000 bytes are taken, `done` is 4095 and the next
    // turn offers the last 905.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(m_master, bytes.constData() + done, bytes.size() - done);
        if (put > 0) {
            done += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EAGAIN) {
            pollfd watch{m_master, POLLOUT, 0};
            ::poll(&watch, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

} // namespace tally::sim
