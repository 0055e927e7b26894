#pragma once

// tm-basesim, the base station on a pseudo-terminal, in a process of its own for as long as
// this lives, serving the records of a file (one record a line, its bytes in decimal).

#include <QCoreApplication>
#include <QProcess>
#include <QString>

namespace tmtest {

struct StationProcess {
    explicit StationProcess(const QString& records) {
        process.start(QCoreApplication::applicationDirPath() + "/tm-basesim",
                      {"--records", records});
        if (!process.waitForStarted(kWaitMs))
            return;
        while (!process.canReadLine() && process.waitForReadyRead(kWaitMs)) {
        }
        device = QString::fromLatin1(process.readLine()).trimmed();
    }
    ~StationProcess() {
        process.closeWriteChannel();
        if (!process.waitForFinished(kWaitMs))
            process.kill();
    }
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    static constexpr int kWaitMs = 60000;
    QProcess process;
    QString device; // empty when it did not start
};

} // namespace tmtest
