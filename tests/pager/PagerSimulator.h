#pragma once

// tm-pagersim as a process of its own: the transmitter on a pseudo-terminal, found through
// TALLYMAKER_EXTRA_PORTS as an FTDI adapter.

#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace tmtest {

class PagerSimulator {
public:
    // A bound on what the simulator does anyway: on a loaded machine its start alone may take
    // seconds, and a passing test never waits it out.
    static constexpr int kWaitMs = 60000;

    void start(const QStringList& arguments) {
        m_process.start(QCoreApplication::applicationDirPath() + "/tm-pagersim", arguments);
        ASSERT_TRUE(m_process.waitForStarted(kWaitMs));
        device = line();
        ASSERT_TRUE(device.startsWith("/")) << device.toStdString();
        m_ports = std::make_unique<ScopedEnvironment>(
            "TALLYMAKER_EXTRA_PORTS", device + "=FTDIBUS\\COMPORT&VID_2A3F&PID_0001");
    }
    // The simulator's next line of output.
    QString line() {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(kWaitMs)) {
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    // Tells the simulator to unplug ("vanish") or plug in ("return") the transmitter and
    // waits until it has.
    void command(const QByteArray& what, const QString& done) {
        m_process.write(what + "\n");
        EXPECT_EQ(line(), done);
    }
    // Ends the simulator; gives the frames it took, one "FRAME address message" a line.
    QStringList frames() {
        m_process.closeWriteChannel();
        EXPECT_TRUE(m_process.waitForFinished(kWaitMs));
        const QStringList lines = QString::fromLocal8Bit(m_process.readAllStandardOutput())
                                      .split('\n', Qt::SkipEmptyParts);
        mostUnanswered = lines.filter("MOST-UNANSWERED ").value(0).section(' ', 1).toInt();
        return lines.filter(QRegularExpression("^FRAME "));
    }

    QString device;
    int mostUnanswered = -1;

private:
    QProcess m_process;
    std::unique_ptr<ScopedEnvironment> m_ports;
};

} // namespace tmtest
