#pragma once

#include "platform/serial/SerialPort.h"

namespace tally::sim {

class CableTerminal;

// A serial port wired straight to an in-process cable terminal: what is written reaches the
// terminal at once and its answers wait in the input, so a missing answer fails at once.
class TerminalPort final : public SerialPort {
public:
    explicit TerminalPort(CableTerminal& terminal) : m_terminal(terminal) {}

    void open() override;
    void close() override {
        m_open = false;
        m_input.clear();
    }
    bool isOpen() const override { return m_open; }
    bool isDead() const override { return false; }
    void setDtr(bool) override {}
    void setRts(bool) override {}
    bool dataSetReady() override;
    int bytesWaiting() override;
    QByteArray read() override;
    void write(const QByteArray& bytes) override;
    void clearInput() override;
    bool waitForBytes(int count, const QDeadlineTimer& deadline) override;

private:
    void requireOpen(const char* operation) const;

    CableTerminal& m_terminal;
    bool m_open = false;
    QByteArray m_input;
};

} // namespace tally::sim
