// tm-basesim: a base station on a pseudo-terminal. Prints the device path it serves on its
// first line, then serves until it is ended or its standard input closes. With --link the
// lines "vanish" and "return" on standard input unplug the base station and plug it in again,
// and each unplugging and plugging in is told on standard output ("VANISHED", "RETURNED").
// A line "record <bytes>" (decimal bytes joined by commas) queues one more record, answered
// "QUEUED" (or "REFUSED <reason>").

#include "basestation/BaseStation.h"
#include "basestation/FaultOption.h"
#include "basestation/PtyStation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally::sim;

namespace {

// Standard input is watched for its end only when something can close it: a pipe, a socket
// or a terminal (not /dev/null, which would end the station at once).
int stopDescriptor() {
    // The keyword struct is needed because a function of the same name hides the type.
    struct stat info {};
    // With standard input closed before the start, fstat fails and nothing is watched.
    if (::fstat(STDIN_FILENO, &info) != 0)
        return -1;
    // A regular file also falls through to -1, so command lines redirected from a file are never
    // read; they have to come through a pipe, a socket or a terminal.
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || ::isatty(STDIN_FILENO))
        return STDIN_FILENO;
    return -1;
}

// Gives the fallback unchanged when the option is absent. The callers pass the field's present
// value as the fallback, so a default that depends on the protocol survives. Text that is no
// number, or a number out of range, raises std::invalid_argument, which main turns into exit
// status 2.
int byteOption(const QCommandLineParser& parser, const QString& name, int fallback) {
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    // Base 0 takes the base from the prefix: "0x11" gives 17 and "17" gives 17, but "010" is octal
    // and gives 8.
    const int value = parser.value(name).toInt(&ok, 0);
    // -1 passes because --level uses it for "none"; 256 is refused here, before a cast to one byte
    // could turn it into 0.
    if (!ok || value < -1 || value > 255)
        throw std::invalid_argument("--" + name.toStdString() + " needs a number 0 to 255");
    return value;
}

} // namespace

