// tm-appsim: the app-server stand-in as a program, for the run script and for trying the
// program against a server that misbehaves. Serves HTTPS on 127.0.0.1 with the given
// certificate and key, accepts every request unless told otherwise, prints its end point and
// runs until it is ended; with --log it writes down each request it received.
#include "appserver/AppServerStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <cstdio>

// Sets up the server in full before it prints the end point, so a script that waits for that line
// finds the log and the scripted answers in place. The exit status is 2 for a command line that
// does not fit and 1 when the server or its log cannot be set up.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("App-server stand-in on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("Certificate (PEM)."),
                                  QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Private key (PEM)."),
                                 QStringLiteral("file"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (0: any free)."),
                                  QStringLiteral("number"), QStringLiteral("0"));
    const QCommandLineOption refuse(QStringLiteral("refuse"),
                                    QStringLiteral("Refuse this operation with a server text."),
                                    QStringLiteral("operation"));
    const QCommandLineOption fault(
        QStringLiteral("fault"),
        QStringLiteral("Answer this operation so: OPERATION:KIND[:DELAY-MS], KIND one of accept, "
                       "refuse, slow (accept after the delay, 30000 ms unless given), silent, "
                       "drop (close without answering), huge (announce 1 GiB), huge-streamed "
                       "(stream 1 GiB without a length), chunk-overflow (a chunk announcing "
                       "2^63 - 1 bytes, then 1 GiB of it), http-error, not-json."),
        QStringLiteral("spec"));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QStringLiteral("Append a line to this file for each request: the operation and the body, "
                       "the password replaced by \"***\"."),
        QStringLiteral("file"));
    parser.addOptions({cert, key, port, refuse, fault, log});
    // A request for help or an unknown option ends the program inside this call, so the code below
    // sees only command lines that parsed.
    parser.process(app);
    if (!parser.isSet(cert) || !parser.isSet(key)) {
        std::fprintf(stderr, "tm-appsim: --cert and --key are required\n");
        return 2;
    }
    try {
        // The server lives as long as this block: it goes on answering while the event loop below
        // runs and is destroyed when the loop ends or an early return leaves the block.
        tally::sim::AppServerStandIn server(parser.value(cert), parser.value(key),
                                            quint16(parser.value(port).toUInt()));
        if (parser.isSet(log))
            server.logTo(parser.value(log));
        // The option may be given several times, once for each operation. Refusals are scripted
        // before faults, so for an operation named by both options the fault's answer is the one
        // that holds.
        for (const QString& operation : parser.values(refuse))
            server.script(operation, tally::sim::ScriptedReply::refuse(
                                         {QStringLiteral("Refused by the stand-in")}));
        using Kind = tally::sim::ScriptedReply::Kind;
        // "slow" is the same kind as "accept"; the two differ only in the delay used when the spec
        // gives none.
        const QHash<QString, Kind> kinds{{QStringLiteral("accept"), Kind::Accept},
                                         {QStringLiteral("refuse"), Kind::Refuse},
                                         {QStringLiteral("slow"), Kind::Accept},
                                         {QStringLiteral("silent"), Kind::Silent},
                                         {QStringLiteral("drop"), Kind::Drop},
                                         {QStringLiteral("huge"), Kind::HugeAnnounced},
                                         {QStringLiteral("huge-streamed"), Kind::HugeStreamed},
                                         {QStringLiteral("chunk-overflow"), Kind::ChunkOverflow},
                                         {QStringLiteral("http-error"), Kind::HttpError},
                                         {QStringLiteral("not-json"), Kind::NotJson}};
        for (const QString& spec : parser.values(fault)) {
            const QStringList parts = spec.split(QLatin1Char(':'));
            bool delayOk = true;
            // "op:slow" waits 30000 ms, "op:slow:500" waits 500 and "op:drop" waits 0. value(1)
            // gives an empty string for a spec without a colon, where at(1) would be out of range,
            // so such a spec gets as far as the check below.
            const int delay = parts.size() > 2 ? parts.at(2).toInt(&delayOk)
                              : parts.value(1) == QLatin1String("slow") ? 30000
                                                                        : 0;
            // The count of parts is tested first, so at(1) is reached only when it exists. A third
            // part that is empty or no number clears delayOk: "op:slow:" is rejected and does not
            // fall back to 30000.
            if (parts.size() < 2 || parts.size() > 3 || !kinds.contains(parts.at(1)) ||
                !delayOk || delay < 0) {
                std::fprintf(stderr, "tm-appsim: --fault %s is not OPERATION:KIND[:DELAY-MS]\n",
                             qPrintable(spec));
                return 2;
            }
            tally::sim::ScriptedReply reply = tally::sim::ScriptedReply::of(kinds.value(parts.at(1)), delay);
            // The reply built by `of` has no error texts, so a refusal gets the same text here
            // that --refuse gives.
            if (reply.kind == Kind::Refuse)
                reply.errors = QStringList{QStringLiteral("Refused by the stand-in")};
            server.script(parts.at(0), reply);
        }
        std::printf("%s\n", qPrintable(server.endPoint()));
        // Output to a pipe is buffered, and exec does not return while the server runs; without
        // the flush a script reading the end point could wait for it forever.
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tm-appsim: %s\n", error.what());
        return 1;
    }
}
