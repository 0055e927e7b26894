// Finding the base station from the main window: what is refused, what the window shows, the
// menus, the timers and the program log; a simulated base station answers in-process.

#include "ShellFixture.h"

#include "LaptopScreen.h"
#include "LogLines.h"
#include "ShellFakes.h"

#include "admin/ChannelSelectionDialog.h"
#include "admin/FirmwareUpdateTm2Dialog.h"
#include "admin/RegionSelectionDialog.h"
#include "admin/ShowTablesWindow.h"
#include "admin/SynchronizeDialog.h"
#include "admin/TerminalFirmwareDialog.h"
#include "admin/TerminalReadDialog.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "link/WireEncodings.h"
#include "options/OptionsGeneral.h"
#include "options/frmOptionsTallymaker.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "platform/SettingsStore.h"
#include "session/LiveSessionState.h"
#include "shell/AboutWindow.h"
#include "shell/MainLoop.h"
#include "shell/MainWindowTexts.h"
#include "shell/ServerDetection.h"
#include "shell/SessionWork.h"
#include "shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

using namespace tally;
using namespace tmtest;

namespace {

sim::StationOptions byteStation(const QString& firmware) {
    sim::StationOptions options;
    options.packetProtocol = false;
    options.firmware = firmware;
    options.protocolLevel = -1;
    options.versionByte = 0x10;
    options.communicationVersion = 0x10;
    return options;
}

sim::StationOptions packetStation(const QString& firmware, int level = 5) {
    sim::StationOptions options;
    options.firmware = firmware;
    options.protocolLevel = level;
    return options;
}

class Detection : public ShellTest {
protected:
    Detection() {
        AddServerInformationRows(window);
        window.detection().timing = {0, 0, 10};
    }
    void useStation(sim::StationOptions options, bool usb) {
        m_line.reset();
        m_line = std::make_unique<StationOnPort>(std::move(options), usb);
    }
    StationOnPort& line() { return *m_line; }
    void detect() { window.detection().DetectServer(false); }

    QStringList rows() const {
        QStringList values;
        for (int row = 0; row < 9; ++row)
            values << c.lvwWTCPInfo->topLevelItem(row)->text(1);
        return values;
    }
    QAction* item(const char* group, int index) const {
        return window.menuItem(QLatin1String(group), index);
    }
    int firmwareRequests() const { return m_line->executedCodes().count(0); }

