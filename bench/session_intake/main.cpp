// Plays whole sessions against the program itself: tmpro (offscreen, a process of its own) opens
// a session as the scoring program makes it, resets the base station, loads the tables and
// reads results from tm-basesim --play, whose terminals log on, enter a result for every board
// of their rounds as fast as the program reads them, and log off; the program closes by itself
// at the end of the session. Prints the program's CPU time (user and system, from its rusage)
// per stored result and its peak memory for a small and a large session, and exits non-zero
// when a target is missed:
//   - at most 2 ms of CPU per result in the large session;
//   - the large session's CPU per result at most 1.2 times the small one's (the work of a pass
//     grows with what it reads, not with what is stored already);
//   - peak memory grows no faster than the results do (large/small peak at most large/small
//     results), and by at most kMemoryPerResult bytes for each added result: the row of the
//     received-results list and the matrix cell that show it.
//
//   build/run/bin/bench_session_intake [--small-only] [--large-only]
//
// For a profile, TM_BENCH_WRAPPER names a command line that runs the program, e.g.
// "perf record --call-graph dwarf -o /tmp/tmpro.perf --" (its CPU time is counted then too).

#include "common/FileHelpers.h"
#include "common/Settings.h"
#include "fixtures/SessionBuilder.h"
#include "platform/SettingsStore.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tally;

namespace {

constexpr double kMaxMillisPerResult = 2.0;
constexpr double kMaxGrowth = 1.2;
constexpr double kMemoryPerResult = 4096;
constexpr auto kSessionLimit = std::chrono::minutes(20);

struct SessionSize {
    const char* name;
    int sections;
    int tables;
    int boardsPerRound;
};

struct Run {
    int expected = 0;
    int stored = 0;
    int distinct = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    long peakKb = 0;
    qint64 databaseBytes = 0;
    int exitStatus = -1;
    QStringList errors;
    QString errorLog; // shown, not a failure: the program's own complaints about the session
    double millisPerResult() const { return stored > 0 ? 1000.0 * cpuSeconds / stored : 0; }
};

QString binary(const char* name) {
    return QCoreApplication::applicationDirPath() + '/' + QLatin1String(name);
}

int lookupInt(db::Database& file, const QString& sql) {
    return file.lookup(sql).toInt32();
}

// The session as the scoring program writes it before play: Mitchell sections, this computer
// a client of it.
QString buildSession(const SessionSize& size, const QString& path, int& expected) {
    tmtest::SessionBuilder builder;
    expected = 0;
    for (int s = 0; s < size.sections; ++s) {
        builder.mitchell(size.tables, size.boardsPerRound);
        expected += int(tmtest::MitchellMovement(size.tables, size.boardsPerRound).size()) *
                    size.boardsPerRound;
    }
    return builder.clientOptions().client(GetLocalComputerName()).build(path);
}

// Runs tmpro to its end; its rusage and exit status.
bool runProgram(const QStringList& arguments, const QString& device, Run& run) {
    std::vector<QByteArray> argumentBytes;
    for (const QString& word : qEnvironmentVariable("TM_BENCH_WRAPPER").split(' ', Qt::SkipEmptyParts))
        argumentBytes.push_back(word.toLocal8Bit());
    argumentBytes.push_back(binary("tmpro").toLocal8Bit());
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TALLYMAKER_EXTRA_PORTS", (device + "=USB\\VID_04D8&PID_FE88").toLocal8Bit());
    pid_t child = 0;
    const auto start = std::chrono::steady_clock::now();
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "bench_session_intake: cannot start %s: %s\n", argv[0],
                     std::strerror(errno));
        return false;
    }
    // A program that never ends is ended after the limit.
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        const auto limit = std::chrono::steady_clock::now() + kSessionLimit;
        while (!ended && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!ended)
            ::kill(child, SIGKILL);
    });
    int status = 0;
    rusage usage{};
    pid_t waited = 0;
    do
        waited = ::wait4(child, &status, 0, &usage);
    while (waited < 0 && errno == EINTR);
    ended = true;
    watchdog.join();
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKb = usage.ru_maxrss;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return waited == child;
}

