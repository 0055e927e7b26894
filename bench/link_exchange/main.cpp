// Exchanges 1,000 packet-protocol commands with tm-basesim over a pseudo-terminal and prints
// the median time of one exchange and its ratio to the time its bytes take on a 9600-baud line
// (10 bits a byte, both directions). The link should never be the bottleneck: target at most
// 0.05.

#include "BenchRun.h"
#include "link/CommandExchange.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "platform/serial/DevicePort.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tally;

namespace {

constexpr int kExchanges = 1000;
constexpr int kWarmUp = 50;
constexpr double kTarget = 0.05;

// Bytes on the line for one command of n bytes answered with m data bytes: the command
// packet (n + 3) and the data packet (m), each sent and answered byte for byte.
int lineBytes(int commandBytes, int dataBytes) {
    return 2 * (commandBytes + 3 + dataBytes);
}

} // namespace

int main(int argc, char** argv) {
    // Logs of a failed exchange go to a folder of the run, not the user's.
    const bench::BenchHome home;
    QCoreApplication app(argc, argv);

    bench::StationProcess station({});
    if (station.device().isEmpty()) {
        std::fprintf(stderr, "cannot start tm-basesim beside this program\n");
        return 2;
    }

    DevicePort port(station.device());
    port.setSettings(QStringLiteral("9600,N,8,1"));
    port.open();
    LinkPorts::installServer(&port);
    StationLink.PacketMode = 1;

    const Bytes command = {0}; // the firmware request: a response with three data bytes
    std::vector<double> micros;
    micros.reserve(kExchanges);
    int failures = 0;
    int dataBytes = 0;
    for (int i = 0; i < kWarmUp + kExchanges; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const CommandReply reply = ExecuteServerCommand(command);
        const auto end = std::chrono::steady_clock::now();
        if (reply.error || reply.responseCode != 67) {
            ++failures;
            continue;
        }
        dataBytes = static_cast<int>(reply.data.size());
        if (i >= kWarmUp)
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    LinkPorts::installServer(nullptr);
    port.close();

    if (failures > 0 || micros.empty()) {
        std::fprintf(stderr, "%d of %d exchanges failed\n", failures, kWarmUp + kExchanges);
        return 1;
    }
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    const double median = micros[micros.size() / 2];
    const int bytes = lineBytes(static_cast<int>(command.size()), dataBytes);
    const double lineMicros = bytes * 10.0 / 9600.0 * 1e6;
    const double ratio = median / lineMicros;
    std::printf("exchanges:                      %zu (packet protocol, firmware request)\n",
                micros.size());
    std::printf("median time per exchange:       %.1f us\n", median);
    std::printf("same %d bytes at 9600 baud:     %.1f us\n", bytes, lineMicros);
    std::printf("ratio:                          %.4f (target at most %.2f: %s)\n", ratio, kTarget,
                ratio <= kTarget ? "met" : "NOT met");
    return ratio <= kTarget ? 0 : 1;
}