    ShellFakes fakes{window.services()};
    MainLoop& loop = window.loop();

private:
    std::unique_ptr<StationOnPort> m_line;
};

TEST_F(Detection, AUsbBaseStationIsConnectedAndShown) {
    useStation(packetStation("1.2.7"), true);
    detect();
    ASSERT_TRUE(ProgramStatus.ServerConnected);
    EXPECT_EQ(StationLink.PacketMode, 1);
    EXPECT_EQ(StationLink.ServerProtocolLevel, 5);
    EXPECT_EQ(rows(), QStringList({"Connected", "Tallymaker II", "USB", "1.1", "1.2.7", "1.1",
                                   "AC mains adaptor", "5", "Europe"}));
    QTreeWidgetItem* state = c.lvwWTCPInfo->topLevelItem(0);
    EXPECT_EQ(state->data(0, kItemTagRole).toString(), "2410");
    EXPECT_FALSE(state->font(1).bold());
    EXPECT_TRUE(item("mnuMain", 2)->isEnabled());
    for (const int index : {3, 4, 5, 6})
        EXPECT_TRUE(item("mnuSession", index)->isEnabled()) << index;
    EXPECT_TRUE(item("mnuSession", 6)->isVisible());
    EXPECT_TRUE(item("mnuServer", 2)->isVisible());
    EXPECT_TRUE(item("mnuPopUpItem", 3)->isEnabled());
    EXPECT_TRUE(item("mnuTallymaker", 3)->isVisible());
    EXPECT_FALSE(item("mnuSession", 9)->isVisible()); // no cable terminal with this model
    EXPECT_TRUE(item("mnuSession", 11)->isVisible());
    EXPECT_TRUE(loop.communicationTimer().isActive());
    EXPECT_EQ(loop.communicationTimer().interval(), 500);
    EXPECT_FALSE(loop.detectionTimer().isActive());
    EXPECT_EQ(logLines("/TMProLog.log"),
              QStringList({"Server found at port /dev/tm-station (USB), HW=1.1, FW=1.2.7, C=1.1, "
                           "channel=5, region=Europe, batteries=AC mains adaptor"}));
    EXPECT_EQ(GetLastUsedServerType(), 4);
    EXPECT_EQ(fakes.calls, QStringList({"setServerReadStatus(2)"}));
}

TEST_F(Detection, TheAdministrationDialogsReadAndRenewTheChannelAndRegionShown) {
    ServerInformationRows shown(window);
    const ServerInformationView::ScopedInstall viewInstalled(shown);
    const ServerRadioTexts::ScopedInstall textsInstalled(shown);
    useStation(packetStation("1.2.7"), true);
    detect();
    EXPECT_EQ(ServerRadioTexts::current().channelText(), "5");
    EXPECT_EQ(ServerRadioTexts::current().regionText(), "Europe");
    ServerInformationView::current().showRegion(2);
    ServerInformationView::current().showChannel("0");
    EXPECT_EQ(rows().mid(7), QStringList({"0", "North America"}));
    // A change of language names the region in the new one.
    ProgramStatus.CurrentLanguage = German;
    LocalizeMainForm(window);
    EXPECT_EQ(rows().last(), GetText(601));
    EXPECT_NE(GetText(601), "North America");
}

TEST_F(Detection, ASerialBaseStationOfTheFirstModel) {
    useStation(byteStation("1.1"), false);
    detect();
    ASSERT_TRUE(ProgramStatus.ServerConnected);
    EXPECT_EQ(StationLink.PacketMode, 0);
    EXPECT_EQ(rows()[1], "Tallymaker Pro");
    EXPECT_EQ(rows()[2], "Serial port /dev/tm-station");
    EXPECT_FALSE(item("mnuSession", 6)->isVisible());
    EXPECT_FALSE(item("mnuServer", 2)->isVisible());
    EXPECT_FALSE(item("mnuTallymaker", 3)->isVisible());
    EXPECT_FALSE(item("mnuTallymaker", 2)->isVisible());
    EXPECT_FALSE(item("mnuSession", 11)->isVisible());
    EXPECT_TRUE(item("mnuSession", 9)->isVisible());
    EXPECT_TRUE(logLines("/TMProLog.log")
                    .last()
                    .startsWith("Server found at port /dev/tm-station, HW=1.0"));
    EXPECT_EQ(SettingsStore::get(kSettingsApp, "Startup", "DonglePort"), "/dev/tm-station");
}

TEST_F(Detection, FirmwareOneDotZeroIsRefusedWithOneWarningPerRun) {
    useStation(byteStation("1.0"), false);
    prompts().answerMessage(PromptResult::Ok);
    detect();
    detect();
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_TRUE(prompts().messages()[0].text.startsWith("This server has firmware version 1.0."));
    EXPECT_FALSE(ProgramStatus.ServerConnected);
    EXPECT_EQ(rows()[0], "Not connected");
    EXPECT_TRUE(c.lvwWTCPInfo->topLevelItem(0)->font(1).bold());
    EXPECT_EQ(c.lvwWTCPInfo->topLevelItem(0)->foreground(1).color(), QColor(255, 0, 0));
    EXPECT_TRUE(loop.detectionTimer().isActive());
    EXPECT_FALSE(loop.communicationTimer().isActive());
    EXPECT_EQ(fakes.calls, QStringList()); // the read status is not touched
}

TEST_F(Detection, CorruptFirmwareEndsTheProgram) {
    useStation(packetStation("1.2.7"), true);
    line().station().setCommand(0, [](sim::BaseStation&, const Bytes&) {
        return sim::Reply{ResponseCode::CorruptFirmware, {}};
    });
    prompts().answerMessage(PromptResult::Ok); // the firmware could not be read
    prompts().answerMessage(PromptResult::Ok);
    EXPECT_THROW(detect(), ProgramEnded);
    ASSERT_EQ(prompts().messages().size(), 2u);
    EXPECT_TRUE(prompts().messages()[1].text.startsWith("Server contains corrupt firmware"));
    EXPECT_EQ(prompts().messages()[1].icon, PromptIcon::Critical);
    EXPECT_FALSE(ProgramStatus.ServerConnected);
}

TEST_F(Detection, ANewerProtocolLevelEndsTheProgram) {
    useStation(packetStation("1.2.7", 6), true);
    prompts().answerMessage(PromptResult::Ok);
    EXPECT_THROW(detect(), ProgramEnded);
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages()[0].text,
              "The connected Tallymaker II server requires a newer version of Tallymaker Control "
              "Software. Please update your version of Tallymaker Control Software.\r"
              "The latest version can be downloaded from the Tallymaker website.\r\r"
              "This program will now exit.");
    EXPECT_FALSE(ProgramStatus.ServerConnected);
}