Run playSession(const SessionSize& size, const QString& folder) {
    Run run;
    const QString path = buildSession(size, folder + "/session.tsd", run.expected);

    QProcess station;
    station.start(binary("tm-basesim"), {"--play"});
    QString device;
    if (station.waitForReadyRead(10000))
        device = QString::fromLocal8Bit(station.readLine()).trimmed();
    if (device.isEmpty()) {
        run.errors << "the simulated base station did not start";
        return run;
    }
    if (!runProgram({"/f:[" + path + "]", "/s", "/r"}, device, run))
        run.errors << "the program could not be run";
    station.kill();
    station.waitForFinished(5000);

    db::Database file = db::Database::open(path);
    run.stored = lookupInt(file, R"(SELECT COUNT(*) FROM "ReceivedData")");
    run.distinct = lookupInt(file, R"(SELECT COUNT(*) FROM (SELECT DISTINCT "Section", "Table",
                                      "Round", "Board" FROM "ReceivedData"))");
    file.close();
    run.databaseBytes = QFileInfo(path).size();
    if (run.exitStatus != 0)
        run.errors << QString("the program ended with status %1").arg(run.exitStatus);
    if (run.stored != run.expected || run.distinct != run.expected)
        run.errors << QString("%1 results stored (%2 distinct), %3 expected")
                          .arg(run.stored)
                          .arg(run.distinct)
                          .arg(run.expected);
    QFile errorLog(GetLogFileLocation() + "/ErrLog.log");
    if (errorLog.open(QIODevice::ReadOnly))
        run.errorLog = QString::fromLocal8Bit(errorLog.readAll()).trimmed();
    return run;
}

void print(const SessionSize& size, const Run& run) {
    std::printf("%-8s %6d results  CPU %7.2f s  %6.2f ms/result  wall %6.1f s  peak %6.1f MB  "
                "database %5.1f MB\n",
                size.name, run.stored, run.cpuSeconds, run.millisPerResult(), run.wallSeconds,
                double(run.peakKb) / 1024.0, double(run.databaseBytes) / 1048576.0);
    for (const QString& error : run.errors)
        std::printf("         %s\n", qPrintable(error));
    if (!run.errorLog.isEmpty())
        std::printf("         error log: %s\n", qPrintable(run.errorLog));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bool smallOnly = application.arguments().contains("--small-only");
    const bool largeOnly = application.arguments().contains("--large-only");
    const std::vector<SessionSize> sizes = {{"3 x 10", 3, 10, 3}, {"10 x 20", 10, 20, 2}};

    std::vector<Run> runs;
    for (const SessionSize& size : sizes) {
        if ((smallOnly && size.sections > 3) || (largeOnly && size.sections == 3))
            continue;
        // A home of its own for each run: the program's settings, logs and single-copy lock.
        QTemporaryDir home;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, home.path().toLocal8Bit());
        const QString runtime = home.path() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        // The one choice of a first run, and closing by itself at the end of the session.
        SettingsStore::save(kSettingsApp, "Settings", "Language", "0");
        SettingsStore::save(kSettingsApp, "Settings", "ShutDown", "yes");
        runs.push_back(playSession(size, home.path()));
        print(size, runs.back());
    }

    bool met = true;
    for (const Run& run : runs)
        met = met && run.errors.isEmpty();
    if (runs.size() == 2) {
        const Run& small = runs[0];
        const Run& large = runs[1];
        const double ratio = large.millisPerResult() / small.millisPerResult();
        const double memoryGrowth = double(large.peakKb - small.peakKb) * 1024.0;
        const double perAddedResult = memoryGrowth / double(large.stored - small.stored);
        const double memoryRatio = double(large.peakKb) / double(small.peakKb);
        const double resultsRatio = double(large.stored) / double(small.stored);
        const bool cpuMet = large.millisPerResult() <= kMaxMillisPerResult;
        const bool ratioMet = ratio <= kMaxGrowth;
        const bool memoryMet = memoryRatio <= resultsRatio && perAddedResult <= kMemoryPerResult;
        std::printf("CPU per result, large session: %.2f ms (target at most %.1f: %s)\n",
                    large.millisPerResult(), kMaxMillisPerResult, cpuMet ? "met" : "NOT met");
        std::printf("large / small per result:      %.2f (target at most %.1f: %s)\n", ratio,
                    kMaxGrowth, ratioMet ? "met" : "NOT met");
        std::printf("peak memory large / small:     %.2f for %.2f times the results, %.0f bytes "
                    "for each added result (target at most %.0f: %s)\n",
                    memoryRatio, resultsRatio, perAddedResult, kMemoryPerResult,
                    memoryMet ? "met" : "NOT met");
        met = met && cpuMet && ratioMet && memoryMet;
    }
    return met ? 0 : 1;
}
