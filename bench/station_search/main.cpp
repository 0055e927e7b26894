// Searches for the base station on a pseudo-terminal whose simulated base station takes 150 ms
// over each answer (the search waits up to 600 ms for one), with the search's own settling
// pauses of 200 ms after the port opens and 100 ms after its lines are set. A timer that should
// fire every millisecond measures the longest pause of the event loop meanwhile: target under
// 100 ms, while the search still finds the base station.

#include "BenchRun.h"
#include "basestation/BaseStation.h"
#include "basestation/PtyStation.h"
#include "common/Texts.h"
#include "link/Detection.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "platform/serial/SerialPort.h"

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace tally;

namespace {

constexpr qint64 kTargetMs = 100;
constexpr auto kAnswerTime = std::chrono::milliseconds(150);

// A base station that takes its time over every answer, on the line's own thread.
class SlowStation final : public sim::LineDevice {
public:
    QByteArray receive(const QByteArray& bytes) override {
        std::this_thread::sleep_for(kAnswerTime);
        return m_station.receive(bytes);
    }

private:
    sim::BaseStation m_station;
};

// Only the pseudo-terminal is searched, never a port of the machine.
class NoSystemPorts final : public SystemSerialDevices {
public:
    std::vector<SerialDevice> list() const override { return {}; }
};

} // namespace

int main(int argc, char** argv) {
    const bench::BenchHome home;
    QApplication app(argc, argv);

    SlowStation device;
    sim::PtyStation line(device);
    line.start();
    qputenv("TALLYMAKER_EXTRA_PORTS", line.devicePath().toLocal8Bit());
    NoSystemPorts noSystemPorts;
    const SystemSerialDevices::ScopedInstall onlyTheLine(noSystemPorts);
    // The running program has its texts long before it searches again: their first load is not
    // timed.
    GetText(1);

    bench::LongestPause pauses;
    QElapsedTimer run;
    run.start();
    pauses.start();
    QString version;
    QString port;
    const bool found = ProbeServerPorts(version, port, false, false);
    const qint64 totalMs = run.elapsed();
    pauses.stop();
    const qint64 longestMs = pauses.ms();
    LinkPorts::server().close();
    line.stop();

    std::printf("base station found:             %s (on %s, version %s)\n", found ? "yes" : "NO",
                qPrintable(port), qPrintable(version));
    std::printf("whole search:                   %lld ms (%lld ms an answer)\n",
                static_cast<long long>(totalMs), static_cast<long long>(kAnswerTime.count()));
    std::printf("longest event-loop pause:       %lld ms (target under %lld ms: %s)\n",
                static_cast<long long>(longestMs), static_cast<long long>(kTargetMs),
                longestMs < kTargetMs ? "met" : "NOT met");
    return found && longestMs < kTargetMs ? 0 : 1;
}