TEST_F(Detection, ARecorderNeedsFirmwareOneDotTwoDotOne) {
    useStation(packetStation("c1.1", -1), true);
    prompts().answerMessage(PromptResult::Ok);
    detect();
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_TRUE(prompts().messages()[0].text.startsWith(
        "This version of Tallymaker Control requires at least version 1.2.1"));
    EXPECT_FALSE(ProgramStatus.ServerConnected);

    useStation(packetStation("c1.2.1"), true);
    detect();
    ASSERT_TRUE(ProgramStatus.ServerConnected);
    EXPECT_EQ(rows()[1], "Recorder");
    EXPECT_EQ(loop.communicationTimer().interval(), 250);
    EXPECT_TRUE(item("mnuServer", 2)->isVisible());
    EXPECT_TRUE(item("mnuSession", 6)->isVisible());
}

// The region dialog of the administration: sets a region on the given showing, or leaves
// without one.
class ScriptedRegionDialog final : public RegionSelectionDialog {
public:
    bool show() override {
        ++shown;
        if (shown == setOn)
            ChannelRegionCommand(false, 200, 3);
        if (leave)
            ProgramStatus.ProgramEnding = true;
        return true;
    }
    int shown = 0;
    int setOn = 0;
    bool leave = false;
};

TEST_F(Detection, TheRegionIsAskedForUntilOneIsSet) {
    sim::StationOptions options = packetStation("1.2.7");
    options.region = 0;
    useStation(options, true);
    ScriptedRegionDialog dialog;
    dialog.setOn = 2;
    const RegionSelectionDialog::ScopedInstall installed(dialog);
    detect();
    EXPECT_EQ(dialog.shown, 2);
    EXPECT_EQ(rows()[7], "8");
    EXPECT_EQ(rows()[8], "Australia and New Zealand");
}

TEST_F(Detection, ARegionDialogLeftWithoutARegionEndsTheProgram) {
    sim::StationOptions options = packetStation("1.2.7");
    options.region = 0;
    useStation(options, true);
    ScriptedRegionDialog dialog;
    dialog.leave = true;
    const RegionSelectionDialog::ScopedInstall installed(dialog);
    EXPECT_THROW(detect(), ProgramEnded);
    EXPECT_EQ(dialog.shown, 1);
}

