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
#include <QFileInfo>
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
// the system's (TALLYMAKER_EXTRA_PORTS), `changes` the names of its environment set otherwise.
inline void startProgram(QProcess& program, const QStringList& arguments,
                         const QString& extraPorts = {},
                         const QList<QPair<QString, QString>>& changes = {}) {
    QProcessEnvironment environment = programEnvironment();
    if (!extraPorts.isEmpty())
        environment.insert("TALLYMAKER_EXTRA_PORTS", extraPorts);
    for (const auto& [name, value] : changes)
        environment.insert(name, value);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(binary("tmpro"), arguments);
}

// How long the program may go without changing its logs or the files a test names before a
// wait gives up on it: a program that stopped, not one slowed by a loaded machine.
inline constexpr int kQuietGiveUpMs = 180000;

// Waits, woken by every change of the program's logs and of `files`, until `done` holds, the
// program ends, or nothing changed for kQuietGiveUpMs; whether `done` holds then. A wait that
// decided by a fixed time failed at three times the cores' load while the program still worked.
inline bool waitWhileItWorks(QProcess& program, const std::function<bool()>& done,
                             const QStringList& files = {}) {
    const QString folder = tally::GetLogFileLocation();
    QDir().mkpath(folder);
    QStringList watched{folder + "/TMProLog.log", folder + "/ErrLog.log"};
    for (const QString& file : files) // a database's changes may go to its journal first
        watched << file << file + "-wal" << file + "-journal" << QFileInfo(file).path();
    QFileSystemWatcher watcher({folder});
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        watcher.addPaths(watched); // those that exist by now; the folder tells of new ones
        quiet.start(kQuietGiveUpMs);
        if (done())
            loop.quit();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, check);
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, check);
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    check();
    if (!done() && program.state() != QProcess::NotRunning)
        loop.exec();
    return done();
}

// Waits until `done` holds for the program log's lines, the program ends, or it stops working.
inline bool waitForProgramLog(QProcess& program,
                              const std::function<bool(const QStringList&)>& done) {
    return waitWhileItWorks(program, [&] { return done(logLines("/TMProLog.log")); });
}

// Waits until the program ends, however long it takes while it works; whether it ended.
inline bool waitForEnd(QProcess& program, const QStringList& files = {}) {
    return waitWhileItWorks(program, [&] { return program.state() == QProcess::NotRunning; },
                            files);
}

} // namespace tmtest
