// tm-appsim: the app-server stand-in as a program, for the run script. Serves HTTPS on
// 127.0.0.1 with the given certificate and key, accepts every request, prints its end point
// and runs until it is ended.
#include "appserver/AppServerStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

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
    parser.addOptions({cert, key, port, refuse});
    parser.process(app);
    if (!parser.isSet(cert) || !parser.isSet(key)) {
        std::fprintf(stderr, "tm-appsim: --cert and --key are required\n");
        return 2;
    }
    try {
        tally::sim::AppServerStandIn server(parser.value(cert), parser.value(key),
                                            quint16(parser.value(port).toUInt()));
        for (const QString& operation : parser.values(refuse))
            server.script(operation, tally::sim::ScriptedReply::refuse(
                                         {QStringLiteral("Refused by the stand-in")}));
        std::printf("%s\n", qPrintable(server.endPoint()));
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tm-appsim: %s\n", error.what());
        return 1;
    }
}