TEST_F(Detection, TheConcurrentInstanceSearchesTheSerialPortsOnly) {
    ProgramStatus.ConcurrentInstanceMode = true;
    // The only base station is on USB: the first instance's, which it neither finds nor resets.
    useStation(packetStation("1.2.7"), true);
    detect();
    EXPECT_FALSE(ProgramStatus.ServerConnected);
    EXPECT_EQ(line().executedCodes(), QList<int>());
    EXPECT_EQ(rows()[0], "Not connected");

    useStation(packetStation("1.2.7"), false);
    detect();
    ASSERT_TRUE(ProgramStatus.ServerConnected);
    EXPECT_FALSE(SettingsStore::contains(kSettingsApp, "Startup", "USBPort"));
    EXPECT_EQ(SettingsStore::get(kSettingsApp, "Startup", "DonglePort"), "/dev/tm-station");
    // Raised by the communication version of the serial search.
    EXPECT_EQ(StationLink.PacketMode, 1);
}

TEST_F(Detection, UploadHandRecordsIsEnabledAgainWhenTheBaseStationIsBack) {
    useStation(packetStation("1.2.7"), true);
    detect();
    window.detection().SetServerDisconnected();
    EXPECT_FALSE(item("mnuSession", 6)->isEnabled());
    EXPECT_FALSE(item("mnuMain", 2)->isEnabled());
    EXPECT_TRUE(item("mnuTallymaker", 3)->isVisible()); // the last one was of the second model
    EXPECT_FALSE(item("mnuTallymaker", 3)->isEnabled());
    EXPECT_EQ(rows().mid(1), QStringList(8, QString()));
    detect();
    EXPECT_TRUE(item("mnuSession", 6)->isVisible());
    EXPECT_TRUE(item("mnuSession", 6)->isEnabled());
}

TEST_F(Detection, ReadingResumesAfterAReconnectionOnlyIntoAnOpenSession) {
    useStation(packetStation("1.2.7"), true);
    RunningSession.ResumeRetrievalAfterReconnect = true;
    detect();
    EXPECT_EQ(fakes.calls, QStringList({"setServerReadStatus(2)"}));
    EXPECT_TRUE(RunningSession.ResumeRetrievalAfterReconnect);

    openSession(SessionBuilder().mitchell(1).client(computer()));
    fakes.calls.clear();
    detect();
    EXPECT_EQ(fakes.calls, QStringList({"setServerReadStatus(1)"}));
    EXPECT_FALSE(RunningSession.ResumeRetrievalAfterReconnect);
}

TEST_F(Detection, NothingFoundLeavesTheWindowDisconnected) {
    useStation(packetStation("1.2.7"), true);
    {
        const ScopedEnvironment none("TALLYMAKER_EXTRA_PORTS", "");
        detect();
    }
    EXPECT_FALSE(ProgramStatus.ServerConnected);
    EXPECT_EQ(rows()[0], "Not connected");
    EXPECT_TRUE(loop.detectionTimer().isActive());
    EXPECT_EQ(fakes.calls, QStringList({"setServerReadStatus(2)"}));

    // The user closes the program while it searches: the search gives up and changes nothing.
    loop.detectionTimer().stop();
    fakes.calls.clear();
    ProgramStatus.ProgramEnding = true;
    detect();
    EXPECT_FALSE(loop.detectionTimer().isActive());
    EXPECT_EQ(fakes.calls, QStringList());
}

TEST_F(Detection, ASearchAskedForDuringASearchDoesNothing) {
    useStation(packetStation("1.2.7"), true);
    bool nestedAsked = false;
    // Runs while the search lets window messages through.
    QTimer::singleShot(0, &testScope(), [&] {
        nestedAsked = true;
        detect();
    });
    detect();
    EXPECT_TRUE(nestedAsked);
    EXPECT_EQ(firmwareRequests(), 2); // the identification and the log line, once
    EXPECT_FALSE(ShellStatus.DetectionRunning);
}

} // namespace

