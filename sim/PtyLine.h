#pragma once

// The pseudo-terminal a simulator serves a device on, shared by the simulated base station and
// the simulated pager transmitter.

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace tally::sim {

[[noreturn]] inline void systemFailure(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// One line to the controlling program on `fd` (-1: nobody listens).
inline void replyLine(int fd, const char* line) {
    if (fd < 0)
        return;
    const std::string text = std::string(line) + "\n";
    [[maybe_unused]] const ssize_t put = ::write(fd, text.data(), text.size());
}

// The two sides of an open pseudo-terminal: the device's (`master`) and the one a program
// opens (`path`), which the device also holds (`slave`) so that the line stays up while
// programs open and close it.
struct PtyEnds {
    int master = -1;
    int slave = -1;
    QString path;
};

// Opens a pseudo-terminal, raw from the start (no echo, no line editing, before any program
// opens it), and, with a link path, names it there too: a new link takes the old one's place in
// one step, so the name is never missing while the device is there. Raises std::runtime_error
// when the system gives none.
inline PtyEnds OpenRawPty(const QString& linkPath) {
    PtyEnds ends;
    ends.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends.master < 0)
        systemFailure("posix_openpt");
    char name[128] = {};
    if (::grantpt(ends.master) != 0 || ::unlockpt(ends.master) != 0 ||
        ::ptsname_r(ends.master, name, sizeof name) != 0) {
        ::close(ends.master);
        systemFailure("pseudo-terminal setup");
    }
    ends.path = QString::fromLocal8Bit(name);
    ends.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends.slave < 0) {
        ::close(ends.master);
        systemFailure("open pseudo-terminal");
    }
    termios attributes{};
    ::tcgetattr(ends.slave, &attributes);
    ::cfmakeraw(&attributes);
    ::tcsetattr(ends.slave, TCSANOW, &attributes);
    if (!linkPath.isEmpty()) {
        const QByteArray link = linkPath.toLocal8Bit();
        const QByteArray fresh = link + ".new";
        ::unlink(fresh.constData());
        if (::symlink(name, fresh.constData()) != 0 ||
            ::rename(fresh.constData(), link.constData()) != 0) {
            ::close(ends.slave);
            ::close(ends.master);
            systemFailure("symlink");
        }
    }
    return ends;
}

// Closes both sides and takes the link name away: the device is unplugged.
inline void CloseRawPty(PtyEnds& ends, const QString& linkPath) {
    if (ends.master >= 0 && !linkPath.isEmpty())
        ::unlink(linkPath.toLocal8Bit().constData());
    if (ends.master >= 0)
        ::close(ends.master);
    if (ends.slave >= 0)
        ::close(ends.slave);
    ends.master = ends.slave = -1;
}

} // namespace tally::sim
