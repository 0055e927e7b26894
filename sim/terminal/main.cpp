// tm-termsim: a terminal on the communication cable, served on a pseudo-terminal. Prints the
// device path it serves on its first line, then serves until it is ended or its standard input
// closes. A pseudo-terminal has no modem lines, so the terminal's "present" line is stood in for
// by the port layer's stand-in file of the device. Each line "detach" or "attach" on standard
// input takes the terminal off the cable or plugs it in again; the simulator answers
// "detached" or "attached" on standard output once the line has changed.

#include "basestation/PtyStation.h"
#include "platform/serial/LineStandIn.h"
#include "terminal/CableTerminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally::sim;

namespace {

int stopDescriptor() {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0)
        return -1;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || ::isatty(STDIN_FILENO))
        return STDIN_FILENO;
    return -1;
}

uint8_t byteOption(const QCommandLineParser& parser, const QString& name, uint8_t fallback) {
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok, 0);
    if (!ok || value < 0 || value > 255)
        throw std::invalid_argument("--" + name.toStdString() + " needs a number 0 to 255");
    return static_cast<uint8_t>(value);
}

// The stand-in of the terminal-present line of the served device, taken away when the
// simulator ends.
class PresentLine {
public:
    explicit PresentLine(const QString& device) {
        struct stat info {};
        if (::stat(device.toLocal8Bit().constData(), &info) != 0)
            throw std::runtime_error("cannot look at " + device.toStdString());
        m_device = info.st_rdev;
    }
    ~PresentLine() { tally::LineStandIn::setDataSetReady(m_device, false); }
    PresentLine(const PresentLine&) = delete;
    PresentLine& operator=(const PresentLine&) = delete;

    void set(bool on) {
        QString error;
        if (!tally::LineStandIn::setDataSetReady(m_device, on, &error))
            throw std::runtime_error(error.toStdString());
    }

private:
    dev_t m_device = 0;
};

// Takes "attach" and "detach" from standard input until it closes.
void takeCommands(CableTerminal& terminal, PtyStation& line, PresentLine& present) {
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command != "attach" && command != "detach") {
            std::fprintf(stderr, "tm-termsim: unknown command \"%s\" (attach, detach)\n",
                         command.c_str());
            continue;
        }
        const bool on = command == "attach";
        {
            const std::lock_guard lock(line.stationMutex());
            terminal.present = on;
        }
        present.set(on);
        std::printf("%s\n", on ? "attached" : "detached");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a simulated terminal on the communication cable."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("hardware"), QStringLiteral("Hardware version byte (default 0x20)."),
         QStringLiteral("n")},
        {QStringLiteral("firmware"), QStringLiteral("Firmware version byte (default 0x21)."),
         QStringLiteral("n")},
        {QStringLiteral("section"), QStringLiteral("Section byte at 0x0F00 (default 0)."),
         QStringLiteral("n")},
        {QStringLiteral("table"), QStringLiteral("Table number 1 to 999 (default 1)."),
         QStringLiteral("n")},
        {QStringLiteral("results"),
         QStringLiteral("Stored result bytes as decimal numbers joined by commas."),
         QStringLiteral("bytes")},
        {QStringLiteral("detached"),
         QStringLiteral("Start with the terminal off the cable (\"attach\" plugs it in).")},
    });
    parser.process(app);

    try {
        CableTerminal terminal;
        terminal.hardwareVersion = byteOption(parser, QStringLiteral("hardware"), 0x20);
        const uint8_t firmware = byteOption(parser, QStringLiteral("firmware"), 0x21);
        terminal.store(0, {terminal.hardwareVersion, firmware});
        terminal.statusMemory()[57] = 0x02; // passed its functionality check
        const int table = parser.value(QStringLiteral("table")).isEmpty()
                              ? 1
                              : parser.value(QStringLiteral("table")).toInt();
        if (table < 1 || table > 999)
            throw std::invalid_argument("--table needs a number 1 to 999");
        terminal.store(0x0F00, {byteOption(parser, QStringLiteral("section"), 0),
                                static_cast<uint8_t>((table / 10 % 10) * 16 + table % 10),
                                static_cast<uint8_t>(table / 100)});
        tally::Bytes results;
        for (const QString& part :
             parser.value(QStringLiteral("results")).split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int value = part.trimmed().toInt(&ok, 0);
            if (!ok || value < 0 || value > 255)
                throw std::invalid_argument("--results needs numbers 0 to 255");
            results.push_back(static_cast<uint8_t>(value));
        }
        terminal.store(firmware == 0x20 ? 0x0F03 : 0x0F04, results);

        terminal.present = !parser.isSet(QStringLiteral("detached"));
        PtyStation line(terminal);
        PresentLine present(line.devicePath());
        present.set(terminal.present);
        std::printf("%s\n", qPrintable(line.devicePath()));
        std::fflush(stdout);
        const int stop = stopDescriptor();
        if (stop < 0) {
            line.serve(-1);
            return 0;
        }
        line.start();
        takeCommands(terminal, line, present);
        line.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tm-termsim: %s\n", error.what());
        return 1;
    }
    return 0;
}