// A serial base station lost in the middle of reading: its port message waits for nobody, the
// loop searches again, and once the station is back reading goes on by itself, as with a USB
// one, though the message was never answered.
TEST_F(Detection, ASerialStationLostWhileReadingIsReadAgainOnceFoundWithoutAClick) {
    ReadPassIntake intake;
    const ScopedService intakeSet(window.services().intake, intake);
    UnansweredBoxes boxes;
    useStation(byteStation("1.1"), false);
    openSession(SessionBuilder().mitchell(2).client(computer()));
    detect();
    ASSERT_TRUE(ProgramStatus.ServerConnected);
    ASSERT_EQ(StationLink.PacketMode, 0);
    loop.timServerCommunication_Timer(); // housekeeping
    loop.timServerCommunication_Timer(); // reading switched on, a pass over the empty queue
    ASSERT_TRUE(intake.retrievalActive());

    line().station().inject({sim::FaultKind::PortGone, 1});
    loop.timServerCommunication_Timer(); // the keep-alive is not answered: searched at once
    loop.timServerCommunication_Timer();
    EXPECT_FALSE(ProgramStatus.ServerConnected);
    EXPECT_TRUE(RunningSession.ResumeRetrievalAfterReconnect);
    EXPECT_TRUE(loop.detectionTimer().isActive());
    // The port's message, unanswered.
    EXPECT_TRUE(boxes.open.join('|').contains(
        "There is a problem reading from or writing data to the serial port."))
        << boxes.open.join('|').toStdString();
    EXPECT_FALSE(ShellStatus.TimerBusy);

    useStation(byteStation("1.1"), false);   // the station is back
    line().station().queueRecord({4, 0x81}); // table 1 of section A logs off
    loop.timDetectServer_Timer();
    ASSERT_TRUE(ProgramStatus.ServerConnected);
    EXPECT_TRUE(intake.retrievalActive());
    EXPECT_FALSE(RunningSession.ResumeRetrievalAfterReconnect);
    for (int tick = 0; tick < 4; ++tick)
        loop.timServerCommunication_Timer();
    EXPECT_TRUE(line().station().records().empty());
    EXPECT_EQ(OpenSession.SessionDatabase
                  .lookup(R"(SELECT "LogOnOff" FROM "Tables" WHERE "Section"=1 AND "Table"=1)")
                  .toInt16(),
              2);
}

namespace {

// The records of a Mitchell session of section A in the byte protocol, as its terminals send
// them: every table logs on, then a result of every board it plays.
QStringList byteRecords(int tables, int boardsPerRound) {
    QStringList lines;
    for (int table = 1; table <= tables; ++table)
        lines << QStringLiteral("4,%1").arg(table);
    for (const RoundRow& row : MitchellMovement(tables, boardsPerRound)) {
        const PairBytes pairs = SplitHighParts(row.nsPair, row.ewPair, WireProtocol::Byte);
        for (int board = row.lowBoard; board <= row.highBoard; ++board)
            lines << QStringLiteral("4,%1,%2,%3,%4,%5,%6,28,16")
                         .arg(row.table)
                         .arg(row.round)
                         .arg(board)
                         .arg(pairs.nsLow)
                         .arg(pairs.ewLow)
                         .arg(pairs.shared);
    }
    return lines;
}

// The next line a process writes, waiting for it up to 30 s.
QString nextLine(QProcess& process) {
    while (!process.canReadLine() && process.waitForReadyRead(30000)) {
    }
    return QString::fromLocal8Bit(process.readLine()).trimmed();
}

// Boxes that nothing waits for, shown as a display shows them (on the offscreen platform the
// program writes them to standard error instead): windows that are not modal and stay open
// until somebody answers.
class ShownModelessBoxes final : public PostedMessages {
public:
    void postAbout(const QString&, const MessageRequest& request,
                   const std::function<void(PromptResult)>&) override {
        auto* box = new QMessageBox(QMessageBox::Critical, "Tallymaker Control", request.text);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    }
    void withdraw(const QString& text) override {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->text() == text)
                box->close();
    }
};

// The texts of the message boxes on the screen.
QStringList boxesShown() {
    QStringList texts;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            texts << box->text();
    return texts;
}

} // namespace

