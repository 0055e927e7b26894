/*
 * Prepares a benchmark's surroundings and measures how long its event loop stands still. The
 * environment is pointed at a temporary folder, and a child process names its simulated base
 * station's device in its first output line. A timer set to one millisecond takes the gap between
 * two beats as the pause, and samples the thread's scheduler counters at each beat, so that the
 * longest gap can be split into running and waiting.
 */
#include "BenchRun.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstring>

namespace bench {

namespace {

constexpr int kWaitMs = 10000;

} // namespace

BenchHome::BenchHome() {
    qputenv("XDG_CONFIG_HOME", filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", filePath(QStringLiteral("data")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString BenchHome::writeFile(const QString& name, const QByteArray& content) const {
    const QString path = filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return path;
}

StationProcess::StationProcess(const QStringList& arguments) {
    m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tm-basesim"),
                    arguments);
    if (!m_process.waitForStarted(kWaitMs))
        return;
    // Output can arrive in pieces, so this waits for a whole line, and each piece starts the time
    // limit anew. After a timeout or an early end the device is whatever was read, possibly
    // nothing.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(kWaitMs)) {
    }
    m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

StationProcess::~StationProcess() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
}

ThreadTimes ThreadTimes::now() {
    // "<time on a CPU> <time waiting for one> <time slices>", in nanoseconds.
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = stats.readLine().split(' ');
    if (fields.size() < 2)
        return {};
    return {fields[0].toLongLong(), fields[1].toLongLong()};
}

QString ThreadTimes::text() const {
    return QStringLiteral("%1 ms on a CPU, %2 ms waiting for one")
        .arg(onCpuNs / 1000000)
        .arg(waitingNs / 1000000);
}

LongestPause::LongestPause() {
    m_heartbeat.setTimerType(Qt::PreciseTimer);
    m_heartbeat.setInterval(1);
    QObject::connect(&m_heartbeat, &QTimer::timeout, &m_heartbeat, [this] {
        // restart() returns the time since the last beat and begins the next gap in one step, so
        // no time is lost between gaps.
        const qint64 pause = m_sinceLast.restart();
        const ThreadTimes times = ThreadTimes::now();
        if (pause > m_longestMs) {
            m_longestMs = pause;
            m_longestSpent = times - m_atLast;
        }
        // Setting phase 2 first grows an empty list to three entries, with 0 for the two skipped.
        if (m_longestByPhase.size() <= m_phase)
            m_longestByPhase.resize(m_phase + 1, 0);
        m_longestByPhase[m_phase] = std::max(m_longestByPhase[m_phase], pause);
        m_atLast = times;
    });
}

// The baselines are taken before the timer starts, so the first gap counts from here. The phase is
// not reset.
void LongestPause::start() {
    m_longestMs = 0;
    m_longestSpent = {};
    m_longestByPhase.clear();
    m_atLast = ThreadTimes::now();
    m_sinceLast.start();
    m_heartbeat.start();
}

int TakeSecondsOption(int& argc, char** argv, const char* option, int fallback) {
    int seconds = fallback;
    const size_t length = std::strlen(option);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, length) != 0)
            continue;
        bool number = false;
        seconds = QByteArray(argv[i] + length).toInt(&number);
        if (!number || seconds < 1)
            return 0;
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
        // The next argument has moved into this slot, so the index steps back to look at it. Of
        // several valid options the last one counts.
        --i;
    }
    return seconds;
}

} // namespace bench
