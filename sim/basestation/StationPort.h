#pragma once

#include "platform/serial/SerialPort.h"

#include <vector>

namespace tally::sim {

class BaseStation;

// A serial port wired straight to an in-process base station: what is written reaches the
// station at once and its answers wait in the input. Nothing arrives later, so a wait for
// more bytes ends at once, and an exchange that misses an answer fails without waiting out its
// deadline.
class StationPort final : public SerialPort {
public:
    explicit StationPort(BaseStation& station) : m_station(station) {}

    void open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool isDead() const override { return m_dead; }

    void setDtr(bool on) override { m_dtr = on; }
    void setRts(bool on) override { m_rts = on; }
    bool dtr() const { return m_dtr; }
    bool rts() const { return m_rts; }

    int bytesWaiting() override;
    QByteArray read() override;
    void write(const QByteArray& bytes) override;
    void clearInput() override;
    bool waitForBytes(int count, const QDeadlineTimer& deadline) override;

    // Every write, as it was made.
    const std::vector<QByteArray>& writes() const { return m_writes; }
    // Puts bytes in the input as if they had arrived unasked.
    void inject(const QByteArray& bytes) { m_input += bytes; }

private:
    void requireUsable(const char* operation) const;

    BaseStation& m_station;
    bool m_open = false;
    bool m_dead = false;
    bool m_dtr = false;
    bool m_rts = false;
    QByteArray m_input;
    std::vector<QByteArray> m_writes;
};

} // namespace tally::sim