// The simulated base station of the byte protocol as a process of its own on a pseudo-terminal,
// found under a fixed name, goes away in the middle of a read pass and comes back: the port's
// box stays on the screen unanswered, and yet the search finds the base station again, reading
// goes on by itself and every result is stored once. The box, no longer true, is closed then.
TEST_F(Detection, AByteStationThatGoesAwayMidPassIsReadOnByItselfThoughItsBoxIsOpen) {
    // The program's own boxes, which are windows that nothing waits for.
    const PromptService::ScopedInstall prompts(PromptService::fallback());
    ShownModelessBoxes shownBoxes;
    const PostedMessages::ScopedInstall boxes(shownBoxes);
    ReadPassIntake intake;
    const ScopedService intakeSet(window.services().intake, intake);
    openSession(SessionBuilder().mitchell(3, 2).client(computer()));
    const int results = 3 * 3 * 2;
    const auto stored = [] {
        return OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "ReceivedData")")
            .toInt32();
    };

    const QString records = tempRoot() + "/records.txt";
    writeTextFile(records, byteRecords(3, 2).join('\n').toLatin1());
    const QString link = tempRoot() + "/basestation";
    QProcess station;
    // Gone after the three log-ons and three results have been acknowledged.
    station.start(
        QCoreApplication::applicationDirPath() + "/tm-basesim",
        {"--protocol", "byte", "--records", records, "--link", link, "--vanish-after-ack", "6"});
    ASSERT_EQ(nextLine(station), link) << station.readAllStandardError().toStdString();
    NoSystemPorts noSystemPorts;
    const SystemSerialDevices::ScopedInstall system(noSystemPorts);
    const ScopedEnvironment listed("TALLYMAKER_EXTRA_PORTS", link);

    detect();
    ASSERT_TRUE(ProgramStatus.ServerConnected) << logLines("/TMProLog.log").join('|').toStdString();
    ASSERT_EQ(StationLink.PacketMode, 0);
    loop.timServerCommunication_Timer(); // housekeeping
    loop.timServerCommunication_Timer(); // reading switched on: the pass meets the line gone
    ASSERT_EQ(nextLine(station), "VANISHED");
    EXPECT_EQ(stored(), 3);
    EXPECT_TRUE(boxesShown().join('|').contains("8021")) << boxesShown().join('|').toStdString();
    loop.timServerCommunication_Timer(); // the keep-alive is not answered: a search finds nothing
    EXPECT_FALSE(ProgramStatus.ServerConnected);
    EXPECT_TRUE(loop.detectionTimer().isActive());
    EXPECT_TRUE(logLines("/TMProLog.log").contains("Server disconnected"));

    station.write("return\n");
    ASSERT_EQ(nextLine(station), "RETURNED");
    loop.timDetectServer_Timer();
    ASSERT_TRUE(ProgramStatus.ServerConnected);
    EXPECT_TRUE(intake.retrievalActive());
    for (int tick = 0; tick < 20 && stored() < results; ++tick)
        loop.timServerCommunication_Timer();
    EXPECT_EQ(stored(), results);
    EXPECT_EQ(OpenSession.SessionDatabase
                  .lookup(R"(SELECT COUNT(*) FROM (SELECT DISTINCT "Table", "Round", "Board"
                                                   FROM "ReceivedData"))")
                  .toInt32(),
              results);
    EXPECT_TRUE(boxesShown().filter("8021").isEmpty()) << boxesShown().join('|').toStdString();

    for (QWidget* shown : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(shown))
            shown->close();
    LinkPorts::server().close();
    station.closeWriteChannel();
    EXPECT_TRUE(station.waitForFinished(30000));
}

// Without a display nobody sees the window's connection state: each loss of the base station is
// one line on standard error however long the search goes on, and each return one more, as the
// program log says them. A serial station's port that went away says so once a loss, before.
struct LossCase {
    const char* name;
    QStringList options; // of the simulator besides --link
    QString hardwareId;  // named with the port
    QString found;       // what the line of a return says after the port
    bool portLine;       // a line that the port can no longer be used comes first
};

