/*
 * Sets up an in-process base station for the link tests and runs the recovery against it with the
 * reset confirmed. useStation keeps the global link state, the station and the installed port in
 * step, so commands sent through the program's port reach the simulator directly. Faults are
 * hooked into the station's command table, and the bytes written and the log lines can be read
 * back for checking. Prompts pass through a service that answers the reset verification itself and
 * leaves the rest to the harness.
 */
#include "LinkFixture.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "support/TestHarness.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

using namespace tally;

PromptResult ResetConfirmingPrompts::message(const MessageRequest& request) {
    return tmtest::prompts().message(request);
}

// The answer is the run of digits that ends the prompt: "... 4711" gives "4711". A prompt without
// digits at its end gives an empty text, not a cancelled input. `asked` keeps the latest request.
std::optional<QString> ResetConfirmingPrompts::input(const InputRequest& request) {
    asked = request;
    if (!m_wrong.isEmpty())
        return m_wrong;
    return QRegularExpression(QStringLiteral("(\\d+)$")).match(request.prompt).captured(1);
}

QString ResetConfirmingPrompts::openFile(const FileRequest& request) {
    return tmtest::prompts().openFile(request);
}

QString ResetConfirmingPrompts::saveFile(const FileRequest& request) {
    return tmtest::prompts().saveFile(request);
}

// `text` is held by reference and filled when the report shows, so it must still exist then.
void closeReportWhenShown(QString& text) {
    tmtest::whenModalShown([&text](QWidget* report) {
        text = report->findChild<QPlainTextEdit*>(QStringLiteral("txtResult"))->toPlainText();
        report->close();
    });
}

RecoveryOutcome recoverConfirmed() {
    ResetConfirmingPrompts confirming;
    const PromptService::ScopedInstall installed(confirming);
    // The service installed above forwards messages to the harness, so the Yes has to be scripted
    // there.
    tmtest::prompts().answerMessage(PromptResult::Yes);
    // Counts the results as they are told, and whether the sending was told to end.
    struct Progress final : RecoveryProgress {
        void sendingStarted(int total) override { started = total; }
        void sendingResult(int number, int total) override {
            // Results are numbered from 1 without gaps or repeats.
            EXPECT_EQ(number, ++told);
            EXPECT_EQ(total, started);
        }
        void sendingEnded() override { ended = true; }
        // -1 means that no sending started, which a start with 0 results must not be confused
        // with.
        int started = -1;
        int told = 0;
        bool ended = false;
    } progress;
    const RecoveryOutcome outcome = ServerRecovery(progress);
    EXPECT_EQ(progress.ended, progress.started >= 0); // what starts the sending also ends it
    if (!outcome.reset) {
        EXPECT_EQ(progress.started, -1);
    }
    // Only a failure to load the tables served here ends a reset run before the sending starts.
    if (outcome.completed || progress.started >= 0) {
        EXPECT_EQ(progress.started, outcome.results);
    }
    if (outcome.completed)
        EXPECT_EQ(progress.told, outcome.results);
    else
        EXPECT_LE(progress.told, outcome.results);
    return outcome;
}

void LinkTest::useStation(sim::StationOptions options) {
    StationLink.PacketMode = options.packetProtocol ? 1 : 0;
    StationLink.ServerFirmwareText = options.firmware;
    StationLink.ServerProtocolLevel = options.protocolLevel < 0 ? 0 : options.protocolLevel;
    // The port refers to the station, so it goes before the station is replaced. The link state
    // above is set first because the options are moved from below.
    m_port.reset();
    m_station = std::make_unique<sim::BaseStation>(std::move(options));
    m_port = std::make_unique<sim::StationPort>(*m_station);
    m_port->open();
    LinkPorts::installServer(m_port.get());
}

// Unlike ByteStationOptions, this keeps the default firmware and protocol level.
void LinkTest::useByteProtocol() {
    sim::StationOptions options;
    options.packetProtocol = false;
    options.versionByte = 0x10;
    useStation(options);
}

sim::StationOptions LinkTest::ByteStationOptions() {
    sim::StationOptions options;
    options.packetProtocol = false;
    options.firmware = QStringLiteral("1.0");
    options.protocolLevel = -1;
    options.versionByte = 0x10;
    options.communicationVersion = 0x10;
    return options;
}

void LinkTest::injectAfterCommand(uint8_t code, int nth, sim::Fault fault) {
    // A copy of the current handler, taken before it is replaced. With nth = 2 the first call runs
    // as usual, the second runs and then injects, and later ones no longer match.
    const sim::BaseStation::Command standard = station().command(code);
    station().setCommand(
        code, [standard, nth, fault, count = 0](sim::BaseStation& s, const Bytes& command) mutable {
            const sim::Reply reply = standard(s, command);
            if (++count == nth)
                s.inject(fault);
            return reply;
        });
}

std::vector<Bytes> LinkTest::writes() const {
    std::vector<Bytes> all;
    for (const QByteArray& write : m_port->writes())
        all.emplace_back(write.begin(), write.end());
    return all;
}

QStringList LinkTest::logLines(const QString& fileName) {
    // Composing an empty message gives the bare prefix. A line that does not start with it is
    // returned whole.
    const QString prefix = ComposeLogLine(QLatin1Char('\\') + fileName, QString());
    QStringList lines = tmtest::readTextFile(GetLogFileLocation() + QLatin1Char('/') + fileName)
                            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (QString& line : lines) {
        if (line.startsWith(prefix))
            line.remove(0, prefix.size());
    }
    return lines;
}
