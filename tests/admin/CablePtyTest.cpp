// The terminal dialogs with the terminal simulator as a process of its own on a
// pseudo-terminal: the cable's port is the program's device port, and the terminal's "present"
// line is the port's DSR line as the simulator switches it.

#include "FirmwareFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include "admin/CableTerminal.h"
#include "admin/TerminalCable.h"
#include "admin/TerminalFirmwareDialog.h"
#include "admin/TerminalReadDialog.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionSchema.h"
#include "fixtures/SessionBuilder.h"
#include "link/Detection.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "platform/serial/LineStandIn.h"
#include "platform/serial/SerialPort.h"
#include "session/SectionTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace tally;
using namespace tmtest;

namespace {

// The system lists no serial device: only the extra ports a test names are found.
class NoSystemPorts final : public SystemSerialDevices {
public:
    std::vector<SerialDevice> list() const override { return {}; }
};

// tm-termsim on a pseudo-terminal, listed as the one serial device.
class TerminalOnPty {
public:
    explicit TerminalOnPty(const QStringList& arguments) {
        m_process.start(QCoreApplication::applicationDirPath() + "/tm-termsim", arguments);
        device = answer();
        if (device.startsWith("/dev/"))
            m_listed = std::make_unique<ScopedEnvironment>("TALLYMAKER_EXTRA_PORTS", device);
    }
    ~TerminalOnPty() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }
    // "attach" or "detach"; gives the simulator's answer once the line has changed.
    QString command(const QString& what) {
        m_process.write((what + '\n').toLatin1());
        return answer();
    }
    // Ends the simulator; gives whether it ended of itself.
    bool end() {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000) && m_process.exitCode() == 0;
    }

    QString device;

private:
    QString answer() {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(60000)) {
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    NoSystemPorts m_noSystemPorts;
    const SystemSerialDevices::ScopedInstall m_system{m_noSystemPorts};
    std::unique_ptr<ScopedEnvironment> m_listed;
};

class CablePty : public testing::Test {
protected:
    // Opens the built session file as the program does for the terminal's read.
    static QString openSession(const SessionBuilder& builder) {
        QString path = builder.build();
        OpenSession.SessionDatabase = db::Database::open(path);
        UpgradeSessionDatabase();
        OpenSession.SessionOpen = true;
        LoadSectionTable();
        return path;
    }
    // The program's cable search over the listed ports, as the cable prompt runs it.
    bool findCable() {
        QString name;
        QString version;
        return DetectTerminalOnCable(name, version, ProbeTiming{0, 0, 5000}) && version == "1.2" &&
               LinkPorts::cable().portName() == sim->device;
    }
    // Shows the dialog as the active modal window and starts watching the cable's line.
    void showModal(QDialog& dialog) {
        dialog.setModal(true);
        dialog.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        watch.start();
    }
    static QString status(const QDialog& dialog) {
        return dialog.findChild<QLabel*>("lblStatus")->text();
    }

    std::unique_ptr<TerminalOnPty> sim;
    CableDsrWatch watch;
};

// What the outside sqlite3 tool finds in the session's received results.
QString receivedResults(const QString& path) {
    QProcess tool;
    tool.start("sqlite3", {"-readonly", path,
                           R"(SELECT "Table", "Round", "Board", "PairNS", "PairEW", "Contract",
                                     "Result", "NS/EW" FROM "ReceivedData" ORDER BY "ID")"});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return "sqlite3 failed";
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

} // namespace

TEST_F(CablePty, ATerminalOnTheCableIsReadAtOnceAndAgainWhenPluggedInAgain) {
    // Table 7 of section A holds one result: round mark, board 5 by pair 3, two hearts +1.
    sim =
        std::make_unique<TerminalOnPty>(QStringList{"--table", "7", "--results", "64,5,3,18,17,0"});
    ASSERT_TRUE(sim->device.startsWith("/dev/")) << sim->device.toStdString();
    const QString path = openSession(SessionBuilder().mitchell(7));
    OpenSession.SessionDatabase.execute(
        R"(UPDATE "RoundData" SET "NSPair"=7, "EWPair"=3, "LowBoard"=5, "HighBoard"=6
           WHERE "Section"=1 AND "Table"=7 AND "Round"=1)");
    ASSERT_TRUE(findCable());

    frmReadTmaker dialog;
    showModal(dialog);
    // The terminal was there before the dialog opened: the first tick starts the read.
    EXPECT_TRUE(watch.poll());
    EXPECT_TRUE(status(dialog).endsWith(GetText(1413))) << status(dialog).toStdString();
    const QString once = "7|1|5|7|3|2 H|+1|EW";
    EXPECT_EQ(receivedResults(path), once);
    EXPECT_FALSE(watch.poll()); // nothing changed on the line

    ASSERT_EQ(sim->command("detach"), "detached");
    EXPECT_TRUE(watch.poll());
    EXPECT_EQ(status(dialog), GetText(1410));
    ASSERT_EQ(sim->command("attach"), "attached");
    EXPECT_TRUE(watch.poll());
    EXPECT_EQ(receivedResults(path), once + "\n" + once); // each read stores what it read

    dialog.close();
    watch.stop();
}

TEST_F(CablePty, TheFirmwareGoesToTheTerminalPluggedInAfterTheFileWasLoaded) {
    sim = std::make_unique<TerminalOnPty>(QStringList{"--hardware", "0x20"});
    ASSERT_TRUE(sim->device.startsWith("/dev/")) << sim->device.toStdString();
    ASSERT_TRUE(findCable());
    Bytes image(300);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    image[0] = 0x20;
    image[1] = 0x24;

    frmUpdateTmaker dialog;
    showModal(dialog);
    // A terminal plugged in while no file is loaded only clears the status.
    EXPECT_TRUE(watch.poll());
    EXPECT_EQ(status(dialog), "");
    prompts().answerOpenFile(firmware::WriteScrambled("pro.tpf", firmware::TpfRecord(image)));
    dialog.cmdChooseFile_Click();
    ASSERT_EQ(status(dialog), GetText(1420));

    ASSERT_EQ(sim->command("detach"), "detached");
    EXPECT_TRUE(watch.poll());
    EXPECT_EQ(status(dialog), GetText(1420));
    ASSERT_EQ(sim->command("attach"), "attached");
    EXPECT_TRUE(watch.poll());
    EXPECT_TRUE(status(dialog).endsWith(GetText(1421))) << status(dialog).toStdString();
    EXPECT_TRUE(prompts().messages().empty());

    // Every byte was acknowledged and is in the terminal's memory; its contrast (0) stayed.
    Bytes expected = image;
    expected[24] = 0;
    SetTerminalAddress(0);
    Bytes memory;
    for (size_t i = 0; i < expected.size(); ++i)
        memory.push_back(ReadTerminalByte());
    EXPECT_EQ(memory, expected);
    EXPECT_FALSE(CableState().exchangeFailed);

    dialog.close();
    watch.stop();
    // The line's stand-in goes with the simulator.
    struct stat info {};
    ASSERT_EQ(::stat(sim->device.toLocal8Bit().constData(), &info), 0);
    const QString standIn = LineStandIn::dataSetReadyFile(info.st_rdev);
    EXPECT_TRUE(QFileInfo::exists(standIn));
    EXPECT_TRUE(sim->end());
    EXPECT_FALSE(QFileInfo::exists(standIn));
}