void PrintTo(const LossCase& lossCase, std::ostream* out) {
    *out << lossCase.name;
}

class DetectionWithoutADisplay : public Detection, public testing::WithParamInterface<LossCase> {};

TEST_P(DetectionWithoutADisplay, EachLossAndReturnOfTheStationIsALine) {
    const LossCase& lossCase = GetParam();
    const PromptService::ScopedInstall prompts(PromptService::fallback());
    const QString link = tempRoot() + "/basestation";
    QProcess station;
    station.start(QCoreApplication::applicationDirPath() + "/tm-basesim",
                  QStringList{"--link", link} + lossCase.options);
    ASSERT_EQ(nextLine(station), link) << station.readAllStandardError().toStdString();
    NoSystemPorts noSystemPorts;
    const SystemSerialDevices::ScopedInstall system(noSystemPorts);
    const ScopedEnvironment listed("TALLYMAKER_EXTRA_PORTS", link + lossCase.hardwareId);
    const auto tell = [&station](const char* line, const char* answer) {
        station.write(QByteArray(line) + '\n');
        return nextLine(station) == answer;
    };

    testing::internal::CaptureStderr();
    QString said;
    {
        const auto collected = qScopeGuard(
            [&said] { said = QString::fromStdString(testing::internal::GetCapturedStderr()); });
        detect(); // found at the start: no return
        ASSERT_TRUE(ProgramStatus.ServerConnected);
        for (int loss = 0; loss < 2; ++loss) {
            SCOPED_TRACE(loss);
            ASSERT_TRUE(tell("vanish", "VANISHED"));
            // The housekeeping tick meets the keep-alive unanswered; a read tick may come first.
            for (int tick = 0; tick < 2 && ProgramStatus.ServerConnected; ++tick)
                loop.timServerCommunication_Timer();
            ASSERT_FALSE(ProgramStatus.ServerConnected);
            loop.timDetectServer_Timer(); // still gone
            loop.timDetectServer_Timer();
            ASSERT_TRUE(tell("return", "RETURNED"));
            loop.timDetectServer_Timer();
            ASSERT_TRUE(ProgramStatus.ServerConnected);
            loop.timServerCommunication_Timer(); // answered
        }
    }
    const int perLoss = lossCase.portLine ? 3 : 2;
    const QStringList lines = said.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 * perLoss) << said.toStdString();
    for (const int loss : {0, perLoss}) {
        if (lossCase.portLine) {
            EXPECT_TRUE(lines[loss].startsWith("tmpro: Error: 8021 Description: ") &&
                        lines[loss].contains("can no longer be used"))
                << lines[loss].toStdString();
        }
        EXPECT_EQ(lines[loss + perLoss - 2], "tmpro: Server disconnected");
        EXPECT_TRUE(lines[loss + perLoss - 1].startsWith("tmpro: Server found at port " + link +
                                                         lossCase.found))
            << lines[loss + perLoss - 1].toStdString();
    }
    const QStringList log = logLines("/TMProLog.log");
    EXPECT_EQ(log.filter("Server disconnected").size(), 2);
    EXPECT_EQ(log.filter("Server found at port").size(), 3);

    LinkPorts::server().close();
    station.closeWriteChannel();
    EXPECT_TRUE(station.waitForFinished(30000));
}

INSTANTIATE_TEST_SUITE_P(
    Stations, DetectionWithoutADisplay,
    testing::Values(LossCase{"Usb", {}, "=USB\\VID_04D8&PID_FE88", " (USB), HW=", false},
                    LossCase{"Serial", {"--protocol", "byte"}, "", ", HW=", true}),
    [](const testing::TestParamInfo<LossCase>& test) { return std::string(test.param.name); });

