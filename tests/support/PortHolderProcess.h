#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>

namespace tmtest {

// tm-port-holder: another process that opens a device through the program's port layer and
// holds it until its input closes. Its first line says whether it got the device.
class PortHolderProcess {
public:
    explicit PortHolderProcess(const QString& device) {
        m_process.start(QCoreApplication::applicationDirPath() + "/tm-port-holder", {device});
        while (!m_process.canReadLine() && m_process.waitForReadyRead(60000)) {
        }
        firstLine = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~PortHolderProcess() { release(); }
    PortHolderProcess(const PortHolderProcess&) = delete;
    PortHolderProcess& operator=(const PortHolderProcess&) = delete;

    // Lets go of the device; gives the exit code (-1 when it did not end).
    int release() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
            return -1;
        }
        return m_process.exitCode();
    }

    QString firstLine;

private:
    QProcess m_process;
};

} // namespace tmtest
