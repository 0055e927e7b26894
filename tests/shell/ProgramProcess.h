#pragma once

// The program as a process of its own, offscreen, started as the scoring program or the first
// copy starts it, and its program log watched from outside.

#include "LogLines.h"

#include "common/FileHelpers.h"
#include "common/Settings.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTimer>
#include <functional>

namespace tmtest {

inline QString binary(const char* name) {
    return QCoreApplication::applicationDirPath() + '/' + QLatin1String(name);
}

// This process's environment for a run of the program: offscreen, and told which leaks are not
// the program's.
inline QProcessEnvironment programEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The font library keeps a cache it never frees, and libdds its per-thread search
    // tables; in a sanitized build that is no leak of the program's.
    const QString suppressions = tempRoot() + "/lsan.supp";
    writeTextFile(suppressions, "leak:libfontconfig.so\nleak:libdds.so\n");
    environment.insert("LSAN_OPTIONS", "print_suppressions=0:suppressions=" + suppressions);
    return environment;
}

// Starts the program offscreen; `extraPorts` is the list of serial ports it is shown besides
// the system's (TALLYMAKER_EXTRA_PORTS).
inline void startProgram(QProcess& program, const QStringList& arguments,
                         const QString& extraPorts = {}) {
    QProcessEnvironment environment = programEnvironment();
    if (!extraPorts.isEmpty())
        environment.insert("TALLYMAKER_EXTRA_PORTS", extraPorts);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(binary("tmpro"), arguments);
}

// Waits, woken by every change of the program log, until `done` holds for its lines, the
// program ends or two minutes have passed; whether `done` holds then.
inline bool waitForProgramLog(QProcess& program,
                              const std::function<bool(const QStringList&)>& done) {
    const QString folder = tally::GetLogFileLocation();
    QDir().mkpath(folder);
    QFileSystemWatcher watcher({folder});
    QEventLoop loop;
    const auto check = [&] {
        watcher.addPath(folder + "/TMProLog.log"); // once it exists
        if (done(logLines("/TMProLog.log")))
            loop.quit();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, check);
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, check);
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    watcher.addPath(folder + "/TMProLog.log");
    if (!done(logLines("/TMProLog.log")) && program.state() != QProcess::NotRunning)
        loop.exec();
    return done(logLines("/TMProLog.log"));
}

} // namespace tmtest
