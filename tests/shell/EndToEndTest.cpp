// The program as a process of its own, offscreen, with the simulated base station on a
// pseudo-terminal: started as the scoring program starts it, and closed by the scoring program.

#include "LogLines.h"

#include "common/FileHelpers.h"
#include "common/Settings.h"
#include "fixtures/SessionBuilder.h"
#include "platform/SettingsStore.h"
#include "platform/db/Database.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tally;
using namespace tmtest;

namespace {

QString binary(const char* name) {
    return QCoreApplication::applicationDirPath() + '/' + QLatin1String(name);
}

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() {
        // The one choice of a first run; every other setting keeps its default.
        SettingsStore::save(kSettingsApp, "Settings", "Language", "0");
        m_station.start(binary("tm-basesim"), {"--play"});
        if (m_station.waitForReadyRead(10000))
            m_device = QString::fromLocal8Bit(m_station.readLine()).trimmed();
    }
    ~EndToEnd() override {
        m_station.kill();
        m_station.waitForFinished(5000);
    }

    // Runs the program until it ends by itself; its exit status, or -1 when it did not end.
    int runProgram(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TALLYMAKER_EXTRA_PORTS", m_device + "=USB\\VID_04D8&PID_FE88");
        // The font library keeps a cache it never frees; in a sanitized build that is no leak of
        // the program's.
        const QString suppressions = tempRoot() + "/lsan.supp";
        writeTextFile(suppressions, "leak:libfontconfig.so\n");
        environment.insert("LSAN_OPTIONS", "print_suppressions=0:suppressions=" + suppressions);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(binary("tmpro"), arguments);
        if (!program.waitForFinished(120000)) {
            program.kill();
            program.waitForFinished(5000);
            return -1;
        }
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    QProcess m_station;
    QString m_device;
};

TEST_F(EndToEnd, TheScoringProgramStartsASessionAndClosesTheProgram) {
    ASSERT_FALSE(m_device.isEmpty());
    const QString path = SessionBuilder()
                             .mitchell(3, 2)
                             .clientOptions()
                             .client(GetLocalComputerName())
                             .build(tempRoot() + "/club night.tsd");
    {
        // The scoring program asks this computer to close.
        db::Database file = db::Database::open(path);
        file.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
    }

    EXPECT_EQ(runProgram({"/f:[" + path + "]", "/s", "/r"}), 0);

    const QStringList log = logLines("/TMProLog.log");
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log[0], "Starting Tallymaker Control v3.7.6, parameters = /f:[" + path + "] /s /r");
    EXPECT_EQ(log[1], "Server found at port " + m_device +
                          " (USB), HW=1.1, FW=1.2.7, C=1.1, channel=5, region=Europe, "
                          "batteries=AC mains adaptor");
    EXPECT_TRUE(log.contains("Opening database " + path + " (Access2000 format)"));
    EXPECT_TRUE(log.contains("Server reset"));
    EXPECT_EQ(log.last(), "Ending Tallymaker Control");
    EXPECT_EQ(logLines("/ErrLog.log"), QStringList());
    db::Database file = db::Database::open(path);
    EXPECT_FALSE(file.lookup(R"(SELECT "ShutDownTPCNow" FROM "Clients")").toBool());
    EXPECT_EQ(file.property("SessionStatus")->value.toInt(), 0);
}

} // namespace
