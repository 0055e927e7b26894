// tm-pagersim: a pager transmitter on a pseudo-terminal. Prints the device path it serves on
// its first line, then serves until it is ended or its standard input closes. With --link the
// lines "vanish" and "return" on standard input unplug the transmitter and plug it in again,
// each answered by a line "VANISHED" or "RETURNED". At the end each frame it took is written to
// standard output as "FRAME <address> <message>", followed by "MOST-UNANSWERED <n>": the most
// frames that were ever waiting for their answer at once. With --tell each frame is also told as
// it is taken, in a line "TOOK <address> <message>".

#include "pager/PagerStation.h"
#include "pager/PtyPager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally::sim;

namespace {

// Standard input is watched for its end only when something can close it.
int stopDescriptor() {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0)
        return -1;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || ::isatty(STDIN_FILENO))
        return STDIN_FILENO;
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a simulated pager transmitter on a pseudo-terminal."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("answers"),
         QStringLiteral("How the frames are answered, in order, joined by commas: ok, lost, "
                        "split, lower or late; later frames get ok."),
         QStringLiteral("list")},
        {QStringLiteral("late-ms"),
         QStringLiteral("How long a late answer is held back after its frame (default 1000)."),
         QStringLiteral("ms")},
        {QStringLiteral("tell"), QStringLiteral("Tell each frame as it is taken.")},
        {QStringLiteral("link"),
         QStringLiteral("Serve the transmitter also under this name (a symbolic link that goes "
                        "away while it is unplugged)."),
         QStringLiteral("path")},
    });
    parser.process(app);
    try {
        PagerStation station;
        std::vector<Answer> answers;
        for (const QString& answer :
             parser.value(QStringLiteral("answers")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            answers.push_back(ParseAnswer(answer.trimmed()));
        station.script(std::move(answers));
        bool ok = true;
        const int lateMs = parser.isSet(QStringLiteral("late-ms"))
                               ? parser.value(QStringLiteral("late-ms")).toInt(&ok)
                               : 1000;
        if (!ok || lateMs < 0)
            throw std::invalid_argument("--late-ms needs a number of milliseconds");
        PtyPager line(station, lateMs, parser.value(QStringLiteral("link")));
        std::printf("%s\n", line.devicePath().toLocal8Bit().constData());
        std::fflush(stdout);
        if (parser.isSet(QStringLiteral("tell")))
            line.tellFrames(STDOUT_FILENO);
        line.serve(stopDescriptor(), STDOUT_FILENO);
        for (const PagerFrame& frame : station.frames())
            std::printf("FRAME %s %s\n", frame.address.constData(), frame.message.constData());
        std::printf("MOST-UNANSWERED %d\n", station.mostUnanswered());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tm-pagersim: %s\n", error.what());
        return 2;
    }
    return 0;
}
