#pragma once

#include "platform/WindowWait.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <vector>

namespace bench {

// A folder of the run, made before the application object: the program's settings, logs and
// dead letters go there, never to the user's. Windows are drawn offscreen unless the
// environment asks for a display.
class BenchHome {
public:
    BenchHome();

    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }
    // Writes the file in the folder; its path, empty when it could not be written.
    QString writeFile(const QString& name, const QByteArray& content) const;

private:
    QTemporaryDir m_folder;
};

// tm-basesim, started from beside the benchmark with those arguments; its standard input is
// closed at the end, which stops it.
class StationProcess {
public:
    explicit StationProcess(const QStringList& arguments);
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    // The device it serves; empty when it did not start.
    const QString& device() const { return m_device; }

private:
    QProcess m_process;
    QString m_device;
};

// The calling thread's time on a CPU and its time ready to run but waiting for one (its run-queue
// wait), as the kernel counts them, in nanoseconds; zeros where the kernel does not say. On a
// machine with more runnable threads than cores, a pause of the event loop is partly the wait,
// which the program does not cause; the benchmarks print how a pause was spent.
struct ThreadTimes {
    qint64 onCpuNs = 0;
    qint64 waitingNs = 0;

    static ThreadTimes now();
    ThreadTimes operator-(const ThreadTimes& earlier) const {
        return {onCpuNs - earlier.onCpuNs, waitingNs - earlier.waitingNs};
    }
    // "<on a CPU> ms on a CPU, <waiting> ms waiting for one"
    QString text() const;
};

// The longest pause of the event loop from start() to stop(), as a timer that should fire every
// millisecond sees it, and how the thread spent it. A run of several kinds of work numbers them
// as phases: a pause counts for the phase set last before it ended.
class LongestPause {
public:
    LongestPause();
    void start();
    void stop() { m_heartbeat.stop(); }
    qint64 ms() const { return m_longestMs; }
    const ThreadTimes& spent() const { return m_longestSpent; }

    void setPhase(size_t phase) { m_phase = phase; }
    // The longest pause that ended in the phase; 0 for a phase never set.
    qint64 ms(size_t phase) const {
        return phase < m_longestByPhase.size() ? m_longestByPhase[phase] : 0;
    }

private:
    QElapsedTimer m_sinceLast;
    QTimer m_heartbeat;
    // The heartbeat stands for the window's painting, which a wait on the window's thread still
    // delivers: it beats inside waits too, so a pause is how long no event at all was handled.
    const tally::WindowWait::EndsWaits m_beatsInWaits{m_heartbeat};
    qint64 m_longestMs = 0;
    ThreadTimes m_longestSpent;
    ThreadTimes m_atLast;
    size_t m_phase = 0;
    std::vector<qint64> m_longestByPhase;
};

// The number of `option` ("--hold-seconds=") taken out of the arguments: `fallback` without it,
// 0 when it is not a number of at least 1.
int TakeSecondsOption(int& argc, char** argv, const char* option, int fallback);

} // namespace bench
