// tm-port-holder: a serial device opened through the program's port layer in a process of its
// own, standing in for another instance of the program.
//
//   tm-port-holder DEVICE
//
// Opens the device and prints "held" on a line of its own, then holds it until its standard
// input closes. Exit codes: 0 the device was held and released; 2 bad arguments; 3 the device
// was refused (the error's text is on standard output).

#include "platform/Error.h"
#include "platform/serial/DevicePort.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

using namespace tally;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: tm-port-holder DEVICE\n");
        return 2;
    }
    DevicePort port(arguments[1]);
    try {
        port.open();
    } catch (const TmError& error) {
        std::printf("refused %ld %s\n", error.number(), qPrintable(error.description()));
        return 3;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char chunk[64];
    while (::read(STDIN_FILENO, chunk, sizeof chunk) > 0) {
    }
    port.close();
    return 0;
}