// Settles the options first, then fills the station with records and faults, and only then opens
// the line, so a bad argument ends the program before any device path is printed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a simulated base station on a pseudo-terminal."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("protocol"), QStringLiteral("byte or packet (default packet)."),
         QStringLiteral("name")},
        {QStringLiteral("firmware"), QStringLiteral("Firmware text (default 1.2.7)."),
         QStringLiteral("text")},
        {QStringLiteral("level"), QStringLiteral("Protocol level byte, -1 for none (default 5)."),
         QStringLiteral("n")},
        {QStringLiteral("version-byte"),
         QStringLiteral("Answer to the version request (default 0x11, 0x10 for byte)."),
         QStringLiteral("n")},
        {QStringLiteral("name"), QStringLiteral("Device name (default RFTMSERVER000001)."),
         QStringLiteral("text")},
        {QStringLiteral("battery"), QStringLiteral("Battery level 0 to 8 (default 8)."),
         QStringLiteral("n")},
        {QStringLiteral("region"),
         QStringLiteral("Region 1 to 5, 0 for none set (default 1)."), QStringLiteral("n")},
        {QStringLiteral("record"),
         QStringLiteral("A queued record as decimal bytes joined by commas; repeatable."),
         QStringLiteral("bytes")},
        {QStringLiteral("records"),
         QStringLiteral("A file of queued records, one a line as decimal bytes joined by "
                        "commas; empty lines are skipped."),
         QStringLiteral("file")},
        {QStringLiteral("play"),
         QStringLiteral("The terminals of the loaded tables log on, enter a result for every "
                        "board of their rounds and log off, a step each time the queue is read "
                        "empty.")},
        {QStringLiteral("fault"),
         QStringLiteral("KIND@BYTE[xCOUNT][=VALUE] with KIND drop, mute, replace, extra, "
                        "checksum, respond, reset or gone; repeatable."),
         QStringLiteral("fault")},
        {QStringLiteral("link"),
         QStringLiteral("Serve the base station also under this name (a symbolic link that goes "
                        "while it is unplugged)."),
         QStringLiteral("path")},
        {QStringLiteral("vanish-after-ack"),
         QStringLiteral("Unplug the base station at the first byte after the n-th acknowledge "
                        "(with --link; \"return\" plugs it in again)."),
         QStringLiteral("n")},
    });
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(app);

    try {
        StationOptions options;
        const QString protocol = parser.value(QStringLiteral("protocol"));
        // An absent option reads as an empty string, which passes here and selects the packet
        // protocol below.
        if (!protocol.isEmpty() && protocol != QLatin1String("byte") &&
            protocol != QLatin1String("packet"))
            throw std::invalid_argument("--protocol is byte or packet");
        options.packetProtocol = protocol != QLatin1String("byte");
        // These defaults must be in place before the single options are read, since each of those
        // falls back on the field as it stands. "--protocol byte" alone answers the version
        // request with 0x10; with "--version-byte 0x12" added it answers 0x12, while the other
        // byte defaults stay.
        if (!options.packetProtocol) {
            // A base station of the first model, with the oldest firmware the program serves.
            options.firmware = QStringLiteral("1.1");
            options.protocolLevel = -1;
            options.versionByte = 0x10;
            options.communicationVersion = 0x10;
        }
        // Tested with isSet, not by the text, so that an empty firmware text can be asked for too.
        if (parser.isSet(QStringLiteral("firmware")))
            options.firmware = parser.value(QStringLiteral("firmware"));
        options.protocolLevel = byteOption(parser, QStringLiteral("level"), options.protocolLevel);
        options.versionByte = static_cast<uint8_t>(
            byteOption(parser, QStringLiteral("version-byte"), options.versionByte));
        options.batteryLevel = static_cast<uint8_t>(
            byteOption(parser, QStringLiteral("battery"), options.batteryLevel));
        options.region =
            static_cast<uint8_t>(byteOption(parser, QStringLiteral("region"), options.region));
        if (parser.isSet(QStringLiteral("name")))
            options.deviceName = parser.value(QStringLiteral("name"));

        BaseStation station(options);
        station.setPlaying(parser.isSet(QStringLiteral("play")));
        // Records given singly are queued before those from the file, whatever their order on the
        // command line.
        for (const QString& record : parser.values(QStringLiteral("record")))
            station.queueRecord(ParseByteList(record));
        if (parser.isSet(QStringLiteral("records")))
            for (const tally::Bytes& record :
                 ReadRecordFile(parser.value(QStringLiteral("records"))))
                station.queueRecord(record);
        // Faults are injected before the line exists, so they are in force from the first byte the
        // program sends.
        for (const QString& fault : parser.values(QStringLiteral("fault")))
            station.inject(ParseFault(fault));
        const QString link = parser.value(QStringLiteral("link"));
        if (parser.isSet(QStringLiteral("vanish-after-ack"))) {
            // The fallback 0 is never used, as the option is known to be set. Together with the
            // check below, byteOption limits the count to 1 to 255.
            const int acknowledges = byteOption(parser, QStringLiteral("vanish-after-ack"), 0);
            // Without a link name there is nothing under which the station could be found again
            // after "return".
            if (link.isEmpty() || acknowledges < 1)
                throw std::invalid_argument("--vanish-after-ack needs --link and a number from 1");
            VanishAfterAcknowledge(station, acknowledges);
        }

        // The handler holds the station by reference, which holds good because the station is
        // declared before the line and so is destroyed after it.
        PtyStation line(station, link, [&station](const QByteArray& command, int replyFd) {
            // The blank belongs to the match: a bare "record" or an unknown command is passed over
            // without an answer.
            if (!command.startsWith("record "))
                return;
            // Errors are caught here so that a malformed record costs only a "REFUSED" line and
            // does not reach the outer handler, which would end the program.
            try {
                // Skips the seven characters of "record ", so "record 1,2" hands "1,2" to the
                // parser.
                station.queueRecord(ParseByteList(QString::fromLatin1(command.mid(7))));
                ::dprintf(replyFd, "QUEUED\n");
            } catch (const std::exception& error) {
                ::dprintf(replyFd, "REFUSED %s\n", error.what());
            }
        });
        std::printf("%s\n", line.devicePath().toLocal8Bit().constData());
        // Standard output is fully buffered when it is a pipe, so without the flush a parent
        // process could wait for the path forever. The later answers go straight to the
        // descriptor, past this buffer, and would otherwise overtake the path.
        std::fflush(stdout);
        // Blocks until serving ends; the exit status 0 below therefore means an orderly end.
        line.serve(stopDescriptor(), STDOUT_FILENO);
    } catch (const std::exception& error) {
        // Errors go to standard error, because a reader of standard output takes its first line
        // for the device path.
        std::fprintf(stderr, "tm-basesim: %s\n", error.what());
        return 2;
    }
    return 0;
}
