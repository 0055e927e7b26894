#pragma once

// The pseudo-terminal a simulator serves a device on, shared by the simulated base station and
// the simulated pager transmitter.

#include <QByteArray>
#include <QString>

namespace tally::sim {

// An open pseudo-terminal: the device's side (`fd`) and the one a program opens (`path`),
// which the device also holds so that the line stays up while programs open and close it.
// The line is raw from the start (no echo, no line editing, before any program opens it).
// With a link path it is named there too: a new link takes the old one's place in one step,
// so the name is never missing while the device is there. Destroying the line unplugs the
// device: both sides close and the link name goes away.
class PtyLine {
public:
    // How writes wait when the program does not read: a non-blocking line waits in short
    // polls, a blocking one in the write itself.
    enum class Writes { Blocking, NonBlocking };

    // Raises std::runtime_error, saying which step failed, when the system gives no line.
    explicit PtyLine(QString linkPath = {}, Writes writes = Writes::Blocking);
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // The device's side, to wait on.
    int fd() const { return m_master; }
    // The pseudo-terminal a program opens.
    const QString& path() const { return m_path; }

    // One read of what the program wrote; empty when nothing could be read.
    QByteArray read() const;
    // What the program wrote and is there now, without waiting; empty when nothing is.
    QByteArray readWaiting() const;
    // Writes all of `bytes`; false when the other side is gone (its program sees that on its
    // own).
    bool write(const QByteArray& bytes) const;

private:
    void closeSides();

    const QString m_linkPath;
    QString m_path;
    int m_master = -1;
    int m_slave = -1;
};

} // namespace tally::sim