// The search for a lost base station waits while a window that works with the station itself is
// open, and only then: each of the administration's windows holds it, About and the options do
// not. Each window is opened while the station is there and stays open while it goes away.
TEST_F(Detection, TheStationsOwnWindowsHoldTheSearchAndNoOthers) {
    using Open = std::function<std::unique_ptr<QWidget>(QWidget*)>;
    const struct Case {
        const char* name;
        Open open;
        bool holds;
    } cases[] = {
        {"frmSynchronize", [](QWidget* owner) { return std::make_unique<frmSynchronize>(owner); },
         true},
        {"frmShowTables", [](QWidget* owner) { return std::make_unique<frmShowTables>(owner); },
         true},
        {"frmReadTmaker", [](QWidget* owner) { return std::make_unique<frmReadTmaker>(owner); },
         true},
        {"frmUpdateTmaker", [](QWidget* owner) { return std::make_unique<frmUpdateTmaker>(owner); },
         true},
        {"frmUpdateFirmwareTM2",
         [](QWidget* owner) { return std::make_unique<frmUpdateFirmwareTM2>(owner); }, true},
        {"frmRegionSelection",
         [](QWidget* owner) { return std::make_unique<frmRegionSelection>(owner); }, true},
        {"frmChannelSelection",
         [](QWidget* owner) { return std::make_unique<frmChannelSelection>(owner); }, true},
        {"frmAbout", [](QWidget* owner) { return std::make_unique<frmAbout>(owner); }, false},
        {"frmOptionsTallymaker",
         [](QWidget* owner) { return std::make_unique<frmOptionsTallymaker>(owner); }, false},
        {"frmOptionsGeneral",
         [](QWidget* owner) { return std::make_unique<frmOptionsGeneral>(nullptr, owner); }, false},
    };
    useStation(packetStation("1.2.7"), true);
    for (const Case& opened : cases) {
        SCOPED_TRACE(opened.name);
        detect();
        ASSERT_TRUE(ProgramStatus.ServerConnected);
        const std::unique_ptr<QWidget> shown = opened.open(&window);
        ASSERT_EQ(shown->objectName(), opened.name);
        shown->show();
        window.detection().SetServerDisconnected(); // lost while the window is open
        loop.timDetectServer_Timer();
        EXPECT_EQ(ProgramStatus.ServerConnected, !opened.holds);
        shown->close();
    }
    window.detection().SetServerDisconnected();
    loop.timDetectServer_Timer(); // every window closed
    EXPECT_TRUE(ProgramStatus.ServerConnected);
}

// The main window as it first opens fits a laptop's screen, the smallest it meets, and its left
// panes show their texts whole in the font in use: the server information, connected and not,
// and the headers of the director calls.
TEST_F(Detection, TheLeftPanesShowTheirTextsWholeAtTheWindowsFirstSize) {
    if (!onLaptopScreen())
        return rerunOnLaptopScreen();
    LocalizeMainForm(window);
    window.show();
    QCoreApplication::processEvents();
    const QRect available = window.screen()->availableGeometry();
    EXPECT_LE(window.frameGeometry().width(), available.width());
    EXPECT_LE(window.frameGeometry().height(), available.height());
    const auto showsWhole = [](const QTreeWidget* list) {
        int total = 0;
        for (int column = 0; column < list->columnCount(); ++column) {
            total += list->columnWidth(column);
            const int header = QFontMetrics(list->header()->font())
                                   .horizontalAdvance(list->headerItem()->text(column));
            EXPECT_GT(list->columnWidth(column), header) << list->objectName().toStdString();
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QTreeWidgetItem* item = list->topLevelItem(row);
                EXPECT_GT(list->columnWidth(column),
                          QFontMetrics(item->font(column)).horizontalAdvance(item->text(column)))
                    << item->text(column).toStdString();
            }
        }
        EXPECT_LE(total, list->viewport()->width()) << list->objectName().toStdString();
    };
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found);
        if (found) {
            useStation(packetStation("1.2.7"), true);
            detect();
            ASSERT_TRUE(ProgramStatus.ServerConnected);
        } else {
            window.detection().SetServerDisconnected();
        }
        showsWhole(c.lvwWTCPInfo);
        showsWhole(c.lvwTDcalls);
    }
}
