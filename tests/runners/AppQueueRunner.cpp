// tm-appqueue-runner: the app upload queue of a session as the program keeps it, in a process of
// its own, for the kill tests. Opens the session database, makes the queue with the session's
// upload store as the program does at the open (taking up what an earlier process left, the
// results stored but never queued and what a killed read pass collected), queues the given results,
// works the queue off once against the app server of the settings, and prints "pending N" (N: 1
// while entries wait, else 0). With --hold it then prints "held" and waits to be killed. With
// --store N it instead stores N results of section 1, table 1, round 1, boards 1 to N, as a read
// pass does, prints "stored" and waits to be killed before anything else happens, as a pass killed
// before its end.
//
//   tm-appqueue-runner SESSION [--add GUID=ID,ID,...]... [--hold | --store N]
//
// Exit codes: 0 done; 2 bad arguments or the session cannot be opened.

#include "../appserver/UploadServicesStub.h"
#include "appserver/AppServerConnection.h"
#include "appserver/AppUploadStore.h"
#include "appserver/BoardResultItems.h"
#include "appserver/PassUploads.h"
#include "appserver/ProcessExternalUpdates.h"
#include "appserver/SessionAppUploadServices.h"
#include "appserver/UploadNewSessionToAppServer.h"
#include "appserver/basAppServerCommunicator.h"
#include "appserver/cAppUploadQueue.h"
#include "database/SessionHandle.h"
#include "database/SessionOpenHooks.h"
#include "platform/Error.h"
#include "session/ReceivedResults.h"
#include "session/SectionTable.h"
#include "session/provisioning/ProvisioningServices.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

using namespace tally;

namespace {

// The status services the queue's uploads need; the queue shows nothing.
class NoStatus final : public tmtest::UploadServicesStub {
public:
    using UploadServicesStub::UploadServicesStub;
    void updateStatus(bool, const QString&, const QString&, bool) override {}
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption add(QStringLiteral("add"), QStringLiteral("Queue results."),
                                 QStringLiteral("GUID=IDS"));
    const QCommandLineOption hold(QStringLiteral("hold"), QStringLiteral("Wait to be killed."));
    const QCommandLineOption store(QStringLiteral("store"),
                                   QStringLiteral("Store results, then wait to be killed."),
                                   QStringLiteral("N"));
    parser.addOptions({add, hold, store});
    parser.addPositionalArgument(QStringLiteral("session"), QStringLiteral("Session database."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        return 2;
    try {
        OpenSession.SessionDatabase = db::Database::open(parser.positionalArguments().at(0));
        OpenSession.SessionOpen = true;
        SessionOpenHooks hooks;
        InstallProvisioningServices(hooks); // the section table's app flags
        LoadSectionTable();
    } catch (const TmError& error) {
        std::fprintf(stderr, "tm-appqueue-runner: %s\n", qPrintable(error.description()));
        return 2;
    }
    basAppServerCommunicator communicator;
    const auto noLowestBoard = [] { return int16_t(0); };
    NoStatus status(communicator, noLowestBoard);
    AppSessionUpload deals(communicator, status, noLowestBoard);
    BoardResultsUpload results(communicator, status);
    cAppUploadQueue queue(communicator, deals, results, SettingsConnector(communicator),
                          OpenSessionUploadStore());
    QueueUnqueuedResults(queue);
    QueueCollectedPassItems(queue);
    if (parser.isSet(store)) {
        for (int board = 1; board <= parser.value(store).toInt(); ++board) {
            ReceivedResult result;
            result.Section = SectionId{1};
            result.Table = 1;
            result.Round = 1;
            result.Board = int16_t(board);
            result.PairNS = 1;
            result.PairEW = 1;
            result.Contract = QStringLiteral("4 S");
            result.Result = QStringLiteral("=");
            result.Declarer = 1;
            result.Direction = QStringLiteral("N");
            result.DateLog = QDate::currentDate();
            result.TimeLog = QTime::currentTime();
            StoreReceivedResult(result);
        }
        std::printf("stored\n");
        std::fflush(stdout);
        return app.exec();
    }
    for (const QString& entry : parser.values(add)) {
        const QStringList parts = entry.split(QLatin1Char('='));
        if (parts.size() != 2)
            return 2;
        queue.AddScoreCollectionToQueue(parts.at(1).split(QLatin1Char(',')), parts.at(0));
    }
    queue.InitiateProcess(false);
    std::printf("pending %d\n", queue.QueuePending() ? 1 : 0);
    if (parser.isSet(hold)) {
        std::printf("held\n");
        std::fflush(stdout);
        return app.exec();
    }
    return 0;
}
