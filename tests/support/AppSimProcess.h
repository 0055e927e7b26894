#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

namespace tmtest {

// Starts tm-appsim, the application server stand-in as a program of its own, with the server's
// certificate and key and the further `arguments` (its faults, its request log), and gives the
// end point it names on its first line; empty when it did not start or named none in time.
inline QString startAppSim(QProcess& server, const QString& certificate, const QString& key,
                           const QStringList& arguments = {}) {
    server.start(QCoreApplication::applicationDirPath() + "/tm-appsim",
                 QStringList{"--cert", certificate, "--key", key} + arguments);
    if (!server.waitForStarted(30000))
        return {};
    while (!server.canReadLine() && server.waitForReadyRead(30000)) {
    }
    return QString::fromLocal8Bit(server.readLine()).trimmed();
}

} // namespace tmtest
